/*
 * Statistics page: a criteria group (which date counts, two dates that can be ignored, a show
 * button) above two tabs. One tab holds the general figures with a bar chart, the other a
 * per-account grid. showStatistics reads the criteria and runs the general statements first. Only
 * when these succeed does it reset sort_ to title ascending and reopen the account query. A click
 * on a grid title changes sort_ and reopens that query with the criteria as they stand. Every
 * failure goes to refused with the engine's message.
 */
#include "stats/statspage.h"

#include "store/database.h"
#include "store/money.h"
#include "ui/builders.h"
#include "ui/checkeddateedit.h"
#include "ui/datebox.h"
#include "ui/grid.h"
#include "ui/prompts.h"
#include "ui/querymodel.h"
#include "ui/sortedlist.h"
#include "ui/spoken.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QGraphicsLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedBarSeries>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

namespace stats {

namespace {

// The per-account list's columns, each with the order its title selects.
const QList<ui::SortedColumn<AccountSort>> AccountColumns = {
    {{"Comptes", 200, "co_intit", QColor(0xFFFBF0)}, AccountSort::Title},
    {{"Nbre Achats", 95, "nbachat", QColor(0xECCCDE)}, AccountSort::Purchases},
    {{"Mt Achat", 80, "mtachat", QColor(0xC0DCC0), ui::CellFormat::Cents}, AccountSort::Paid},
    {{"Mt Remb", 80, "mtremb", QColor(0xECEEB9), ui::CellFormat::Cents}, AccountSort::Received}};

// Caption and colour of each chart bar, in the order of showChart's values: paid, expected,
// received.
struct Bar {
    const char* label;
    QColor colour;
};
const Bar Bars[] = {
    {"Achat", QColor(0x0000FF)}, {"R. prévu", QColor(0x008000)}, {"R. Réel", QColor(0xFF0000)}};

// Appends a labelled read-only figure box below the rows already in the grid. The label's buddy is
// the box, so the label's mnemonic focuses it.
QLineEdit* figureBox(QWidget* parent, QGridLayout* rows, const char* name, const QString& caption) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setReadOnly(true);
    box->setMaximumWidth(120);
    auto* label = new QLabel(caption, parent);
    label->setBuddy(box);
    const int row = rows->rowCount();
    rows->addWidget(label, row, 0);
    rows->addWidget(box, row, 1);
    return box;
}

} // namespace

namespace {

// What a screen reader says for the controls of the page.
const ui::Spoken spokenNames[] = {
    {"dbgridstatcomptes", "Liste des statistiques par compte"},
};

} // namespace

// The account query is a child of the page, so the page deletes it.
StatsPage::StatsPage(const ui::Services& services, QWidget* parent)
    : QWidget(parent), services_(services),
      xQuerystatcomptes_(new store::Query("xQuerystatcomptes", services.db, this)) {
    ui::mainPage(this, "tabstatistiques");
    // The criteria group is built first: it creates the date pickers and check boxes that
    // criteria() reads.
    QGroupBox* criteria = buildCriteria();
    auto* tabs = new QTabWidget(this);
    tabs->setObjectName("pagestat");
    tabs->addTab(buildGeneralTab(), "Statistiques Generales");
    tabs->addTab(buildAccountTab(), "Statistiques par compte");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(criteria);
    layout->addWidget(tabs, 1);
    ui::reportRefusedDates(this, services_.prompts);
    ui::nameControls(this, spokenNames);
}

QGroupBox* StatsPage::buildCriteria() {
    auto* criteria = new QGroupBox(QString::fromUtf8("Critères d'affichage"), this);
    criteria->setObjectName("grcriteresstat");

    auto [which, byPurchase, byRefund] =
        ui::radioPair(criteria, QString::fromUtf8("Date à prendre en compte"), "raDateachat",
                      "Date d'achat", "raDateremb", "Date de remboursement");
    byPurchase->setChecked(true);
    byPurchase->setToolTip(QString::fromUtf8("Cocher cette case pour que la date prise en compte "
                                             "dans le critère d'intervalle de dates soit la date "
                                             "d'achat"));
    byRefund->setToolTip(QString::fromUtf8("Cocher cette case pour que la date prise en compte "
                                           "dans le critère d'intervalle de dates soit la date de "
                                           "remboursement"));
    // Only the refund button is kept: criteria() takes Refund when it is checked, Purchase
    // otherwise.
    byRefund_ = byRefund;

    auto from = ui::ignorableDate(criteria, QString::fromUtf8("Date de début"), "edatedebstat",
                                  "Chdatedebstat");
    auto to = ui::ignorableDate(criteria, "Date de fin", "edatefinstat", "chdatefinstat");
    fromDate_ = from.picker;
    toDate_ = to.picker;
    ignoreFrom_ = from.ignore;
    ignoreTo_ = to.ignore;
    auto* show =
        ui::button(criteria, "saffichestatgene", "A&fficher",
                   QString::fromUtf8("Afficher les statistiques par rapport aux critères choisis"));
    // Every click recomputes both tabs from the criteria as they stand (see showStatistics).
    connect(show, &QPushButton::clicked, this, &StatsPage::showStatistics);

    auto* criteriaRow = new QHBoxLayout(criteria);
    criteriaRow->addWidget(which);
    criteriaRow->addWidget(from.group);
    criteriaRow->addWidget(to.group);
    criteriaRow->addWidget(show);
    criteriaRow->addStretch();
    return criteria;
}

QWidget* StatsPage::buildGeneralTab() {
    auto* general = new QWidget;
    ui::mainPage(general, "tabstatgene");
    auto* boxes = new QGridLayout;
    paid_ = figureBox(general, boxes, "labmtachat", "Montant achats");
    expected_ = figureBox(general, boxes, "labmtrembprevu",
                          QString::fromUtf8("Montant remboursements Prévus"));
    received_ = figureBox(general, boxes, "labmtrembreel",
                          QString::fromUtf8("Montant remboursements effectués"));
    purchases_ = figureBox(general, boxes, "labnbachat", "Nombre d'achats");
    refunds_ = figureBox(general, boxes, "labnbremb", "Nbre de Remb.");
    // A stretch row below the last box keeps the boxes at the top of the tab.
    boxes->setRowStretch(boxes->rowCount(), 1);
    QChartView* chartView = buildChart(general);

    auto* generalRow = new QHBoxLayout(general);
    generalRow->addLayout(boxes);
    generalRow->addWidget(chartView, 1);
    return general;
}

QChartView* StatsPage::buildChart(QWidget* general) {
    chart_ = new QChart;
    chart_->setTitle("Montants");
    chart_->legend()->hide();
    // "12,5" as the boxes write it, and without group separators, so that
    // large sums stay within their bar's width.
    QLocale numbers;
    // The axes' numbers and the bars' labels are written in this locale.
    numbers.setNumberOptions(QLocale::OmitGroupSeparator);
    chart_->setLocale(numbers);
    chart_->setLocalizeNumbers(true);
    chart_->setBackgroundRoundness(0);
    chart_->setMargins(QMargins(2, 2, 2, 2));
    chart_->layout()->setContentsMargins(0, 0, 0, 0);
    auto* series = new QStackedBarSeries;
    series->setName(QString::fromUtf8("Montants sur la période"));
    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    // Whole euros stay whole; 6 significant digits would write large sums as 1,2e+06.
    series->setLabelsPrecision(15);
    series_ = series;
    chart_->addSeries(series_);
    bars_ = new QBarCategoryAxis;
    amounts_ = new QValueAxis;
    chart_->addAxis(bars_, Qt::AlignBottom);
    chart_->addAxis(amounts_, Qt::AlignLeft);
    // The series is added to the chart before its axes are attached, as QtCharts requires.
    series_->attachAxis(bars_);
    series_->attachAxis(amounts_);
    // Both axes start hidden; showChart shows them only when some amount is not zero.
    bars_->setVisible(false);
    amounts_->setVisible(false);
    auto* chartView = new QChartView(chart_, general);
    chartView->setObjectName("chstatgene");
    chartView->setRenderHint(QPainter::Antialiasing);
    chartView->setMinimumSize(300, 220);
    return chartView;
}

QWidget* StatsPage::buildAccountTab() {
    auto* perAccount = new QWidget;
    ui::mainPage(perAccount, "tabstatcomptes");
    grid_ = new QTableView(perAccount);
    grid_->setObjectName("dbgridstatcomptes");
    ui::bindGrid(grid_, *xQuerystatcomptes_, ui::shownColumns(AccountColumns));
    grid_->setToolTip(ui::sortHint());
    QFont bold = grid_->horizontalHeader()->font();
    bold.setBold(true);
    grid_->horizontalHeader()->setFont(bold);
    grid_->horizontalHeader()->setSectionsClickable(true);
    // Each title click goes to titleClicked, which decides whether the order changes.
    connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &StatsPage::titleClicked);
    (new QVBoxLayout(perAccount))->addWidget(grid_);
    return perAccount;
}

// Sets the dates and the title order without running anything; the next showStatistics uses them.
void StatsPage::resetCriteria(const QDate& first, const QDate& last) {
    fromDate_->setDate(first);
    toDate_->setDate(last);
    sort_ = {AccountSort::Title, false};
}

// Ignored ends come back as 1900-01-01 and 2200-01-01 (see interval).
Interval StatsPage::criteria() const {
    return interval(byRefund_->isChecked() ? DateColumn::Refund : DateColumn::Purchase,
                    fromDate_->date(), ignoreFrom_->isChecked(), toDate_->date(),
                    ignoreTo_->isChecked());
}

void StatsPage::showStatistics() {
    const Interval period = criteria();
    // When the general figures fail, the account list and its order stay as they were.
    if (!showGeneralStatistics(period.column, period.start, period.end)) return;
    // A new display always starts the account list in title order, ascending.
    sort_ = {AccountSort::Title, false};
    showAccountStatistics(period.column, period.start, period.end);
}

bool StatsPage::showGeneralStatistics(DateColumn column, const QDate& start, const QDate& end) {
    const Interval period{column, start, end};
    // An empty result leaves every figure at zero.
    qint64 count = 0, paid = 0, expected = 0, received = 0, refunds = 0;
    // Both statements run before anything is shown, so a failure leaves the
    // figures of the last display.
    try {
        auto general = services_.db.select(generalStatement(period));
        if (!general.isEmpty()) {
            count = store::fieldInt(general, "nb");
            paid = store::fieldInt(general, "mt1");
            expected = store::fieldInt(general, "mt2");
            received = store::fieldInt(general, "mt3");
        }
        auto refunded = services_.db.select(refundCountStatement(period));
        if (!refunded.isEmpty()) refunds = store::fieldInt(refunded, "nb");
    } catch (const std::exception& e) {
        refused(QString::fromUtf8("Les statistiques générales n'ont pas pu être calculées."),
                e.what());
        return false;
    }
    paid_->setText(store::textFromCents(paid));
    expected_->setText(store::textFromCents(expected));
    received_->setText(store::textFromCents(received));
    refunds_->setText(QString::number(refunds));
    purchases_->setText(QString::number(count));
    // The chart is redrawn only after all five boxes are written, from the same amounts.
    showChart(paid, expected, received);
    return true;
}

void StatsPage::showChart(qint64 paid, qint64 expected, qint64 received) {
    // The sets and categories of the previous display are removed first.
    series_->clear();
    bars_->clear();
    // With every amount zero the chart stays empty and its axes are hidden.
    const bool empty = paid == 0 && expected == 0 && received == 0;
    bars_->setVisible(!empty);
    amounts_->setVisible(!empty);
    if (empty) return;

    // Amounts are in cents: 12550 becomes 125.5.
    const qreal values[] = {paid / 100.0, expected / 100.0, received / 100.0};
    QList<QBarSet*> sets;
    for (int i = 0; i < 3; ++i) {
        // One set per bar, holding its value in its own column only, so that
        // each bar has its colour and stands centred over its label.
        auto* set = new QBarSet(QString::fromUtf8(Bars[i].label));
        // Set i holds its value only in column i: set 1 is (0, expected, 0), so the stacked zeros
        // leave one bar per column.
        for (int j = 0; j < 3; ++j)
            set->append(i == j ? values[i] : 0.0);
        set->setColor(Bars[i].colour);
        set->setBorderColor(Bars[i].colour);
        // The values stand above the bars, over the chart's light background.
        set->setLabelColor(Qt::black);
        sets.append(set);
        bars_->append(set->label());
    }
    series_->append(sets);
    // Zero is part of both ends, so the range always spans the baseline, negative amounts
    // included.
    const qreal top = std::max({values[0], values[1], values[2], 0.0});
    const qreal bottom = std::min({values[0], values[1], values[2], 0.0});
    // Room above the highest bar for its value.
    amounts_->setRange(bottom * 1.15, top * 1.15);
    amounts_->applyNiceNumbers();
    // A span below 10 after rounding shows one decimal, otherwise none.
    amounts_->setLabelFormat(amounts_->max() - amounts_->min() < 10 ? "%.1f" : "%.0f");
}

bool StatsPage::showAccountStatistics(DateColumn column, const QDate& start, const QDate& end) {
    // The query is closed before it is opened again with the new text.
    xQuerystatcomptes_->close();
    try {
        store::openQuery(*xQuerystatcomptes_,
                         accountStatement({column, start, end}, sort_.by, sort_.descending));
    } catch (const std::exception& e) {
        refused(QString::fromUtf8("Les statistiques par compte n'ont pas pu être calculées."),
                e.what());
        return false;
    }
    return true;
}

void StatsPage::titleClicked(int column) {
    // clickTitle returns false when the click leaves the order unchanged. Otherwise the list
    // reloads with the criteria as they stand, which may differ from the last display.
    if (!sort_.clickTitle(AccountColumns, column)) return;
    const Interval period = criteria();
    showAccountStatistics(period.column, period.start, period.end);
}

// The engine's message reaches the user with the page's own description of what failed.
void StatsPage::refused(const QString& what, const char* engineMessage) {
    ui::refusedChange(services_.prompts, what, QString::fromUtf8(engineMessage));
}

} // namespace stats
