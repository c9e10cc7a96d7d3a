#include "purchases/purchasespage.h"

#include "accounts/accounts.h"
#include "purchases/purchases.h"
#include "purchases/tfachat.h"
#include "purchases/tfsaisieremb.h"
#include "store/database.h"
#include "store/helpers.h"
#include "ui/builders.h"
#include "ui/checkeddateedit.h"
#include "ui/datebox.h"
#include "ui/entryedits.h"
#include "ui/grid.h"
#include "ui/prompts.h"
#include "ui/querymodel.h"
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
      xQueryoffcpt_(new store::Query("xQueryoffcpt", services.db, this)) {
    ui::mainPage(this, "tabachats");
    purchaseWindow_ = new TFachat(services, this);
    refundWindow_ = new Tfsaisieremb(services, this);

    auto* criteria = new QGroupBox(QString::fromUtf8("Restreindre l'affichage aux "
                                                     "achats/remboursements correspondants aux "
                                                     "critères suivants"),
                                   this);
    criteria->setObjectName("grcriteresachat");
    ecrachtype_ = criterionBox(criteria, "ecrachtype", "Saisir ici le type d'offres ");
    ecrachmarque_ = criterionBox(criteria, "ecrachmarque",
                                 "Saisir ici le debut du nom de la marque des produits");
    ecrachproduit_ = criterionBox(criteria, "ecrachproduit",
                                  QString::fromUtf8("Saisir ici le début du nom des produits"));
    ecrachgestionnaire_ =
        criterionBox(criteria, "ecrachgestionnaire",
                     QString::fromUtf8("Saisir ici le début du nom du gestionnaire"));
    ecrachcompte_ = criterionBox(criteria, "ecrachcompte",
                                 QString::fromUtf8("Saisir ici le début du libellé du compte"));
    ecrachtype_->setFixedWidth(ecrachtype_->fontMetrics().horizontalAdvance("MMMMM") + 12);

    auto* amounts = new QGroupBox(QString::fromUtf8("Montant Prévu"), criteria);
    amounts->setObjectName("grmontantprevu");
    ecrachmtp1_ = boundBox(amounts, "ecrachmtp1", "Saisir ici le montant minimum");
    ecrachmtp2_ = boundBox(amounts, "ecrachmtp2", "Saisir ici le montant maximum");
    auto* amountRows = new QGridLayout(amounts);
    amountRows->addWidget(new QLabel("Minimum", amounts), 0, 0);
    amountRows->addWidget(ecrachmtp1_, 0, 1);
    amountRows->addWidget(new QLabel("Maximum", amounts), 1, 0);
    amountRows->addWidget(ecrachmtp2_, 1, 1);
    const int digit = fontMetrics().horizontalAdvance('0');
    ecrachmtp1_->setFixedWidth(8 * digit + 12);
    ecrachmtp2_->setFixedWidth(8 * digit + 12);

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
    ignoreFrom_->setChecked(true);
    ignoreTo_->setChecked(true);

    auto* spafficheachat =
        ui::button(criteria, "spafficheachat", "A&fficher",
                   QString::fromUtf8("Réafficher la liste suivant les critères"));
    connect(spafficheachat, &QPushButton::clicked, this, &PurchasesPage::applyPurchaseCriteria);
    for (QLineEdit* e :
         {ecrachtype_, ecrachmarque_, ecrachproduit_, ecrachgestionnaire_, ecrachcompte_,
          static_cast<QLineEdit*>(ecrachmtp1_), static_cast<QLineEdit*>(ecrachmtp2_)})
        connect(e, &QLineEdit::returnPressed, this, &PurchasesPage::applyPurchaseCriteria);

    auto* texts = new QGridLayout;
    int column = 0;
    for (auto [caption, box] :
         {std::pair{"Type", ecrachtype_}, std::pair{"Marque", ecrachmarque_},
          std::pair{"Produit", ecrachproduit_}, std::pair{"Gestionnaire", ecrachgestionnaire_},
          std::pair{"Compte", ecrachcompte_}}) {
        texts->addWidget(new QLabel(caption, criteria), 0, column);
        texts->addWidget(box, 1, column++);
    }
    auto* bounds = new QHBoxLayout;
    bounds->addWidget(amounts);
    bounds->addWidget(from.group);
    bounds->addWidget(to.group);
    bounds->addStretch();
    bounds->addWidget(spafficheachat, 0, Qt::AlignBottom);
    auto* criteriaRows = new QVBoxLayout(criteria);
    criteriaRows->addLayout(texts);
    criteriaRows->addLayout(bounds);

    using ui::CellFormat;
    grid_ = new QTableView(this);
    grid_->setObjectName("DBGridachat");
    ui::bindGrid(grid_, *xQueryoffcpt_,
                 {{"Date Achat", 74, "oc_datea", QColor(0xFFFBF0), CellFormat::Date},
                  {"Compte", 110, "co_intit", QColor(0xEAECAA)},
                  {"Marque", 110, "o_marque", QColor(0xE6DE7D)},
                  {"Produit", 150, "o_produit", QColor(0xF8E789)},
                  {QString::fromUtf8("Mt Payé"), 64, "oc_mtp", QColor(0xECEEB9), CellFormat::Cents,
                   ui::AmountBlue},
                  {QString::fromUtf8("Rb Prévu"), 64, "oc_mtrb", QColor(0xEEDC5B),
                   CellFormat::Cents, ui::AmountBlue},
                  {"Mt Remb", 64, "oc_mtremb", QColor(0xF0E699), CellFormat::Cents, ui::AmountBlue,
                   ui::NothingReceivedRed},
                  {"Date Remb", 74, "oc_dater", QColor(0xF8EB49), CellFormat::Date}});
    grid_->setToolTip(ui::sortHint());
    QHeaderView* titles = grid_->horizontalHeader();
    QFont bold = titles->font();
    bold.setBold(true);
    titles->setFont(bold);
    titles->setSectionsClickable(true);
    connect(titles, &QHeaderView::sectionClicked, this, &PurchasesPage::titleClicked);

    auto* add = ui::action(grid_, "macajoutachat", "Ajouter Achat");
    auto* change = ui::action(grid_, "macvimodifachat", "Voir/Modifier Achat");
    auto* remove = ui::deleteAction(grid_, "macsuppachat", "Supprimer Achat");
    ui::separatorAction(grid_);
    auto* refund = ui::action(grid_, "macsaisieremb", "Saisir remboursement");
    ui::separatorAction(grid_);
    auto* document1 = ui::action(grid_, "macouvdoc1", "Ouvrir document 1 du compte");
    auto* document2 = ui::action(grid_, "macouvdoc2", "Ouvrir document 2 du compte");
    grid_->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(add, &QAction::triggered, this, &PurchasesPage::addPurchase);
    connect(change, &QAction::triggered, this, &PurchasesPage::changePurchase);
    connect(remove, &QAction::triggered, this, &PurchasesPage::removeCurrentPurchase);
    connect(refund, &QAction::triggered, this, &PurchasesPage::enterRefund);
    connect(document1, &QAction::triggered, this, [this] { openAccountDocument(1); });
    connect(document2, &QAction::triggered, this, [this] { openAccountDocument(2); });
    ui::onDoubleClick(grid_, [change] { change->trigger(); });

    auto* buttons = ui::buttonRow(
        {ui::actionButton(this, "sajoutachat", "A&jouter", add, "Ajouter un achat"),
         ui::actionButton(this, "svimodifachat", "&Voir/Modifier", change,
                          "Voir modifier un achat / remboursement"),
         ui::actionButton(this, "ssuppachat", "Supprim&er", remove, "Supprimer un achat")});

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(criteria);
    layout->addWidget(grid_, 1);
    layout->addLayout(buttons);
    ui::reportRefusedDates(this, services_.prompts);
    ui::nameControls(this, spokenNames);
}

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
    const sql::ResultSet& rows = xQueryoffcpt_->rows();
    return rows.eof() ? 0 : store::fieldInt(rows, "oc_nu");
}

PurchaseCriteria PurchasesPage::criteria() const {
    PurchaseCriteria c;
    c.type = ecrachtype_->text();
    c.brand = ecrachmarque_->text();
    c.product = ecrachproduit_->text();
    c.handler = ecrachgestionnaire_->text();
    c.account = ecrachcompte_->text();
    // An empty bound box adds nothing (nor does one holding no amount, which
    // applying refuses).
    if (const auto minimum = ecrachmtp1_->amount(); minimum.ok()) c.minimumCents = minimum.cents;
    if (const auto maximum = ecrachmtp2_->amount(); maximum.ok()) c.maximumCents = maximum.cents;
    if (!ignoreFrom_->isChecked()) c.from = fromDate_->date();
    if (!ignoreTo_->isChecked()) c.to = toDate_->date();
    return c;
}

QString PurchasesPage::criteriaRefusal() const {
    QString refusal;
    for (auto [box, subject] : {std::pair{ecrachmtp1_, "Le montant minimum"},
                                std::pair{ecrachmtp2_, "Le montant maximum"}})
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
    reloadPurchaseList();
}

void PurchasesPage::reloadPurchaseList() {
    // The old rows go before the new ones come: a refill never holds both.
    xQueryoffcpt_->close();
    store::fillList(*xQueryoffcpt_, purchaseListStatement(sort_, descending_, condition_));
}

void PurchasesPage::titleClicked(int column) {
    const auto* model = qobject_cast<const ui::QueryModel*>(grid_->model());
    if (!model || column < 0 || column >= model->columns().size()) return;
    const auto sort = purchaseSortOf(model->columns()[column].field);
    if (!sort) return;
    descending_ = *sort == sort_ ? !descending_ : false;
    sort_ = *sort;
    // Criteria typed since the last apply wait for Enter or the button.
    reloadPurchaseList();
}

bool PurchasesPage::deletePurchase(qint64 purchase) {
    store::Database& db = services_.db;
    const bool deleted = ::purchases::deletePurchase(db, purchase);
    if (!deleted)
        ui::refusedChange(services_.prompts, QString::fromUtf8("L'achat n'a pas pu être supprimé."),
                          db.lastError());
    reloadPurchaseList();
    if (deleted) emit offersChanged();
    return deleted;
}

void PurchasesPage::addPurchase() {
    purchaseWindow_->setMode(ui::Mode::Create);
    purchaseWindow_->exec();
    if (!purchaseWindow_->saved()) return;
    reloadPurchaseList();
    emit offersChanged();
}

void PurchasesPage::changePurchase() {
    const qint64 purchase = currentPurchase();
    if (purchase == 0) return;
    purchaseWindow_->setMode(ui::Mode::Change);
    purchaseWindow_->setPurchaseNumber(purchase);
    purchaseWindow_->setListQuery(xQueryoffcpt_);
    purchaseWindow_->exec();
    // A purchase gone, or now under another offer (whose brand and product
    // the row does not hold), is shown as the tables have it.
    if (purchaseWindow_->purchaseGone() ||
        (purchaseWindow_->saved() && purchaseWindow_->movedFrom()))
        reloadPurchaseList();
    if (purchaseWindow_->saved() && purchaseWindow_->movedFrom()) emit offersChanged();
}

void PurchasesPage::removeCurrentPurchase() {
    const qint64 purchase = currentPurchase();
    if (purchase == 0) return;
    if (!services_.prompts.askYesNo("Demande de confirmation",
                                    QString::fromUtf8("Suppression de l'achat sélectionné"),
                                    ui::PromptIcon::Question))
        return;
    xQueryoffcpt_->deleteCurrent();
    deletePurchase(purchase);
}

void PurchasesPage::enterRefund() {
    const qint64 purchase = currentPurchase();
    if (purchase < 1) return;
    refundWindow_->setPurchaseNumber(purchase);
    refundWindow_->setListQuery(xQueryoffcpt_);
    refundWindow_->exec();
    if (refundWindow_->purchaseGone()) reloadPurchaseList();
}

void PurchasesPage::openAccountDocument(int which) {
    const sql::ResultSet& rows = xQueryoffcpt_->rows();
    const qint64 account = rows.eof() ? 0 : store::fieldInt(rows, "oc_nucpt");
    if (account > 0) accounts::openAccountDocument(services_.db, services_.desktop, account, which);
}

QList<int> PurchasesPage::columnWidths() const {
    return ui::columnWidths(grid_, ColumnCount);
}

void PurchasesPage::setColumnWidths(const QList<int>& widths) {
    ui::setColumnWidths(grid_, widths);
}

} // namespace purchases
