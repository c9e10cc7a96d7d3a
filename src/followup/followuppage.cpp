/*
 * Builds and drives the refund follow-up page. Four queries owned by the page feed the main list,
 * the per-account grid and the per-handler grid, plus a single offer for the offer window. The
 * constructor builds the totals, grid, summaries and commands, then wires signals; the commands
 * need the grid because their actions live on it. reload closes and refills the three list queries
 * and rereads the totals whenever the page is shown, the sort changes or a dialog opened from a
 * row saved something. Row commands act on the current row's purchase and offer numbers and emit
 * purchasesChanged or offersChanged so other pages follow.
 */
#include "followup/followuppage.h"

#include "followup/export.h"
#include "followup/letter.h"
#include "offers/tfoffre.h"
#include "purchases/tfachat.h"
#include "purchases/tfsaisieremb.h"
#include "store/database.h"
#include "store/money.h"
#include "ui/builders.h"
#include "ui/grid.h"
#include "ui/printtarget.h"
#include "ui/prompts.h"
#include "ui/querymodel.h"
#include "ui/sortedlist.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace followup {

namespace {

using ui::CellFormat;

// Each column of the list and the sort a click on its title gives.
using ListColumn = ui::SortedColumn<FollowUpSort>;

// Built on the first call and kept from then on. The order here is the grid's column order, and
// the sort key paired with each title is what titleClicked applies. The address column carries no
// sort key.
const QList<ListColumn>& listColumns() {
    static const QList<ListColumn> columns = {
        {{QString::fromUtf8("Âge (j)"), 50, "jours", QColor(0xFFFBF0)}, FollowUpSort::Age},
        {{"Date Achat", 74, "oc_datea", QColor(0xFFFBF0), CellFormat::Date},
         FollowUpSort::BoughtOn},
        {{"Compte", 100, "co_intit", QColor(0xEAECAA)}, FollowUpSort::Account},
        {{"Marque", 100, "o_marque", QColor(0xE6DE7D)}, FollowUpSort::Brand},
        {{"Produit", 130, "o_produit", QColor(0xF8E789)}, FollowUpSort::Product},
        {{QString::fromUtf8("Rb Prévu"), 64, "oc_mtrb", QColor(0xEEDC5B), CellFormat::Cents,
          ui::AmountBlue},
         FollowUpSort::Expected},
        {{"Fin Offre", 74, "o_datefin", QColor(0xF0E699), CellFormat::Date},
         FollowUpSort::OfferEnd},
        {{"Gestionnaire", 100, "o_gestion", QColor(0xF8EB49)}, FollowUpSort::Handler},
        {{QString::fromUtf8("Adresse de réclamation"), 260, "adresse", QColor(0xFFFBF0)},
         std::nullopt},
    };
    return columns;
}

// Columns of the per-account grid, bound by field name to the rows of xQuerysuivicomptes_: pending
// and late counts, then pending and late amounts in cents.
const QList<ui::GridColumn> AccountColumns = {
    {"Compte", 130, "co_intit", QColor(0xFFFBF0)},
    {"En attente", 70, "nb", QColor(0xECCCDE)},
    {"En retard", 70, "nbretard", QColor(0xECCCDE)},
    {"Montant", 70, "mt", QColor(0xC0DCC0), CellFormat::Cents, ui::AmountBlue},
    {"Mt en retard", 80, "mtretard", QColor(0xECEEB9), CellFormat::Cents, ui::AmountBlue}};

// Per-handler columns: unlike the account grid, they show refunds received and the median delay
// instead of amounts.
const QList<ui::GridColumn> HandlerColumns = {
    {"Gestionnaire", 130, "o_gestion", QColor(0xFFFBF0)},
    {"En attente", 70, "nb", QColor(0xECCCDE)},
    {"En retard", 70, "nbretard", QColor(0xECCCDE)},
    {QString::fromUtf8("Remb. reçus"), 80, "nbrecus", QColor(0xC0DCC0)},
    {QString::fromUtf8("Délai médian (j)"), 100, "mediane", QColor(0xECEEB9)}};

// A read-only box for one figure of the totals row. The accessible name lets a screen reader say
// what the bare number means.
QLineEdit* figureBox(QWidget* parent, const char* name, const QString& spoken) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setReadOnly(true);
    box->setAccessibleName(spoken);
    box->setMaximumWidth(90);
    return box;
}

QTableView* summaryGrid(QWidget* parent, const char* name, const QString& spoken,
                        store::Query& query, const QList<ui::GridColumn>& columns) {
    auto* view = new QTableView(parent);
    view->setObjectName(name);
    view->setAccessibleName(spoken);
    ui::bindGrid(view, query, columns);
    return view;
}

} // namespace

// Reads the single row of totalsStatement. An empty result gives all four totals at zero. An
// exception from select propagates to the caller; reload catches it.
Totals readTotals(store::Database& db, const Period& period) {
    auto rs = db.select(totalsStatement(period));
    Totals t;
    if (rs.isEmpty()) return t;
    t.count = store::fieldInt(rs, "nb");
    t.cents = store::fieldInt(rs, "mt");
    t.lateCount = store::fieldInt(rs, "nbretard");
    t.lateCents = store::fieldInt(rs, "mtretard");
    return t;
}

// With no late rows the text is a fixed sentence. Otherwise it gives the count, the noun in the
// singular for exactly one and the plural above, and the late amount in euros.
QString lateSummary(const Totals& totals) {
    if (totals.lateCount == 0) return QStringLiteral("Aucun remboursement en retard");
    return QString::fromUtf8("%1 %2 en retard (%3 €)")
        .arg(totals.lateCount)
        .arg(totals.lateCount > 1 ? "remboursements" : "remboursement")
        .arg(store::textFromCents(totals.lateCents));
}

// The queries and the three dialogs are children of the page, so Qt deletes them with it. Each
// dialog is created once and reused by every row command.
FollowUpPage::FollowUpPage(const ui::Services& services, QWidget* parent)
    : QWidget(parent), services_(services),
      xQuerysuivi_(new store::Query("xQuerysuivi", services.db, this)),
      xQuerysuivicomptes_(new store::Query("xQuerysuivicomptes", services.db, this)),
      xQuerysuivigestion_(new store::Query("xQuerysuivigestion", services.db, this)),
      xQuerysuivioffre_(new store::Query("xQuerysuivioffre", services.db, this)),
      purchaseWindow_(new purchases::TFachat(services, this)),
      refundWindow_(new purchases::Tfsaisieremb(services, this)),
      offerWindow_(new offers::Tfoffre(services, this)) {
    ui::mainPage(this, "tabsuivi");
    QWidget* totals = buildTotals();
    buildGrid();
    QWidget* summaries = buildSummaries();
    QWidget* commands = buildCommands();
    // Wiring comes after the build steps because it needs the grid's header and the actions that
    // buildCommands collects.
    connectSignals();

    // The grid and the summaries share the spare height three to two, with the command bar between
    // them.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(totals);
    layout->addWidget(grid_, 3);
    layout->addWidget(commands);
    layout->addWidget(summaries, 2);
}

QWidget* FollowUpPage::buildTotals() {
    auto* box = new QGroupBox(QString::fromUtf8("Remboursements attendus"), this);
    box->setObjectName("grtotauxsuivi");
    labnbattente_ = figureBox(box, "labnbattente", "Nombre de remboursements en attente");
    labmtattente_ = figureBox(box, "labmtattente", "Montant des remboursements en attente");
    labnbretard_ = figureBox(box, "labnbretard", "Nombre de remboursements en retard");
    labmtretard_ = figureBox(box, "labmtretard", "Montant des remboursements en retard");
    labdelai_ = new QLabel(box);
    labdelai_->setObjectName("labdelai");
    labdelai_->setWordWrap(true);
    // The four figures share row 0 with their captions and euro signs, and the delay sentence
    // spans row 1. Column 8's stretch takes the spare width so the figures stay packed to the
    // left.
    auto* rows = new QGridLayout(box);
    rows->addWidget(new QLabel("En attente", box), 0, 0);
    rows->addWidget(labnbattente_, 0, 1);
    rows->addWidget(labmtattente_, 0, 2);
    rows->addWidget(new QLabel(QString::fromUtf8("€"), box), 0, 3);
    rows->addWidget(new QLabel("En retard", box), 0, 4);
    rows->addWidget(labnbretard_, 0, 5);
    rows->addWidget(labmtretard_, 0, 6);
    rows->addWidget(new QLabel(QString::fromUtf8("€"), box), 0, 7);
    rows->addWidget(labdelai_, 1, 0, 1, 9);
    rows->setColumnStretch(8, 1);
    return box;
}

void FollowUpPage::buildGrid() {
    grid_ = new QTableView(this);
    grid_->setObjectName("DBGridsuivi");
    grid_->setAccessibleName(QString::fromUtf8("Remboursements attendus"));
    auto* model = ui::bindGrid(grid_, *xQuerysuivi_, ui::shownColumns(listColumns()));
    // Each row's colour comes from its retard field: red for very late, orange for late. On-time
    // rows get an invalid QColor, and so does every row when the list has no retard column.
    model->setRowBackground([](const store::Rows& rows, int row) {
        const int field = rows.columnIndex("retard");
        if (field < 0) return QColor();
        switch (Lateness(rows.value(size_t(row), field).toInteger())) {
        case Lateness::VeryLate:
            return VeryLateRed;
        case Lateness::Late:
            return LateOrange;
        case Lateness::OnTime:
            break;
        }
        return QColor();
    });
    grid_->setToolTip(ui::sortHint());
    // The page fits the main window's design size, as the other pages do.
    grid_->setMinimumHeight(80);
    QHeaderView* titles = grid_->horizontalHeader();
    QFont bold = titles->font();
    bold.setBold(true);
    titles->setFont(bold);
    // Titles must take clicks for the sectionClicked connection in connectSignals to re-sort the
    // list.
    titles->setSectionsClickable(true);
}

QWidget* FollowUpPage::buildSummaries() {
    auto* box = new QWidget(this);
    box->setObjectName("grsyntheses");
    accountGrid_ = summaryGrid(box, "DBGridsuivicomptes", "Remboursements attendus par compte",
                               *xQuerysuivicomptes_, AccountColumns);
    handlerGrid_ = summaryGrid(box, "DBGridsuivigestion", "Remboursements par gestionnaire",
                               *xQuerysuivigestion_, HandlerColumns);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    for (QTableView* view : {accountGrid_, handlerGrid_})
        view->setMinimumHeight(70);
    row->addWidget(accountGrid_);
    row->addWidget(handlerGrid_);
    return box;
}

QWidget* FollowUpPage::buildCommands() {
    // The three row commands are actions on the grid, so they appear in its right-click menu and
    // also drive the buttons below. Double-clicking a row is the same as viewing its purchase.
    // rowActions_ collects them so connectSignals can disable them while the list has no current
    // row.
    auto* purchase = ui::action(grid_, "macsuivivoirachat", "Voir/Modifier Achat");
    auto* refund = ui::action(grid_, "macsuivisaisieremb", "Saisir remboursement");
    auto* offer = ui::action(grid_, "macsuivivoiroffre", "Voir l'offre");
    grid_->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(purchase, &QAction::triggered, this, &FollowUpPage::openPurchase);
    connect(refund, &QAction::triggered, this, &FollowUpPage::enterRefund);
    connect(offer, &QAction::triggered, this, &FollowUpPage::openOffer);
    ui::onDoubleClick(grid_, [this] { openPurchase(); });
    rowActions_ = {purchase, refund, offer};

    auto* bar = new QWidget(this);
    bar->setObjectName("grcommandessuivi");
    auto* row = ui::buttonRow(
        {ui::actionButton(bar, "ssuivivoirachat", "Voir l'achat", purchase,
                          "Voir ou modifier l'achat choisi"),
         ui::actionButton(bar, "ssuivisaisieremb", "Saisir le remboursement", refund,
                          QString::fromUtf8("Saisir le remboursement reçu pour l'achat choisi")),
         ui::actionButton(bar, "ssuivivoiroffre", "Voir l'offre", offer,
                          QString::fromUtf8("Voir l'offre de l'achat choisi"))});
    // The separator is placed between the three row actions and the letter and envelope actions
    // that documentButton creates next on the grid.
    ui::separatorAction(grid_);
    auto* letter = documentButton(bar, "slettrerelance", "Lettre de relance",
                                  QString::fromUtf8("Imprimer une lettre de relance au "
                                                    "gestionnaire de l'offre"),
                                  "macsuivilettre", &FollowUpPage::printLetter);
    auto* envelope = documentButton(bar, "senveloppesuivi", "Enveloppe",
                                    QString::fromUtf8("Imprimer l'adresse de réclamation de "
                                                      "l'offre sur une enveloppe"),
                                    "macsuivienveloppe", &FollowUpPage::printEnvelope);
    row->addWidget(letter);
    row->addWidget(envelope);
    auto* exportButton =
        ui::button(bar, "sexportsuivi", "Exportation",
                   QString::fromUtf8("Exporter la liste dans un fichier pour un tableur"));
    // The export button is not in rowActions_, so it stays usable even with an empty list.
    connect(exportButton, &QPushButton::clicked, this, &FollowUpPage::exportList);
    row->addWidget(exportButton);
    row->setContentsMargins(0, 0, 0, 0);
    bar->setLayout(row);
    return bar;
}

QPushButton* FollowUpPage::documentButton(QWidget* parent, const char* name, const QString& caption,
                                          const QString& hint, const char* actionName,
                                          void (FollowUpPage::*print)(ui::PrintTarget&)) {
    // Creates three actions for one document, named from actionName: for "macsuivilettre" they are
    // "macsuivilettre", "macsuivilettreapercu" and "macsuivilettrepdf". Each calls the given print
    // member with a different target: the shared printer target of services_, a preview target or
    // a save-as-PDF target. The preview and PDF targets are built inside the lambda and live only
    // for that one print call. All three go under the button's drop-down menu and into
    // rowActions_, so they also wait for a row.
    auto* button = ui::button(parent, name, caption, hint);
    auto* menu = new QMenu(button);
    menu->setObjectName(QString(name) + "menu");
    const QByteArray base(actionName);
    auto* paper =
        ui::action(grid_, base.constData(), QString::fromUtf8("%1 : imprimer").arg(caption));
    auto* preview = ui::action(grid_, (base + "apercu").constData(),
                               QString::fromUtf8("%1 : aperçu").arg(caption));
    auto* pdf = ui::action(grid_, (base + "pdf").constData(),
                           QString::fromUtf8("%1 : enregistrer en PDF").arg(caption));
    connect(paper, &QAction::triggered, this,
            [this, print] { (this->*print)(services_.printTarget); });
    connect(preview, &QAction::triggered, this, [this, print] {
        ui::PreviewTarget target(this);
        (this->*print)(target);
    });
    connect(pdf, &QAction::triggered, this, [this, print] {
        ui::SaveAsPdfTarget target(services_.prompts);
        (this->*print)(target);
    });
    menu->addActions({paper, preview, pdf});
    button->setMenu(menu);
    rowActions_ << paper << preview << pdf;
    return button;
}

void FollowUpPage::connectSignals() {
    connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &FollowUpPage::titleClicked);
    connect(offerWindow_, &offers::Tfoffre::mailRequested, this, &FollowUpPage::mailRequested);
    // The commands of a row wait for a row.
    auto enable = [this] {
        // The lambda runs after every reset and row removal of the list, and once now, so the row
        // actions match the list before its first fill.
        const bool any = currentPurchase() > 0;
        for (QAction* a : rowActions_)
            a->setEnabled(any);
    };
    connect(xQuerysuivi_, &store::Query::reset, this, enable);
    connect(xQuerysuivi_, &store::Query::rowRemoved, this, enable);
    enable();
}

void FollowUpPage::setSettings(const FollowUpSettings& settings) {
    settings_ = settings;
    // New settings change the period and so the rows listed. A hidden page is not reloaded here;
    // showEvent reloads it when it appears.
    if (isVisible()) reload();
}

void FollowUpPage::setStampPrice(double euros) {
    purchaseWindow_->setStampPrice(euros);
    offerWindow_->setStampPrice(euros);
}

Period FollowUpPage::period() const {
    // The delay comes from settings_ through delayDays(). An invalid today_, the default, means
    // the system date at each call.
    return {today_.isValid() ? today_ : QDate::currentDate(), settings_.delayDays()};
}

qint64 FollowUpPage::currentPurchase() const {
    const store::Rows& rows = xQuerysuivi_->rows();
    // eof means there is no current row, for example in an empty list, and gives 0. Every row
    // command takes 0 as nothing to do.
    return rows.eof() ? 0 : store::fieldInt(rows, "oc_nu");
}

qint64 FollowUpPage::currentOffer() const {
    const store::Rows& rows = xQuerysuivi_->rows();
    return rows.eof() ? 0 : store::fieldInt(rows, "oc_nuoffre");
}

void FollowUpPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Changes made on the other pages show as the page comes up.
    if (services_.db.tablesOpen()) reload();
}

bool FollowUpPage::reload() {
    const Period p = period();
    // The current purchase number and row index are taken before close, since closing the list
    // clears its rows.
    const qint64 kept = currentPurchase();
    const int keptRow = xQuerysuivi_->currentRow();
    xQuerysuivi_->close();
    xQuerysuivicomptes_->close();
    xQuerysuivigestion_->close();
    // The three fills are chained through andThen, and filled carries the chain's ok state and
    // error text.
    const auto filled =
        store::fillList(*xQuerysuivi_, listStatement(p, sort_.by, sort_.descending))
            .andThen([&] { return store::fillList(*xQuerysuivicomptes_, accountStatement(p)); })
            .andThen([&] { return store::fillList(*xQuerysuivigestion_, handlerStatement(p)); });
    bool ok = filled.ok();
    QString why = filled.error();
    // Totals are read only once the lists filled. An exception there joins the same failure path,
    // carrying its own message.
    if (ok) {
        try {
            totals_ = readTotals(services_.db, p);
        } catch (const std::exception& e) {
            ok = false;
            why = QString::fromStdString(e.what());
        }
    }
    // On any failure the totals are zeroed and a single message gives the cause. showTotals still
    // runs below, so the boxes then show zeros.
    if (!ok) {
        totals_ = {};
        ui::refusedChange(services_.prompts,
                          QString::fromUtf8("Le suivi des remboursements n'a pas pu être lu."),
                          why);
    }
    // The row the user was on stays chosen while it is still listed; a row
    // gone (its refund entered) leaves the next one chosen.
    const store::Rows& rows = xQuerysuivi_->rows();
    const int count = int(rows.rowCount());
    if (kept > 0 && count > 0) {
        // The fallback index is clamped to the last row: with keptRow 5 and three rows left it
        // becomes 2. The loop then replaces it with the row whose oc_nu equals the kept number, if
        // there is one.
        int row = std::min(keptRow, count - 1);
        const int number = rows.columnIndex("oc_nu");
        for (int r = 0; r < count; ++r)
            if (rows.value(size_t(r), number).toInteger() == kept) row = r;
        if (row > 0) xQuerysuivi_->setCurrentRow(row);
    }
    showTotals();
    return ok;
}

void FollowUpPage::showTotals() {
    // Amounts are held in cents and shown through textFromCents. The delay sentence gives the
    // orange threshold as delayDays() and the red one as twice that: a delayDays() of 42 reads
    // orange after 42 days and red after 84.
    labnbattente_->setText(QString::number(totals_.count));
    labmtattente_->setText(store::textFromCents(totals_.cents));
    labnbretard_->setText(QString::number(totals_.lateCount));
    labmtretard_->setText(store::textFromCents(totals_.lateCents));
    labdelai_->setText(QString::fromUtf8("Délai attendu : %1 semaines ; en orange après %2 jours, "
                                         "en rouge après %3 jours")
                           .arg(settings_.delayWeeks)
                           .arg(settings_.delayDays())
                           .arg(2 * settings_.delayDays()));
}

void FollowUpPage::titleClicked(int column) {
    // The list is read again, in the new order, only when clickTitle returns true.
    if (sort_.clickTitle(listColumns(), column)) reload();
}

void FollowUpPage::openPurchase() {
    // The purchase window is reused in change mode with no list query. After its modal run, a save
    // or a deleted purchase reloads the page and a save emits purchasesChanged. A save for which
    // movedFrom() holds also emits offersChanged.
    const qint64 purchase = currentPurchase();
    if (purchase == 0) return;
    purchaseWindow_->setMode(ui::Mode::Change);
    purchaseWindow_->setPurchaseNumber(purchase);
    purchaseWindow_->setListQuery(nullptr);
    purchaseWindow_->exec();
    if (purchaseWindow_->saved() || purchaseWindow_->purchaseGone()) reload();
    if (purchaseWindow_->saved()) emit purchasesChanged();
    if (purchaseWindow_->saved() && purchaseWindow_->movedFrom()) emit offersChanged();
}

void FollowUpPage::enterRefund() {
    // Follows the pattern of openPurchase. A saved refund can take the row off the list, and
    // reload then keeps the next row chosen.
    const qint64 purchase = currentPurchase();
    if (purchase == 0) return;
    refundWindow_->setPurchaseNumber(purchase);
    refundWindow_->setListQuery(nullptr);
    refundWindow_->exec();
    if (refundWindow_->saved() || refundWindow_->purchaseGone()) reload();
    if (refundWindow_->saved()) emit purchasesChanged();
}

void FollowUpPage::printLetter(ui::PrintTarget& target) {
    // The letter is dated with period().today, so a day set through setToday also dates the
    // letter. Only the NothingToPrint outcome shows its reason here.
    const qint64 purchase = currentPurchase();
    if (purchase == 0) return;
    QString why;
    if (printReminderLetter(services_.db, purchase, settings_.letterText, period().today, target,
                            services_.prompts, &why) == output::PrintOutcome::NothingToPrint)
        services_.prompts.information("Lettre de relance", why);
}

void FollowUpPage::printEnvelope(ui::PrintTarget& target) {
    // The envelope uses the current row's offer. The purchase check returns early on an empty
    // list, and an offer without an address is reported as nothing to print.
    if (currentPurchase() == 0) return;
    if (output::printEnvelope(services_.db, currentOffer(), envelope_, target, services_.prompts) ==
        output::PrintOutcome::NothingToPrint)
        services_.prompts.information(
            "Impression",
            QString::fromUtf8(
                "L'offre de cet achat n'a pas d'adresse : il n'y a rien à imprimer."));
}

void FollowUpPage::exportList() {
    ui::FileDialogRequest request;
    request.title = QString::fromUtf8("Indiquez le nom du fichier d'export");
    request.filter = QString::fromUtf8("Suivi des remboursements (*.txt)");
    request.defaultExtension = "txt";
    // An empty path means the user cancelled.
    const QString path = services_.prompts.saveFile(request);
    if (path.isEmpty()) return;
    // The export reruns listStatement with the current period and sort, so the file follows the
    // grid's order. followUpExportLine formats each row, and the last argument is the message used
    // when the rows cannot be read. On success the count of rows written is reported.
    const output::ExportResult result =
        output::writeExport(services_.db, listStatement(period(), sort_.by, sort_.descending), path,
                            QString::fromLatin1(FollowUpExportHeader), followUpExportLine,
                            QString::fromUtf8("Les remboursements attendus n'ont pas pu être lus"));
    if (!result.ok) {
        services_.prompts.error("Erreur", result.message);
        return;
    }
    services_.prompts.information(
        QString::fromUtf8("Operation terminée"),
        QString::fromUtf8("L'exportation est terminée : %1 lignes").arg(result.rows));
}

void FollowUpPage::openOffer() {
    // The offer is read into its own query, which the offer window then uses as its list.
    const qint64 offer = currentOffer();
    if (offer == 0) return;
    xQuerysuivioffre_->close();
    const auto filled = store::fillList(*xQuerysuivioffre_, offerStatement(offer));
    const QString why = filled.error();
    // An empty result with no error text means the offer no longer exists. When the read itself
    // failed, its error text is shown instead.
    if (!filled || xQuerysuivioffre_->rows().isEmpty()) {
        services_.prompts.information(
            "Information", why.isEmpty()
                               ? QString::fromUtf8("L'offre de cet achat n'existe plus.")
                               : QString::fromUtf8("L'offre n'a pas pu être lue :\n%1").arg(why));
        return;
    }
    offerWindow_->setMode(ui::Mode::Change);
    offerWindow_->setListQuery(xQuerysuivioffre_);
    offerWindow_->exec();
    // Changes touching the offer's purchases refresh the page and emit both signals. A plain offer
    // save refreshes the page and emits only offersChanged.
    const bool purchasesTouched = offerWindow_->purchasesChanged() || offerWindow_->purchaseMoved();
    if (offerWindow_->saved() || purchasesTouched) {
        reload();
        emit offersChanged();
    }
    if (purchasesTouched) emit purchasesChanged();
}

} // namespace followup
