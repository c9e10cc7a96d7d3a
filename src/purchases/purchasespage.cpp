/*
 * The purchases page: a box of criteria, a sortable grid of purchases, and commands to add,
 * change, delete and refund them. Typed criteria become condition_ only when applied, and sort_
 * changes only on a title click. Both feed purchaseListStatement each time reloadPurchaseList
 * refills list_. The purchase and refund windows are built once and reused. Changes that alter an
 * offer's purchases emit offersChanged.
 */
#include "purchases/purchasespage.h"

#include "accounts/accounts.h"
#include "purchases/purchases.h"
#include "purchases/tfachat.h"
#include "purchases/tfsaisieremb.h"
#include "store/database.h"
#include "ui/builders.h"
#include "ui/checkeddateedit.h"
#include "ui/datebox.h"
#include "ui/entryedits.h"
#include "ui/grid.h"
#include "ui/prompts.h"
#include "ui/querymodel.h"
#include "ui/sortedlist.h"
#include "ui/spoken.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace purchases {

namespace {

// Criterion boxes are upper-case edits whose text goes as is into PurchaseCriteria.
QLineEdit* criterionBox(QWidget* parent, const char* name, const QString& hint) {
    auto* e = new ui::UpperCaseEdit(parent);
    e->setObjectName(name);
    e->setToolTip(hint);
    return e;
}

ui::AmountEdit* boundBox(QWidget* parent, const char* name, const QString& hint) {
    auto* e = new ui::AmountEdit(parent);
    e->setObjectName(name);
    e->setToolTip(hint);
    // Purchases stored negative by earlier versions can still be looked for.
    e->setNegativeAllowed(true);
    return e;
}

// The list's columns, each with the order its title selects.
const QList<ui::SortedColumn<PurchaseSort>>& purchaseColumns() {
    using ui::CellFormat;
    // Built on first call and shared by the grid's columns and by title clicks, so a title's
    // position picks its sort.
    static const QList<ui::SortedColumn<PurchaseSort>> columns = {
        {{"Date Achat", 74, "oc_datea", QColor(0xFFFBF0), CellFormat::Date},
         PurchaseSort::BoughtOn},
        {{"Compte", 110, "co_intit", QColor(0xEAECAA)}, PurchaseSort::Account},
        {{"Marque", 110, "o_marque", QColor(0xE6DE7D)}, PurchaseSort::Brand},
        {{"Produit", 150, "o_produit", QColor(0xF8E789)}, PurchaseSort::Product},
        {{QString::fromUtf8("Mt Payé"), 64, "oc_mtp", QColor(0xECEEB9), CellFormat::Cents,
          ui::AmountBlue},
         PurchaseSort::Paid},
        {{QString::fromUtf8("Rb Prévu"), 64, "oc_mtrb", QColor(0xEEDC5B), CellFormat::Cents,
          ui::AmountBlue},
         PurchaseSort::Expected},
        {{"Mt Remb", 64, "oc_mtremb", QColor(0xF0E699), CellFormat::Cents, ui::AmountBlue,
          ui::NothingReceivedRed},
         PurchaseSort::Received},
        {{"Date Remb", 74, "oc_dater", QColor(0xF8EB49), CellFormat::Date},
         PurchaseSort::RefundedOn}};
    return columns;
}

} // namespace

namespace {

// What a screen reader says for the controls of the page.
const ui::Spoken spokenNames[] = {
    {"ecrachtype", "Type"},
    {"ecrachmarque", "Marque"},
    {"ecrachproduit", "Produit"},
    {"ecrachgestionnaire", "Gestionnaire"},
    {"ecrachcompte", "Compte"},
    {"ecrachmtp1", QString::fromUtf8("Montant prévu minimum")},
    {"ecrachmtp2", QString::fromUtf8("Montant prévu maximum")},
    {"DBGridachat", "Liste des achats"},
};

} // namespace

PurchasesPage::PurchasesPage(const ui::Services& services, QWidget* parent)
    : QWidget(parent), services_(services),
      list_(new store::Query("xQueryoffcpt", services.db, this)) {
    ui::mainPage(this, "tabachats");
    // Both windows are created once, with the page as parent, and reused for every command.
    purchaseWindow_ = new TFachat(services, this);
    refundWindow_ = new Tfsaisieremb(services, this);
    QGroupBox* criteria = buildCriteria();
    // The grid must exist before buildListMenu, whose actions hang on it. The buttons trigger
    // those same actions, so a button and its menu entry share one path.
    buildGrid();
    const ListCommands commands = buildListMenu();
    auto* buttons = ui::buttonRow(
        {ui::actionButton(this, "sajoutachat", "A&jouter", commands.add, "Ajouter un achat"),
         ui::actionButton(this, "svimodifachat", "&Voir/Modifier", commands.change,
                          "Voir modifier un achat / remboursement"),
         ui::actionButton(this, "ssuppachat", "Supprim&er", commands.remove,
                          "Supprimer un achat")});

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(criteria);
    layout->addWidget(grid_, 1);
    layout->addLayout(buttons);
    ui::reportRefusedDates(this, services_.prompts);
    ui::nameControls(this, spokenNames);
}

QGroupBox* PurchasesPage::buildCriteria() {
    auto* criteria = new QGroupBox(QString::fromUtf8("Restreindre l'affichage aux "
                                                     "achats/remboursements correspondants aux "
                                                     "critères suivants"),
                                   this);
    criteria->setObjectName("grcriteresachat");
    type_ = criterionBox(criteria, "ecrachtype", "Saisir ici le type d'offres ");
    brand_ = criterionBox(criteria, "ecrachmarque",
                          "Saisir ici le debut du nom de la marque des produits");
    product_ = criterionBox(criteria, "ecrachproduit",
                            QString::fromUtf8("Saisir ici le début du nom des produits"));
    handler_ = criterionBox(criteria, "ecrachgestionnaire",
                            QString::fromUtf8("Saisir ici le début du nom du gestionnaire"));
    account_ = criterionBox(criteria, "ecrachcompte",
                            QString::fromUtf8("Saisir ici le début du libellé du compte"));
    // The type box is narrow: five M glyphs plus 12 pixels.
    type_->setFixedWidth(type_->fontMetrics().horizontalAdvance("MMMMM") + 12);

    auto* amounts = new QGroupBox(QString::fromUtf8("Montant Prévu"), criteria);
    amounts->setObjectName("grmontantprevu");
    minimum_ = boundBox(amounts, "ecrachmtp1", "Saisir ici le montant minimum");
    maximum_ = boundBox(amounts, "ecrachmtp2", "Saisir ici le montant maximum");
    auto* amountRows = new QGridLayout(amounts);
    amountRows->addWidget(new QLabel("Minimum", amounts), 0, 0);
    amountRows->addWidget(minimum_, 0, 1);
    amountRows->addWidget(new QLabel("Maximum", amounts), 1, 0);
    amountRows->addWidget(maximum_, 1, 1);
    // Each amount box fits eight digits of the page font plus 12 pixels.
    const int digit = fontMetrics().horizontalAdvance('0');
    minimum_->setFixedWidth(8 * digit + 12);
    maximum_->setFixedWidth(8 * digit + 12);

    auto from = ui::ignorableDate(criteria, QString::fromUtf8("Date d'achat de début"),
                                  "dtdateachatdeb", "chdateachatdeb",
                                  QString::fromUtf8("Cocher la case pour ne pas tenir compte de la "
                                                    "date d'achat de début saisie"));
    auto to = ui::ignorableDate(criteria, "Date d'achat de fin", "dtdateachatfin", "chdateachatfin",
                                QString::fromUtf8("Cocher la case pour ne pas tenir compte de la "
                                                  "date d'achat de fin saisie"));
    fromDate_ = from.picker;
    toDate_ = to.picker;
    ignoreFrom_ = from.ignore;
    ignoreTo_ = to.ignore;
    // Both dates start ignored, so the first list has no date bound.
    ignoreFrom_->setChecked(true);
    ignoreTo_->setChecked(true);

    auto* show = ui::button(criteria, "spafficheachat", "A&fficher",
                            QString::fromUtf8("Réafficher la liste suivant les critères"));
    connect(show, &QPushButton::clicked, this, &PurchasesPage::applyPurchaseCriteria);
    // Enter in any text or amount box applies the criteria as the button does; the date pickers
    // are not hooked.
    for (QLineEdit* e : {type_, brand_, product_, handler_, account_,
                         static_cast<QLineEdit*>(minimum_), static_cast<QLineEdit*>(maximum_)})
        connect(e, &QLineEdit::returnPressed, this, &PurchasesPage::applyPurchaseCriteria);

    auto* texts = new QGridLayout;
    int column = 0;
    // Captions go in row 0 and their boxes under them in row 1, one column each from left to
    // right.
    for (auto [caption, box] :
         {std::pair{"Type", type_}, std::pair{"Marque", brand_}, std::pair{"Produit", product_},
          std::pair{"Gestionnaire", handler_}, std::pair{"Compte", account_}}) {
        texts->addWidget(new QLabel(caption, criteria), 0, column);
        texts->addWidget(box, 1, column++);
    }
    auto* bounds = new QHBoxLayout;
    bounds->addWidget(amounts);
    bounds->addWidget(from.group);
    bounds->addWidget(to.group);
    bounds->addStretch();
    bounds->addWidget(show, 0, Qt::AlignBottom);
    auto* criteriaRows = new QVBoxLayout(criteria);
    criteriaRows->addLayout(texts);
    criteriaRows->addLayout(bounds);
    return criteria;
}

void PurchasesPage::buildGrid() {
    grid_ = new QTableView(this);
    grid_->setObjectName("DBGridachat");
    ui::bindGrid(grid_, *list_, ui::shownColumns(purchaseColumns()));
    grid_->setToolTip(ui::sortHint());
    QHeaderView* titles = grid_->horizontalHeader();
    QFont bold = titles->font();
    bold.setBold(true);
    titles->setFont(bold);
    // Clicking a title calls titleClicked, which may change the sort and reload.
    titles->setSectionsClickable(true);
    connect(titles, &QHeaderView::sectionClicked, this, &PurchasesPage::titleClicked);
}

PurchasesPage::ListCommands PurchasesPage::buildListMenu() {
    auto* add = ui::action(grid_, "macajoutachat", "Ajouter Achat");
    auto* change = ui::action(grid_, "macvimodifachat", "Voir/Modifier Achat");
    auto* remove = ui::deleteAction(grid_, "macsuppachat", "Supprimer Achat");
    ui::separatorAction(grid_);
    auto* refund = ui::action(grid_, "macsaisieremb", "Saisir remboursement");
    ui::separatorAction(grid_);
    auto* document1 = ui::action(grid_, "macouvdoc1", "Ouvrir document 1 du compte");
    auto* document2 = ui::action(grid_, "macouvdoc2", "Ouvrir document 2 du compte");
    // With ActionsContextMenu, the grid's actions, separators included, form its right-click menu
    // in the order they were added.
    grid_->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(add, &QAction::triggered, this, &PurchasesPage::addPurchase);
    connect(change, &QAction::triggered, this, &PurchasesPage::changePurchase);
    connect(remove, &QAction::triggered, this, &PurchasesPage::removeCurrentPurchase);
    connect(refund, &QAction::triggered, this, &PurchasesPage::enterRefund);
    connect(document1, &QAction::triggered, this, [this] { openAccountDocument(1); });
    connect(document2, &QAction::triggered, this, [this] { openAccountDocument(2); });
    // A double-click triggers the change action, so it behaves like the menu entry and the button.
    ui::onDoubleClick(grid_, [change] { change->trigger(); });
    return {add, change, remove};
}

// Only the checkboxes and dates change; the list keeps its rows until the criteria are applied.
void PurchasesPage::resetCriteria(const QDate& first, const QDate& last) {
    ignoreFrom_->setChecked(true);
    ignoreTo_->setChecked(true);
    fromDate_->setDate(first);
    toDate_->setDate(last);
}

void PurchasesPage::setStampPrice(double euros) {
    purchaseWindow_->setStampPrice(euros);
}

qint64 PurchasesPage::currentPurchase() const {
    const store::Rows& rows = list_->rows();
    // 0 stands for no current row, and callers take 0 as nothing to act on.
    return rows.eof() ? 0 : store::fieldInt(rows, "oc_nu");
}

PurchaseCriteria PurchasesPage::criteria() const {
    PurchaseCriteria c;
    c.type = type_->text();
    c.brand = brand_->text();
    c.product = product_->text();
    c.handler = handler_->text();
    c.account = account_->text();
    // An empty bound box adds nothing (nor does one holding no amount, which
    // applying refuses).
    if (const auto minimum = minimum_->amount(); minimum.ok()) c.minimumCents = minimum.cents;
    // Example: a blank minimum with a maximum that reads as an amount sets only maximumCents,
    // giving an upper bound alone.
    if (const auto maximum = maximum_->amount(); maximum.ok()) c.maximumCents = maximum.cents;
    // A date bounds the list only when its ignore box is unchecked.
    if (!ignoreFrom_->isChecked()) c.from = fromDate_->date();
    if (!ignoreTo_->isChecked()) c.to = toDate_->date();
    return c;
}

QString PurchasesPage::criteriaRefusal() const {
    QString refusal;
    // The minimum is checked before the maximum, and only the first refusal is kept. With both
    // boxes holding non-amounts, only the minimum's refusal is told. Boxes holding only spaces are
    // skipped.
    for (auto [box, subject] :
         {std::pair{minimum_, "Le montant minimum"}, std::pair{maximum_, "Le montant maximum"}})
        if (refusal.isEmpty() && !box->text().trimmed().isEmpty())
            refusal = box->refusal(QString::fromUtf8(subject));
    return refusal;
}

void PurchasesPage::applyPurchaseCriteria() {
    // A bound that is no amount is said, and the criteria last applied stay.
    if (const QString refusal = criteriaRefusal(); !refusal.isEmpty())
        services_.prompts.warning(QString::fromUtf8("Opération Impossible"), refusal);
    else
        condition_ = purchaseCondition(criteria());
    // The list is reloaded even after a refusal, using the condition last applied.
    reloadPurchaseList();
}

void PurchasesPage::reloadPurchaseList() {
    // The old rows go before the new ones come: a refill never holds both.
    list_->close();
    (void)store::fillList(*list_, purchaseListStatement(sort_.by, sort_.descending, condition_));
}

void PurchasesPage::titleClicked(int column) {
    // Criteria typed since the last apply wait for Enter or the button.
    if (sort_.clickTitle(purchaseColumns(), column)) reloadPurchaseList();
}

bool PurchasesPage::deletePurchase(qint64 purchase) {
    store::Database& db = services_.db;
    // The ::purchases:: qualifier reaches the shared function rather than this member of the same
    // name.
    const auto deleted = ::purchases::deletePurchase(db, purchase);
    if (!deleted)
        ui::refusedChange(services_.prompts, QString::fromUtf8("L'achat n'a pas pu être supprimé."),
                          deleted.error());
    // The list is reloaded whether or not the delete worked. Other pages are told only when a
    // purchase was actually removed.
    reloadPurchaseList();
    if (deleted) emit offersChanged();
    return deleted.ok();
}

void PurchasesPage::addPurchase() {
    purchaseWindow_->setMode(ui::Mode::Create);
    purchaseWindow_->exec();
    // A window closed without saving changes nothing, so the list is not reloaded.
    if (!purchaseWindow_->saved()) return;
    reloadPurchaseList();
    emit offersChanged();
}

void PurchasesPage::changePurchase() {
    const qint64 purchase = currentPurchase();
    if (purchase == 0) return;
    purchaseWindow_->setMode(ui::Mode::Change);
    purchaseWindow_->setPurchaseNumber(purchase);
    purchaseWindow_->setListQuery(list_);
    purchaseWindow_->exec();
    // A purchase gone, or now under another offer (whose brand and product
    // the row does not hold), is shown as the tables have it.
    if (purchaseWindow_->purchaseGone() ||
        (purchaseWindow_->saved() && purchaseWindow_->movedFrom()))
        reloadPurchaseList();
    // Other pages are told only when the purchase moved to another offer, which changes the offer
    // it counts under.
    if (purchaseWindow_->saved() && purchaseWindow_->movedFrom()) emit offersChanged();
}

void PurchasesPage::removeCurrentPurchase() {
    const qint64 purchase = currentPurchase();
    if (purchase == 0) return;
    // Nothing is deleted unless the user answers yes.
    if (!services_.prompts.askYesNo("Demande de confirmation",
                                    QString::fromUtf8("Suppression de l'achat sélectionné"),
                                    ui::PromptIcon::Question))
        return;
    // deletePurchase then removes the purchase from the table, reloads the list and reports a
    // refusal.
    list_->deleteCurrent();
    deletePurchase(purchase);
}

void PurchasesPage::enterRefund() {
    const qint64 purchase = currentPurchase();
    // A refund needs a positive number: 0 means no row, and negative numbers are skipped too.
    if (purchase < 1) return;
    refundWindow_->setPurchaseNumber(purchase);
    refundWindow_->setListQuery(list_);
    refundWindow_->exec();
    // Only a purchase found gone forces a reload; otherwise the list stays as the refund window
    // leaves it.
    if (refundWindow_->purchaseGone()) reloadPurchaseList();
}

void PurchasesPage::openAccountDocument(int which) {
    const store::Rows& rows = list_->rows();
    // The account comes from the current row's oc_nucpt. Without a row, or with an account of 0 or
    // less, nothing opens.
    const qint64 account = rows.eof() ? 0 : store::fieldInt(rows, "oc_nucpt");
    if (account > 0) accounts::openAccountDocument(services_.db, services_.desktop, account, which);
}

QList<int> PurchasesPage::columnWidths() const {
    // The widths of the first ColumnCount columns, in the form setColumnWidths takes back.
    return ui::columnWidths(grid_, ColumnCount);
}

void PurchasesPage::setColumnWidths(const QList<int>& widths) {
    ui::setColumnWidths(grid_, widths);
}

} // namespace purchases
