/*
 * Shows the purchases of one offer in a sortable grid and opens the purchase and refund windows on
 * them. The offer comes from the offer_ callback each time it is needed, so the page follows
 * whatever offer its owner shows. Every action works on the grid's current row through
 * currentPurchase, which gives 0 when there is none. The grid is read again when rows must appear
 * or disappear. purchasesChanged and purchaseMoved tell the owner to refresh its own lists.
 */
#include "offers/offerpurchases.h"

#include "offers/statements.h"
#include "purchases/purchases.h"
#include "purchases/tfachat.h"
#include "purchases/tfsaisieremb.h"
#include "store/database.h"
#include "ui/builders.h"
#include "ui/grid.h"
#include "ui/prompts.h"
#include "ui/querymodel.h"
#include "ui/sortedlist.h"
#include "ui/spoken.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace offers {

namespace {

// What a screen reader says for the controls of the page.
const ui::Spoken spokenNames[] = {
    {"dbGridachat", "Liste des achats de l'offre"},
};

// The grid's columns, each with the order its title selects.
const QList<ui::SortedColumn<OfferPurchaseSort>>& purchaseColumns() {
    using ui::CellFormat;
    // The list is built once. Each entry pairs a grid column (title, field, colour and format)
    // with the OfferPurchaseSort that clicking its title selects.
    static const QList<ui::SortedColumn<OfferPurchaseSort>> columns = {
        {{"D. Achat", 74, "oc_datea", QColor(0xFFFBF0), CellFormat::Date},
         OfferPurchaseSort::BoughtOn},
        {{"Compte", 150, "co_intit", QColor(0xA6CAF0)}, OfferPurchaseSort::Account},
        {{QString::fromUtf8("Mt Payé"), 64, "oc_mtp", QColor(0xC0DCC0), CellFormat::Cents,
          ui::AmountBlue},
         OfferPurchaseSort::Paid},
        {{"Mt Remb P.", 70, "oc_mtrb", QColor(0xCDF3D7), CellFormat::Cents, ui::AmountBlue},
         OfferPurchaseSort::Expected},
        {{"Mt Remb", 64, "oc_mtremb", QColor(0xEBDA98), CellFormat::Cents, ui::AmountBlue,
          ui::NothingReceivedRed},
         OfferPurchaseSort::Received},
        {{"D. Remb", 74, "oc_dater", QColor(0xF4D293), CellFormat::Date},
         OfferPurchaseSort::RefundedOn}};
    return columns;
}

} // namespace

OfferPurchases::OfferPurchases(const ui::Services& services, std::function<OfferShown()> offer,
                               QWidget* parent)
    : QWidget(parent), services_(services), offer_(std::move(offer)),
      list_(new store::Query("xQueryoffcpt2", services.db, this)) {
    ui::mainPage(this, "tabachatsoffre");
    // Both windows are created once and reused for every action, so their settings must be set
    // again before each exec.
    purchaseWindow_ = new purchases::TFachat(services, this);
    refundWindow_ = new purchases::Tfsaisieremb(services, this);

    grid_ = new QTableView(this);
    grid_->setObjectName("dbGridachat");
    // The grid is bound to list_; the sort half of each entry stays with titleClicked.
    ui::bindGrid(grid_, *list_, ui::shownColumns(purchaseColumns()));
    QHeaderView* titles = grid_->horizontalHeader();
    titles->setSectionsClickable(true);
    connect(titles, &QHeaderView::sectionClicked, this, &OfferPurchases::titleClicked);

    auto* add = ui::action(grid_, "acajouteachatoffre", "Ajouter un achat");
    auto* change = ui::action(grid_, "acmodifvisuachat", "Voir Modifier un achat");
    auto* remove =
        ui::deleteAction(grid_, "acsupprimeachatoffre", QString::fromUtf8("Supprimer l'achat "));
    auto* refund = ui::action(grid_, "acsaisierembachatoffre", "Saisir le remboursement");
    grid_->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(add, &QAction::triggered, this, &OfferPurchases::addPurchase);
    connect(change, &QAction::triggered, this, &OfferPurchases::changePurchase);
    connect(remove, &QAction::triggered, this, &OfferPurchases::deletePurchase);
    connect(refund, &QAction::triggered, this, &OfferPurchases::enterRefund);
    // A double-click does the same as the Voir action.
    ui::onDoubleClick(grid_, [change] { change->trigger(); });

    const QList<QPushButton*> row = {
        ui::actionButton(this, "sajouteachat", "A&jouter", add,
                         "Cliquer ici pour ajouter un achat"),
        ui::actionButton(this, "svoirachat", "&Voir", change,
                         QString::fromUtf8("Cliquer ici pour Voir / modifier l'achat sélectionné")),
        ui::actionButton(this, "ssupprimeachat", "Supprim&er", remove,
                         QString::fromUtf8("Cliquer ici pour Supprimer l'achat sélectionné"))};
    for (auto* b : row)
        b->setAutoDefault(false); // Enter in the offer window is its OK, not one of these
    auto* buttons = ui::buttonRow(row);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_, 1);
    layout->addLayout(buttons);
    ui::nameControls(this, spokenNames);
}

void OfferPurchases::resetSort() {
    // The default order is by purchase date, ascending.
    sort_ = {OfferPurchaseSort::BoughtOn, false};
}

void OfferPurchases::setStampPrice(double euros) {
    purchaseWindow_->setStampPrice(euros);
}

void OfferPurchases::loadPurchases() {
    // The offer is asked for at each load. Its number and stored flag go into the statement
    // together with the current order.
    const OfferShown offer = offer_();
    (void)store::fillList(
        *list_, offerPurchasesStatement(offer.number, offer.stored, sort_.by, sort_.descending));
}

qint64 OfferPurchases::currentPurchase() const {
    const sql::ResultSet& rows = list_->rows();
    // With no current row the result is 0, which every caller treats as "no purchase".
    return rows.eof() ? 0 : store::fieldInt(rows, "oc_nu");
}

void OfferPurchases::titleClicked(int column) {
    // clickTitle tells whether the order changed, and only then is the list read again.
    if (sort_.clickTitle(purchaseColumns(), column)) loadPurchases();
}

void OfferPurchases::addPurchase() {
    const OfferShown offer = offer_();
    purchaseWindow_->setMode(ui::Mode::CreateForOffer);
    purchaseWindow_->setOfferNumber(offer.number);
    purchaseWindow_->setOfferLabelPreset(offer.labelPreset);
    purchaseWindow_->setPostageRefunded(offer.postage);
    purchaseWindow_->exec();
    // When the window is cancelled, nothing is reloaded or signalled.
    if (!purchaseWindow_->saved()) return;
    emit purchasesChanged();
    loadPurchases();
}

void OfferPurchases::changePurchase() {
    const qint64 purchase = currentPurchase();
    if (purchase == 0) return;
    purchaseWindow_->setMode(ui::Mode::Change);
    purchaseWindow_->setPurchaseNumber(purchase);
    purchaseWindow_->setListQuery(list_);
    purchaseWindow_->exec();
    // A move counts only when the change was saved.
    const bool moved = purchaseWindow_->saved() && purchaseWindow_->movedFrom();
    // A purchase gone, or now another offer's, leaves this grid.
    if (purchaseWindow_->purchaseGone() || moved) loadPurchases();
    // The grid row is patched by the purchase window; the main lists are not.
    if (purchaseWindow_->saved()) emit purchasesChanged();
    if (moved) emit purchaseMoved();
}

void OfferPurchases::deletePurchase() {
    const qint64 purchase = currentPurchase();
    // Values of 0 or below mean there is no current purchase.
    if (purchase <= 0) return;
    if (!services_.prompts.askYesNo("Demande de confirmation",
                                    QString::fromUtf8("Suppression de l'achat sélectionné"),
                                    ui::PromptIcon::Question))
        return;
    // The row leaves the grid before the database delete. If the delete fails, loadPurchases
    // brings it back from the database.
    list_->deleteCurrent();
    if (const auto deleted = purchases::deletePurchase(services_.db, purchase); !deleted) {
        ui::refusedChange(services_.prompts, QString::fromUtf8("L'achat n'a pas pu être supprimé."),
                          deleted.error());
        loadPurchases();
        return;
    }
    emit purchasesChanged();
}

void OfferPurchases::enterRefund() {
    const qint64 purchase = currentPurchase();
    // The same "no current purchase" test as in the other actions: 0 or below ends here.
    if (purchase < 1) return;
    refundWindow_->setPurchaseNumber(purchase);
    refundWindow_->setListQuery(list_);
    refundWindow_->exec();
    // The refund window can find the purchase gone, which means the grid is reloaded. A saved
    // refund changes amounts the owner's lists show.
    if (refundWindow_->purchaseGone()) loadPurchases();
    if (refundWindow_->saved()) emit purchasesChanged();
}

} // namespace offers
