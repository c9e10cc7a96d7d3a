/*
 * Builds the import page: a French/Belgian origin pair, three offer-type boxes, four tabs for
 * choosing numbers, and the import button. The progress window is created once and is given the
 * page's services, hosts and kept site bases. The button or Enter in the one-offer field calls
 * runImport, which turns the current tab into a RunPlan through prepareRun. It then shows the
 * window modally and finally emits offersImported. Only the button checks that an origin is
 * chosen, and only the button emits originChosen.
 */
#include "import/importpage.h"

#include "import/record.h"
#include "import/statements.h"
#include "import/tfimpquozelt.h"
#include "store/database.h"
#include "ui/builders.h"
#include "ui/prompts.h"
#include "ui/spoken.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace import {

namespace {

// The site's first offers predate its records: a French update starts here.
constexpr qint64 FirstFrenchRecord = 947;

QLabel* italicLabel(QWidget* parent, const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    QFont italic = label->font();
    italic.setItalic(true);
    label->setFont(italic);
    label->setWordWrap(true);
    return label;
}

QWidget* tab(QTabWidget* tabs, const char* name, const char* caption) {
    auto* page = new QWidget;
    page->setObjectName(name);
    tabs->addTab(page, QString::fromUtf8(caption));
    return page;
}

// Tabs with half the usual side margins.
QStyle* compactTabs(QObject* owner) {
    // Halves the horizontal tab padding. For example, a base metric of 24 gives 12, and 25 also
    // gives 12 because of integer division. Every other metric passes through unchanged.
    class Compact : public QProxyStyle {
    public:
        int pixelMetric(PixelMetric metric, const QStyleOption* option,
                        const QWidget* widget) const override {
            int value = QProxyStyle::pixelMetric(metric, option, widget);
            return metric == PM_TabBarTabHSpace ? value / 2 : value;
        }
    };
    auto* style = new Compact;
    // The style is parented to its owner because QWidget::setStyle does not take ownership; it is
    // then deleted with the tab widget.
    style->setParent(owner);
    return style;
}

} // namespace

namespace {

// What a screen reader says for the controls of the page.
const ui::Spoken spokenNames[] = {
    {"eNuoffre", "Numero offre"},
    {"ListBox1", QString::fromUtf8("Liste des offres selectionnées")},
    {"enumero", QString::fromUtf8("Numéro offre à ajouter")},
    {"eimpnumerodeb", "Numero offre de debut"},
    {"eimpnumerofin", "Numero offre de fin"},
};

} // namespace

ImportPage::ImportPage(const ui::Services& services, QWidget* parent)
    : QWidget(parent), services_(services) {
    ui::mainPage(this, "tabimportquozelt");
    auto* title = new QLabel("IMPORTATION DES FICHES A PARTIR DU SITE QUOZELT", this);
    title->setObjectName("labtitreimport");
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* note = italicLabel(this, "Les offres de type 'bon plan' ne sont pas importées");
    // These builders fill the member pointers, so they must run before the layout below uses
    // pages_ and the group boxes.
    QGroupBox* origin = buildOriginChoice();
    QGroupBox* types = buildTypeChoice();
    buildNumberPages();
    QPushButton* importButton = buildImportCommand();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(note);
    auto* choices = new QHBoxLayout;
    choices->addWidget(origin);
    choices->addWidget(types);
    choices->addStretch();
    layout->addLayout(choices);
    // A stretch of 1 gives the tabs all the spare height.
    layout->addWidget(pages_, 1);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(importButton);
    layout->addLayout(buttonRow);
    // This runs last, once every control named in spokenNames has been made with that object name.
    ui::nameControls(this, spokenNames);
}

QGroupBox* ImportPage::buildOriginChoice() {
    auto [origin, france, belgium] =
        ui::radioPair(this, "ORIGINE DES OFFRES", "raoffrefrance", "Offres Francaises",
                      "raoffrebelgique", "Offres Belges");
    origin->setObjectName("grorigine");
    france_ = france;
    belgium_ = belgium;
    return origin;
}

QGroupBox* ImportPage::buildTypeChoice() {
    auto* types = new QGroupBox(QString::fromUtf8("Types d'offres à importer"), this);
    types->setObjectName("grtypeoffre");
    acceptOdr_ = new QCheckBox("100%", types);
    acceptOdr_->setObjectName("chOdr");
    acceptSor_ = new QCheckBox(QString::fromUtf8("Satisfait ou Remboursé"), types);
    acceptSor_->setObjectName("chSor");
    acceptPartial_ = new QCheckBox("R. Partiel", types);
    acceptPartial_->setObjectName("Chpartiel");
    auto* typeColumn = new QVBoxLayout(types);
    // All three types start checked, so by default no offer type is filtered out.
    for (QCheckBox* c : {acceptOdr_, acceptSor_, acceptPartial_}) {
        c->setChecked(true);
        typeColumn->addWidget(c);
    }
    return types;
}

void ImportPage::buildNumberPages() {
    pages_ = new QTabWidget(this);
    pages_->setObjectName("pageimport");
    // The four long captions fit the page without scroll arrows.
    pages_->setUsesScrollButtons(false);
    pages_->tabBar()->setStyle(compactTabs(pages_));
    // The order in which tabs are added sets the indexes that prepareRun switches on: 0 is one
    // offer, 1 a selection, 2 a range and 3 the update.
    buildOneOfferTab(tab(pages_, "tabuneoffre", "Import d'une offre"));
    buildSelectionTab(tab(pages_, "tabselection", "Import d'une sélection d'offre"));
    buildRangeTab(tab(pages_, "tabintervalle", "Import d'un intervalle de numero d'offre"));
    buildUpdateTab(tab(pages_, "tabmajoffre", "Mise à jour des offres"));
}

void ImportPage::buildOneOfferTab(QWidget* one) {
    oneNumber_ = ui::lineEdit(one, "eNuoffre", 10);
    auto* oneGrid = new QGridLayout(one);
    oneGrid->addWidget(new QLabel("Numero offre", one), 0, 0);
    oneGrid->addWidget(oneNumber_, 0, 1);
    oneGrid->addWidget(
        italicLabel(one, "Vous pouvez saisir le numero puis pressez sur la touche <entrée>"), 1, 0,
        1, 3);
    oneGrid->setColumnStretch(2, 1);
    oneGrid->setRowStretch(2, 1);
    // Enter imports at once through importOneNumber, skipping the origin check that the button
    // makes.
    connect(oneNumber_, &QLineEdit::returnPressed, this, &ImportPage::importOneNumber);
}

void ImportPage::buildSelectionTab(QWidget* selection) {
    selection_ = new QListWidget(selection);
    selection_->setObjectName("ListBox1");
    selectionNumber_ = ui::lineEdit(selection, "enumero", 10);
    auto* add = ui::button(selection, "bajoutenumero", "Ajouter");
    auto* empty = ui::button(selection, "bvideliste", "Vider la liste");
    connect(add, &QPushButton::clicked, this, &ImportPage::addSelectionNumber);
    connect(empty, &QPushButton::clicked, selection_, &QListWidget::clear);
    auto* selGrid = new QGridLayout(selection);
    selGrid->addWidget(new QLabel(QString::fromUtf8("Liste des offres selectionnées"), selection),
                       0, 0);
    selGrid->addWidget(selection_, 1, 0, 4, 1);
    selGrid->addWidget(new QLabel(QString::fromUtf8("Numéro offre"), selection), 0, 1);
    selGrid->addWidget(selectionNumber_, 1, 1);
    selGrid->addWidget(add, 2, 1);
    selGrid->addWidget(empty, 3, 1);
    selGrid->setRowStretch(4, 1);
}

void ImportPage::buildRangeTab(QWidget* range) {
    first_ = ui::lineEdit(range, "eimpnumerodeb", 10);
    last_ = ui::lineEdit(range, "eimpnumerofin", 10);
    auto* rangeGrid = new QGridLayout(range);
    rangeGrid->addWidget(new QLabel("Numero offre de debut", range), 0, 0);
    rangeGrid->addWidget(first_, 0, 1);
    rangeGrid->addWidget(new QLabel("Numero offre de fin", range), 1, 0);
    rangeGrid->addWidget(last_, 1, 1);
    rangeGrid->setColumnStretch(2, 1);
    rangeGrid->setRowStretch(2, 1);
}

void ImportPage::buildUpdateTab(QWidget* update) {
    auto* updateColumn = new QVBoxLayout(update);
    updateColumn->addWidget(italicLabel(
        update, "Cette option télécharge sur le site quozelt , toutes les offres plus recentes "
                "que l'offre quozelt la plus recente dans la base de palvoritenda"));
    updateColumn->addWidget(italicLabel(
        update, "Si il n'y a actuellement dans la base de Palvoritenda, aucune offre ayant été "
                "importées depuis le site , toutes les offres du site vont être "));
    updateColumn->addWidget(italicLabel(update, "importées."));
    updateColumn->addStretch();
}

QPushButton* ImportPage::buildImportCommand() {
    auto* importButton = ui::button(this, "bimporter", "Importe&r");
    connect(importButton, &QPushButton::clicked, this, &ImportPage::importClicked);

    // The window is made once and reused for every run through setPlan.
    progressWindow_ = new Tfimpquozelt(services_, hosts_, bases_, this);
    return importButton;
}

// Only the Belgian button is read, so with neither button checked the origin counts as French.
bool ImportPage::belgianOrigin() const {
    return belgium_->isChecked();
}

void ImportPage::setBelgianOrigin(bool belgian) {
    belgium_->setChecked(belgian);
    france_->setChecked(!belgian);
}

// Dropping the kept bases makes the next run look up the site address again under the new hosts.
void ImportPage::setHosts(const Hosts& hosts) {
    hosts_ = hosts;
    bases_.clear();
}

// The start is the highest stored site number plus one. For example, 1200 gives 1201. An empty
// French base gives 1, which is raised to 947, while an empty Belgian base starts at 1.
qint64 ImportPage::updateStart(bool belgian) {
    qint64 highest = 0;
    try {
        auto rs = services_.db.select(highestSiteNumberStatement(belgian));
        if (!rs.isEmpty()) highest = store::fieldInt(rs, "nb");
    } catch (const std::exception& e) {
        // A failed query is logged and counts as 0, so the update starts from the beginning.
        qCWarning(store::lcStore) << "highest site number not read:" << e.what();
    }
    const qint64 first = highest + 1;
    return belgian ? first : std::max(first, FirstFrenchRecord);
}

bool ImportPage::prepareRun(RunPlan& plan) {
    // The plan is reset so that numbers or bounds from an earlier call never carry over.
    plan = RunPlan{};
    plan.options.belgian = belgium_->isChecked();
    plan.options.acceptOdr = acceptOdr_->isChecked();
    plan.options.acceptSor = acceptSor_->isChecked();
    plan.options.acceptPartial = acceptPartial_->isChecked();
    qint64 n = 0, m = 0;
    switch (pages_->currentIndex()) {
    case 0:
        plan.mode = RunMode::List;
        // Text that wholeNumber rejects leaves the list empty, and the method returns false.
        if (wholeNumber(oneNumber_->text(), &n)) plan.numbers << n;
        return !plan.numbers.isEmpty();
    case 1:
        plan.mode = RunMode::List;
        // Entries that wholeNumber rejects are skipped. The rest keep the list's order, duplicates
        // included.
        for (int i = 0; i < selection_->count(); ++i)
            if (wholeNumber(selection_->item(i)->text(), &n)) plan.numbers << n;
        return !plan.numbers.isEmpty();
    case 2:
        plan.mode = RunMode::Range;
        // A range with its first bound above its last is still accepted; the run then finishes
        // without fetching anything.
        if (!wholeNumber(first_->text(), &n) || !wholeNumber(last_->text(), &m)) return false;
        plan.first = n;
        plan.last = m;
        return true;
    default:
        plan.mode = RunMode::Update;
        // plan.last is left at 0 here; the run reads the site's last number from its index record.
        plan.first = updateStart(plan.options.belgian);
        return true;
    }
}

bool ImportPage::runImport() {
    RunPlan plan;
    // When there is nothing to fetch, no window opens and no signal is emitted.
    if (!prepareRun(plan)) return false;
    progressWindow_->setPlan(plan);
    progressWindow_->exec();
    // This is emitted after the modal window closes, even when the run was stopped or failed.
    emit offersImported();
    return true;
}

void ImportPage::importClicked() {
    if (!france_->isChecked() && !belgium_->isChecked()) {
        services_.prompts.warning(QStringLiteral("Impossible de continuer"),
                                  QStringLiteral("il faut choisir entre les offres belges et "
                                                 "francaises"));
        return;
    }
    // The origin is reported only when a run actually took place.
    if (runImport()) emit originChosen(belgium_->isChecked());
}

void ImportPage::importOneNumber() {
    // At once, without the origin check, and the origin setting left as it was.
    runImport();
}

void ImportPage::addSelectionNumber() {
    qint64 n = 0;
    // The list shows the number as parsed, not the text typed, and a number already in the list is
    // added again.
    if (wholeNumber(selectionNumber_->text(), &n)) selection_->addItem(QString::number(n));
}

} // namespace import
