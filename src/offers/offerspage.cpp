/*
 * Builds the offers page and runs its commands against the offre table through one list query,
 * xQueryoffre_. The constructor makes the criteria boxes, the grid, the grid's right-click actions
 * and the button row in that order, and later steps reuse what earlier ones made. The criteria
 * become a condition through offerCondition. applyOfferCriteria keeps that condition in
 * condition_, and later reloads (a title click, a mark, a deletion) run the list again on it with
 * the current sort. Commands read the current row's o_nuoffre and do nothing without one. They
 * then either patch that row in place or run the list again, and work the page does not do itself
 * leaves through signals.
 */
#include "offers/offerspage.h"

#include "import/sitelinks.h"
#include "offers/offers.h"
#include "offers/tfoffre.h"
#include "store/database.h"
#include "ui/builders.h"
#include "ui/entryedits.h"
#include "ui/grid.h"
#include "ui/prompts.h"
#include "ui/querymodel.h"
#include "ui/sortedlist.h"
#include "ui/spoken.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolTip>
#include <QVBoxLayout>

namespace offers {

namespace {

// The list's columns on screen, each with the order its title selects.
const QList<ui::SortedColumn<OfferSort>>& offerColumns() {
    using ui::CellFormat;
    // Built once on the first call, so the reference returned stays valid. Each entry gives the
    // title, width, field and cell colour shown, plus the sort that clicking that title selects;
    // sortByColumn finds the entry by the clicked column's position, so the order here is the
    // order on screen.
    static const QList<ui::SortedColumn<OfferSort>> columns = {
        {{"TYPE", 40, "o_type", QToolTip::palette().color(QPalette::ToolTipBase)}, OfferSort::Type},
        {{"MARQUE", 110, "o_marque", QColor(0xFCF1B1)}, OfferSort::Brand},
        {{"PRODUIT", 160, "o_produit", QColor(0xFDE89F)}, OfferSort::Product},
        {{"Gestionnaire", 100, "o_gestion", QColor(0xF9E991)}, OfferSort::Handler},
        {{"Date de Fin", 72, "o_datefin", QColor(0xFFD975), CellFormat::Date}, OfferSort::EndDate},
        {{"Rayon", 80, "o_rayon", QColor(0xFAE0AB)}, OfferSort::Shelf},
        {{"Preuve A", 55, "o_preuve", QColor(0xEECE6F)}, OfferSort::Proof},
        {{"Achats", 45, "o_nbachat", QColor(0xF8DB3A)}, OfferSort::PurchaseCount},
        {{"Quozelt", 50, "o_numzelt", QColor(0xFAD130)}, OfferSort::SiteNumber},
        {{"Sel", 28, "o_top", QColor(0xFACB6B)}, OfferSort::Mark}};
    return columns;
}

// An upper-case box named for the screen-reader table and the layout. The default length of 32767
// is QLineEdit's own default limit, so only the site number box (6) is really limited; an empty
// hint leaves no tool tip.
QLineEdit* criterionBox(QWidget* parent, const char* name, const QString& hint = {},
                        int maxLength = 32767) {
    auto* box = new ui::UpperCaseEdit(parent, maxLength);
    box->setObjectName(name);
    if (!hint.isEmpty()) box->setToolTip(hint);
    return box;
}

// Same pattern as criterionBox: named, captioned, with a tool tip only when a hint is given.
QCheckBox* checkBox(QWidget* parent, const char* name, const QString& caption,
                    const QString& hint = {}) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    if (!hint.isEmpty()) box->setToolTip(hint);
    return box;
}

} // namespace

namespace {

// What a screen reader says for the controls of the page.
const ui::Spoken spokenNames[] = {
    {"ecrOfftype", "Type"},
    {"ecroffmarq", "Marque"},
    {"ecroffproduit", "Produit"},
    {"ecroffgestio", "Gestionnaire"},
    {"enuquozelt", QString::fromUtf8("N° Quozelt")},
    {"dbgridoffre", "Liste des offres"},
};

} // namespace

// The order of steps matters. The offer window must exist before buildListMenu connects its
// mailRequested, grid_ must exist before the actions are added to it, and the bottom row's buttons
// reuse the actions buildListMenu returns. today_ defaults to the system date; setToday replaces
// it.
OffersPage::OffersPage(const ui::Services& services, QWidget* parent)
    : QWidget(parent), services_(services),
      xQueryoffre_(new store::Query("xQueryoffre", services.db, this)),
      today_([] { return QDate::currentDate(); }) {
    ui::mainPage(this, "taboffres");
    offerWindow_ = new Tfoffre(services, this);
    QGroupBox* criteria = buildCriteria();
    buildGrid();
    const ListCommands commands = buildListMenu();
    QLayout* bottom = buildBottomRow(commands);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(criteria);
    layout->addWidget(grid_, 1);
    layout->addLayout(bottom);
    ui::nameControls(this, spokenNames);
}

QGroupBox* OffersPage::buildCriteria() {
    auto* criteria = new QGroupBox(QString::fromUtf8("Restreindre l'affichage aux offres  "
                                                     "correspondants aux critères suivants"),
                                   this);
    criteria->setObjectName("grcriteresoffre");
    type_ = criterionBox(criteria, "ecrOfftype");
    brand_ = criterionBox(criteria, "ecroffmarq", "Saisir ici le début du nom de la marque");
    product_ = criterionBox(criteria, "ecroffproduit", "Saisir ici le début du nom des produits");
    handler_ = criterionBox(criteria, "ecroffgestio", "Saisir ici le début du nom du gestionnaire");
    // The site number box takes at most 6 characters.
    siteNumber_ = criterionBox(criteria, "enuquozelt", {}, 6);
    auto* countGroup = new QGroupBox(QString::fromUtf8("Nbre achats < à"), criteria);
    // A plain edit, not upper-casing like the other criteria, since it holds a count.
    purchasesBelow_ = ui::lineEdit(countGroup, "enbachat", 32767);
    (new QVBoxLayout(countGroup))->addWidget(purchasesBelow_);
    notExpired_ = checkBox(criteria, "chnonperime", QString::fromUtf8("Offres non perimées"),
                           QString::fromUtf8("Cocher cette case pour ne visualiser que les offres "
                                             "non périmées (date de fin supérieure à la date du "
                                             "jour)"));
    withoutProof_ = checkBox(criteria, "chsanspreuve", "Offres sans preuve");
    withProof_ = checkBox(criteria, "chavecpreuve", "Offres avec preuve",
                          "Cochez cette case pour visualiser les offres necessitant une preuve "
                          "d'achat");
    selectedOnly_ = checkBox(criteria, "chselection", QString::fromUtf8("Offres sélectionnées"),
                             QString::fromUtf8("Cochez cette case pour ne prendre en compte que "
                                               "les offres sélectionnées"));
    // Both proof boxes start checked; offerCondition filters on proof only when exactly one is
    // checked, so the first list shows offers with and without proof.
    withoutProof_->setChecked(true);
    withProof_->setChecked(true);
    auto* show = ui::button(criteria, "Spreafficheoffre", QString::fromUtf8("A&fficher"),
                            QString::fromUtf8("Réafficher la liste des offres suivant les "
                                              "critères"));
    connect(show, &QPushButton::clicked, this, &OffersPage::applyOfferCriteria);
    // Enter in a criterion box applies the criteria.
    for (QLineEdit* box : {type_, brand_, product_, handler_, purchasesBelow_, siteNumber_})
        connect(box, &QLineEdit::returnPressed, this, &OffersPage::applyOfferCriteria);

    // The five caption/box pairs fill columns 0 to 4 of rows 0 and 1, leaving column at 5; the
    // count group then spans rows 0-1 in column 5, and the show button sits below it in row 3.
    auto* c = new QGridLayout(criteria);
    const std::pair<const char*, QWidget*> boxes[] = {{"Type", type_},
                                                      {"Marque", brand_},
                                                      {"Produit", product_},
                                                      {"Gestionnaire", handler_},
                                                      {"N° Quozelt", siteNumber_}};
    int column = 0;
    for (auto [caption, box] : boxes) {
        c->addWidget(new QLabel(QString::fromUtf8(caption), criteria), 0, column);
        c->addWidget(box, 1, column++);
    }
    c->addWidget(countGroup, 0, column, 2, 1);
    c->addWidget(notExpired_, 2, 0, 1, 2);
    c->addWidget(withoutProof_, 2, 2, 1, 2);
    c->addWidget(withProof_, 2, 4, 1, 2);
    c->addWidget(selectedOnly_, 3, 0, 1, 2);
    c->addWidget(show, 3, column);
    for (QLineEdit* box : {type_, brand_, product_, handler_, siteNumber_, purchasesBelow_})
        box->setMinimumWidth(40);
    type_->setMaximumWidth(50);
    siteNumber_->setMaximumWidth(70);
    purchasesBelow_->setMaximumWidth(70);
    return criteria;
}

void OffersPage::buildGrid() {
    grid_ = new QTableView(this);
    grid_->setObjectName("dbgridoffre");
    // The grid shows the list query through the columns of offerColumns; its header clicks go to
    // sortByColumn.
    ui::bindGrid(grid_, *xQueryoffre_, ui::shownColumns(offerColumns()));
    grid_->setToolTip(ui::sortHint());
    connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &OffersPage::sortByColumn);
}

OffersPage::ListCommands OffersPage::buildListMenu() {
    // Each action is added to the grid; with the ActionsContextMenu policy set below, they make up
    // its right-click menu.
    auto* add = ui::action(grid_, "acajoutoffre", "Ajouter une offre");
    auto* change = ui::action(grid_, "acvisumodifoffre", "Visu / Modif offre");
    auto* remove = ui::deleteAction(grid_, "acsupprimeoffre", "Supprimer offre");
    auto* envelope = ui::action(grid_, "macimprimeenveloppe", "Imprimer adresse sur enveloppe");
    // Envelope printing is left to whoever listens, and only for a row with an offer number above
    // 0.
    connect(envelope, &QAction::triggered, this, [this] {
        if (qint64 offer = currentOffer(); offer > 0) emit envelopeRequested(offer);
    });
    auto* sitePage =
        ui::action(grid_, "macvoirfichequozelt", "Voir la fiche de l'offre sur le site Quozelt");
    auto* product = ui::action(grid_, "macvoirproduit", "Voir l'image du produit ");
    auto* terms = ui::action(grid_, "macvoirmodalites", QString::fromUtf8("Voir les modalités"));
    auto* mail = ui::action(grid_, "macenvoiemail", "Envoyer l'offre par email");
    connect(mail, &QAction::triggered, this, &OffersPage::mailOffer);
    // A mail request from the offer window leaves as this page's own mailRequested, like the list
    // menu's.
    connect(offerWindow_, &Tfoffre::mailRequested, this, &OffersPage::mailRequested);
    auto* mark = ui::action(grid_, "mseloffre", QString::fromUtf8("Selectionner/Déselectionner"));
    auto* markAll =
        ui::action(grid_, "mseloffretout", QString::fromUtf8("Sélectionner toutes les offres"));
    auto* unmarkAll = ui::action(grid_, "mdeseltoutesoffres",
                                 QString::fromUtf8("Déselectionner toutes les offres"));
    grid_->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(add, &QAction::triggered, this, &OffersPage::addOffer);
    connect(change, &QAction::triggered, this, &OffersPage::changeOffer);
    connect(remove, &QAction::triggered, this, &OffersPage::deleteOffer);
    connect(mark, &QAction::triggered, this, &OffersPage::toggleMark);
    connect(markAll, &QAction::triggered, this, [this] { this->markAll(true); });
    connect(unmarkAll, &QAction::triggered, this, [this] { this->markAll(false); });
    // A double click runs the same action as "Visu / Modif offre", so both paths reach
    // changeOffer.
    ui::onDoubleClick(grid_, [change] { change->trigger(); });
    // The site's pages of the current offer; nothing without one.
    connect(sitePage, &QAction::triggered, this, [this] {
        if (qint64 offer = currentOffer(); offer > 0) import::openOfferPage(services_, offer);
    });
    connect(product, &QAction::triggered, this, [this] {
        if (qint64 offer = currentOffer(); offer > 0)
            import::openOfferPicture(services_, offer, import::Picture::Product);
    });
    connect(terms, &QAction::triggered, this, [this] {
        if (qint64 offer = currentOffer(); offer > 0)
            import::openOfferPicture(services_, offer, import::Picture::Terms);
    });
    // The three commands that the bottom row also shows as buttons.
    return {add, change, remove};
}

QLayout* OffersPage::buildBottomRow(const ListCommands& commands) {
    counter_ = new QLabel(this);
    counter_->setObjectName("labnboffre");
    auto* types = new QLabel(
        QString::fromUtf8("TYPE: SOR : Satisfait ou Remboursé , ODR : 100% remboursé"), this);
    types->setObjectName("labtypes");

    // The buttons trigger the same actions as the menu, so a button and its menu entry always run
    // the same slot.
    auto* buttons = ui::buttonRow(
        {ui::actionButton(this, "sajoutoffre", "A&jouter ", commands.add, "Ajouter une offre"),
         ui::actionButton(this, "svisumodifoffre", "&Voir/Modifier", commands.change,
                          QString::fromUtf8("Voir / Modifier l'offre sélectionnée")),
         ui::actionButton(this, "ssupprimeoffre", "Supprim&er", commands.remove,
                          QString::fromUtf8("Supprimer l'offre sélectionnée"))},
        false);
    auto* output = new QGroupBox("Imprimer - Exporter les offres", this);
    auto* print = ui::button(output, "simpressionoffres", "Im&pression");
    auto* exportButton = ui::button(output, "sexportoffres", "E&xportation");
    // Printing and export are only signalled; the page does neither itself.
    connect(print, &QPushButton::clicked, this, &OffersPage::printRequested);
    connect(exportButton, &QPushButton::clicked, this, &OffersPage::exportRequested);
    auto* outputRow = new QHBoxLayout(output);
    outputRow->addWidget(print);
    outputRow->addWidget(exportButton);

    auto* bottom = new QHBoxLayout;
    auto* labels = new QVBoxLayout;
    labels->addWidget(counter_);
    labels->addWidget(types);
    labels->addLayout(buttons);
    bottom->addLayout(labels, 1);
    bottom->addWidget(output);
    counter_->setMinimumWidth(40);
    types->setMinimumWidth(40);
    return bottom;
}

// Reads the boxes as they are now, not the condition last applied.
OfferCriteria OffersPage::criteria() const {
    OfferCriteria c;
    c.type = type_->text();
    c.brand = brand_->text();
    c.product = product_->text();
    c.handler = handler_->text();
    c.siteNumber = siteNumber_->text();
    c.purchasesBelow = purchasesBelow_->text();
    c.notExpired = notExpired_->isChecked();
    c.withoutProof = withoutProof_->isChecked();
    c.withProof = withProof_->isChecked();
    c.selectedOnly = selectedOnly_->isChecked();
    return c;
}

QString OffersPage::offerCondition() const {
    // today_ is passed in so that "Offres non perimées" can be tested on a fixed date.
    return offers::offerCondition(criteria(), today_());
}

QString OffersPage::offerOrder() const {
    return offers::offerOrder(sort_.by, sort_.descending);
}

void OffersPage::startUp() {
    // Sort by type, ascending, and no stored condition, so every offer is listed; the criteria
    // boxes keep their text.
    sort_ = {OfferSort::Type, false};
    condition_.clear();
    reloadOfferList({});
}

void OffersPage::applyOfferCriteria() {
    // Kept so that title clicks, marks and deletions later run the list on the same condition.
    condition_ = offerCondition();
    reloadOfferList(condition_);
}

void OffersPage::reloadOfferList(const QString& condition) {
    // The list's own statement never fails on a sound table: a refusal means
    // the table is damaged, which the user is told, with no count beside an
    // empty list. (Tables that could not be opened were told already.)
    if (const auto filled = store::fillList(
            *xQueryoffre_, offerListStatement(condition, sort_.by, sort_.descending));
        !filled) {
        // With no count shown, an empty list is not mistaken for zero matching offers.
        counter_->clear();
        if (services_.db.tablesOpen())
            services_.prompts.error(
                "Erreur",
                QString::fromUtf8("La liste des offres n'a pas pu être lue :\n%1\n\nLa table "
                                  "offre.dbf est peut-être endommagée ; la commande "
                                  "« palvoritenda-db check » sur le dossier des données en dit "
                                  "plus.")
                    .arg(filled.error()));
        return;
    }
    // Any failure or empty result gives no count, and the failure is only logged. Without a total
    // the counter keeps its previous text; a missing matching count shows as 0.
    auto count = [this](const QString& statement) -> std::optional<qint64> {
        try {
            auto rs = services_.db.select(statement);
            if (rs.isEmpty()) return std::nullopt;
            return store::fieldInt(rs, "nb");
        } catch (const std::exception& e) {
            qCWarning(store::lcStore) << "offer count not read:" << e.what();
            return std::nullopt;
        }
    };
    const auto total = count(offerCountStatement());
    if (!total) return;
    const qint64 matching = count(offerCountStatement(condition)).value_or(0);
    // With 12 of 340 offers matching, the counter reads "Offres correspondants aux criteres:12 /
    // 340 offres au total dans la base".
    counter_->setText(QStringLiteral("Offres correspondants aux criteres:%1 / %2 offres au total "
                                     "dans la base")
                          .arg(matching)
                          .arg(*total));
}

void OffersPage::sortByColumn(int column) {
    // The list runs again only when clickTitle returns true, with the stored condition rather than
    // the boxes' current text.
    if (sort_.clickTitle(offerColumns(), column)) reloadOfferList(condition_);
}

qint64 OffersPage::currentOffer() const {
    const store::Rows& rows = xQueryoffre_->rows();
    // 0 when the list is empty or positioned past its end; commands treat 0 as no offer.
    return rows.eof() ? 0 : store::fieldInt(rows, "o_nuoffre");
}

void OffersPage::setStampPrice(double euros) {
    offerWindow_->setStampPrice(euros);
}

void OffersPage::addOffer() {
    offerWindow_->setMode(ui::Mode::Create);
    // Modal: the checks below run once the window is closed.
    offerWindow_->exec();
    // The list runs again only after a save.
    if (offerWindow_->saved()) applyOfferCriteria();
    // Purchases may have been added, or removed again, while it was typed.
    emit purchasesChanged();
}

void OffersPage::changeOffer() {
    // The number is kept to check after the window closes that the current row is still this
    // offer.
    const qint64 offer = currentOffer();
    if (offer <= 0) return;
    offerWindow_->setMode(ui::Mode::Change);
    offerWindow_->setListQuery(xQueryoffre_);
    offerWindow_->exec();
    // A purchase given another offer changed that offer's count as well.
    if (offerWindow_->changed() || offerWindow_->purchaseMoved()) applyOfferCriteria();
    if (!offerWindow_->purchasesChanged()) return;
    emit purchasesChanged();
    // The count shown in place, without running the list again.
    if (offerWindow_->changed() || offerWindow_->purchaseMoved() || currentOffer() != offer) return;
    try {
        auto rs = services_.db.select(purchaseCountStatement(offer));
        if (!rs.isEmpty())
            xQueryoffre_->patchCurrent(
                {{"o_nbachat", store::Value::integer(store::fieldInt(rs, "nb"))}});
    } catch (const std::exception& e) {
        // A failed count is only logged; the grid keeps the old figure.
        qCWarning(store::lcStore) << "purchase count of offer" << offer << "not read:" << e.what();
    }
}

void OffersPage::deleteOffer() {
    const qint64 offer = currentOffer();
    if (offer == 0) return;
    // The question names the offer by brand/product, from offerLabel.
    if (!services_.prompts.askYesNo("Demande de confirmation",
                                    "Suppression de l offre " + offerLabel(services_.db, offer),
                                    ui::PromptIcon::Question))
        return;
    // The row leaves the list before the tables are changed.
    xQueryoffre_->deleteCurrent();
    store::Database& db = services_.db;
    {
        // The offer and its purchases go together or not at all, across a crash too.
        store::ChangeGroup group(db);
        // andThen stops at the first refusal, so the commit runs only after both deletes succeed,
        // and the error shown is the first one met.
        const auto deleted =
            db.runStatement(deleteOfferStatement(offer))
                .andThen([&] { return db.runStatement(deleteOfferPurchasesStatement(offer)); })
                .andThen([&] { return group.commit(); });
        if (!deleted)
            ui::refusedChange(services_.prompts,
                              QString::fromUtf8("L'offre n'a pas pu être supprimée."),
                              deleted.error());
    }
    // Runs even after a refusal, so the list shows the table as it is.
    reloadOfferList(condition_);
    // Sent whatever the outcome, so the purchases list applies its criteria again.
    emit offersDeleted();
}

void OffersPage::toggleMark() {
    const qint64 offer = currentOffer();
    if (offer == 0) return;
    // "X" becomes a blank and anything else becomes "X"; an empty or blank o_top is therefore
    // marked.
    const QString mark =
        store::fieldText(xQueryoffre_->rows(), "o_top") == "X" ? QString(" ") : QString("X");
    if (const auto marked = services_.db.runStatement(markOfferStatement(offer, mark)); !marked) {
        ui::refusedChange(services_.prompts,
                          QString::fromUtf8("La sélection de l'offre n'a pas pu être changée."),
                          marked.error());
        return;
    }
    // The row is patched only after the update succeeds, so the grid never shows a mark that is
    // not stored.
    xQueryoffre_->patchCurrent({{"o_top", store::Value::text(mark)}});
}

void OffersPage::markAll(bool mark) {
    // The mark goes to every offer matching the boxes as they read now, through offerCondition,
    // while the list below runs on the stored condition; with empty boxes every offer is marked.
    if (const auto marked =
            services_.db.runStatement(markOffersStatement(offerCondition(), mark ? "X" : " "));
        !marked)
        ui::refusedChange(services_.prompts,
                          mark ? QString::fromUtf8("Les offres n'ont pas pu être sélectionnées.")
                               : QString::fromUtf8("Les offres n'ont pas pu être désélectionnées."),
                          marked.error());
    reloadOfferList(condition_);
}

void OffersPage::mailOffer() {
    const qint64 offer = currentOffer();
    // Sending is left to whoever listens to mailRequested.
    if (offer > 0) emit mailRequested(offer);
}

QList<int> OffersPage::columnWidths() const {
    // Widths are read for the first ColumnCount columns of the grid.
    return ui::columnWidths(grid_, ColumnCount);
}

void OffersPage::setColumnWidths(const QList<int>& widths) {
    ui::setColumnWidths(grid_, widths);
}

} // namespace offers
