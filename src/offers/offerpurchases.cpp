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

} // namespace

OfferPurchases::OfferPurchases(const ui::Services& services, std::function<OfferShown()> offer,
                               QWidget* parent)
    : QWidget(parent), services_(services), offer_(std::move(offer)),
      xQueryoffcpt2_(new store::Query("xQueryoffcpt2", services.db, this)) {
    ui::mainPage(this, "tabachatsoffre");
    purchaseWindow_ = new purchases::TFachat(services, this);
    refundWindow_ = new purchases::Tfsaisieremb(services, this);

    using ui::CellFormat;
    grid_ = new QTableView(this);
    grid_->setObjectName("dbGridachat");
    ui::bindGrid(
        grid_, *xQueryoffcpt2_,
        {{"D. Achat", 74, "oc_datea", QColor(0xFFFBF0), CellFormat::Date},
         {"Compte", 150, "co_intit", QColor(0xA6CAF0)},
         {QString::fromUtf8("Mt Payé"), 64, "oc_mtp", QColor(0xC0DCC0), CellFormat::Cents,
          ui::AmountBlue},
         {"Mt Remb P.", 70, "oc_mtrb", QColor(0xCDF3D7), CellFormat::Cents, ui::AmountBlue},
         {"Mt Remb", 64, "oc_mtremb", QColor(0xEBDA98), CellFormat::Cents, ui::AmountBlue,
          ui::NothingReceivedRed},
         {"D. Remb", 74, "oc_dater", QColor(0xF4D293), CellFormat::Date}});
    QHeaderView* titles = grid_->horizontalHeader();
    titles->setSectionsClickable(true);
    connect(titles, &QHeaderView::sectionClicked, this, &OfferPurchases::dbGridachatTitleClick);

    auto* add = ui::action(grid_, "acajouteachatoffre", "Ajouter un achat");
    auto* change = ui::action(grid_, "acmodifvisuachat", "Voir Modifier un achat");
    auto* remove =
        ui::deleteAction(grid_, "acsupprimeachatoffre", QString::fromUtf8("Supprimer l'achat "));
    auto* refund = ui::action(grid_, "acsaisierembachatoffre", "Saisir le remboursement");
    grid_->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(add, &QAction::triggered, this, &OfferPurchases::acajouteachatoffreExecute);
    connect(change, &QAction::triggered, this, &OfferPurchases::acmodifvisuachatExecute);
    connect(remove, &QAction::triggered, this, &OfferPurchases::acsupprimeachatoffreExecute);
    connect(refund, &QAction::triggered, this, &OfferPurchases::acsaisierembachatoffreExecute);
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
    sortIndex_ = FirstOfferPurchaseSort;
    descending_ = false;
}

void OfferPurchases::setStampPrice(double euros) {
    purchaseWindow_->setStampPrice(euros);
}

void OfferPurchases::loadPurchases() {
    const OfferShown offer = offer_();
    store::fillList(*xQueryoffcpt2_,
                    offerPurchasesStatement(offer.number, offer.stored, sortIndex_, descending_));
}

qint64 OfferPurchases::currentPurchase() const {
    const sql::ResultSet& rows = xQueryoffcpt2_->rows();
    return rows.eof() ? 0 : store::fieldInt(rows, "oc_nu");
}

void OfferPurchases::dbGridachatTitleClick(int column) {
    const auto* model = qobject_cast<const ui::QueryModel*>(grid_->model());
    if (!model || column < 0 || column >= model->columns().size()) return;
    const int index = offerPurchaseSortIndexOf(model->columns()[column].field);
    if (index == 0) return;
    descending_ = index == sortIndex_ ? !descending_ : false;
    sortIndex_ = index;
    loadPurchases();
}

void OfferPurchases::acajouteachatoffreExecute() {
    const OfferShown offer = offer_();
    purchaseWindow_->setMode(ui::Mode::CreateForOffer);
    purchaseWindow_->setOfferNumber(offer.number);
    purchaseWindow_->setOfferLabelPreset(offer.labelPreset);
    purchaseWindow_->setPostageRefunded(offer.postage);
    purchaseWindow_->exec();
    if (!purchaseWindow_->saved()) return;
    emit purchasesChanged();
    loadPurchases();
}

void OfferPurchases::acmodifvisuachatExecute() {
    const qint64 purchase = currentPurchase();
    if (purchase == 0) return;
    purchaseWindow_->setMode(ui::Mode::Change);
    purchaseWindow_->setPurchaseNumber(purchase);
    purchaseWindow_->setListQuery(xQueryoffcpt2_);
    purchaseWindow_->exec();
    const bool moved = purchaseWindow_->saved() && purchaseWindow_->movedFrom();
    // A purchase gone, or now another offer's, leaves this grid.
    if (purchaseWindow_->purchaseGone() || moved) loadPurchases();
    // The grid row is patched by the purchase window; the main lists are not.
    if (purchaseWindow_->saved()) emit purchasesChanged();
    if (moved) emit purchaseMoved();
}

void OfferPurchases::acsupprimeachatoffreExecute() {
    const qint64 purchase = currentPurchase();
    if (purchase <= 0) return;
    if (!services_.prompts.askYesNo("Demande de confirmation",
                                    QString::fromUtf8("Suppression de l'achat sélectionné"),
                                    ui::PromptIcon::Question))
        return;
    xQueryoffcpt2_->deleteCurrent();
    if (!purchases::deletePurchase(services_.db, purchase)) {
        ui::refusedChange(services_.prompts, QString::fromUtf8("L'achat n'a pas pu être supprimé."),
                          services_.db.lastError());
        loadPurchases();
        return;
    }
    emit purchasesChanged();
}

void OfferPurchases::acsaisierembachatoffreExecute() {
    const qint64 purchase = currentPurchase();
    if (purchase < 1) return;
    refundWindow_->setPurchaseNumber(purchase);
    refundWindow_->setListQuery(xQueryoffcpt2_);
    refundWindow_->exec();
    if (refundWindow_->purchaseGone()) loadPurchases();
    if (refundWindow_->saved()) emit purchasesChanged();
}

} // namespace offers
