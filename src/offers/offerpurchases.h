#pragma once
// The page "Achats effectués" of the offer window: the purchases recorded for
// the offer shown, sorted by a clicked column title, and the commands that
// add, change, delete them and enter their refunds through the purchase
// window and the refund entry. While an offer is being created its purchases
// are recorded under the number the window reserved.

#include "offers/statements.h"
#include "ui/services.h"
#include "ui/sortedlist.h"

#include <QWidget>

#include <functional>

class QAction;
class QTableView;

namespace purchases {
class TFachat;
class Tfsaisieremb;
} // namespace purchases
namespace store {
class Query;
}

namespace offers {

// What the purchase commands take from the offer window when they run.
struct OfferShown {
    qint64 number = 0;    // the offer's number, or the reserved one while it is created
    bool stored = false;  // false while the offer is being created
    QString labelPreset;  // shown as the offer in the purchase window; empty: looked up
    bool postage = false; // the window's "Remboursement frais de port" box
};

class OfferPurchases : public QWidget {
    Q_OBJECT
public:
    OfferPurchases(const ui::Services& services, std::function<OfferShown()> offer,
                   QWidget* parent = nullptr);

    // At each opening of the window: date of purchase, ascending.
    void resetSort();
    // The grid filled again for the offer the window shows now.
    void loadPurchases();

    void setStampPrice(double euros);

    store::Query& list() const { return *list_; }
    QTableView* grid() const { return grid_; }
    purchases::TFachat* purchaseWindow() const { return purchaseWindow_; }
    purchases::Tfsaisieremb* refundWindow() const { return refundWindow_; }
    OfferPurchaseSort sort() const { return sort_.by; }
    bool descending() const { return sort_.descending; }
    // oc_nu of the grid's current row; 0 when there is none.
    qint64 currentPurchase() const;

signals:
    // A purchase of the offer was added, deleted, changed or refunded: the
    // offers and purchases lists should show it.
    void purchasesChanged();
    // A purchase was given another offer: that offer's count changed too.
    void purchaseMoved();

private:
    void addPurchase();
    void changePurchase();
    void deletePurchase();
    void enterRefund();
    void titleClicked(int column);

    const ui::Services& services_;
    std::function<OfferShown()> offer_;
    store::Query* list_;
    QTableView* grid_;
    purchases::TFachat* purchaseWindow_;
    purchases::Tfsaisieremb* refundWindow_;
    ui::ListSort<OfferPurchaseSort> sort_{OfferPurchaseSort::BoughtOn};
};

} // namespace offers
