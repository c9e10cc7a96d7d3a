#pragma once
// The page "Gestion des Achats / Remboursement": the purchases with their
// account and offer, restricted by the criteria above the list and sorted by
// a clicked column title; purchases added, changed and deleted through the
// purchase window, refunds entered through the refund entry.

#include "purchases/statements.h"
#include "ui/services.h"
#include "ui/sortedlist.h"

#include <QDate>
#include <QList>
#include <QWidget>

class QAction;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QTableView;

namespace store {
class Query;
}
namespace ui {
class AmountEdit;
class CheckedDateEdit;
} // namespace ui

namespace purchases {

class TFachat;
class Tfsaisieremb;

class PurchasesPage : public QWidget {
    Q_OBJECT
public:
    explicit PurchasesPage(const ui::Services& services, QWidget* parent = nullptr);

    // The criteria as each run starts: both dates ignored, the current year shown.
    void resetCriteria(const QDate& first, const QDate& last);
    // The list as the start-up pass fills it: sort and stored condition as they stand.
    void fillPurchaseList() { reloadPurchaseList(); }
    // The working stamp price of the settings, in euros.
    void setStampPrice(double euros);

    store::Query& list() const { return *list_; }
    QTableView* grid() const { return grid_; }
    TFachat* purchaseWindow() const { return purchaseWindow_; }
    Tfsaisieremb* refundWindow() const { return refundWindow_; }
    // oc_nu of the list's current row; 0 when there is none.
    qint64 currentPurchase() const;
    // The criteria boxes as they stand now.
    PurchaseCriteria criteria() const;
    // Why the amount bounds cannot be applied; empty when they can.
    QString criteriaRefusal() const;
    // The condition every reload uses, and the sort.
    QString storedCondition() const { return condition_; }
    PurchaseSort sort() const { return sort_.by; }
    bool descending() const { return sort_.descending; }

    static constexpr int ColumnCount = 8;
    QList<int> columnWidths() const;
    void setColumnWidths(const QList<int>& widths);

public slots:
    // The condition built from the criteria boxes, stored, and the list
    // reloaded; an amount bound that is no amount is refused with a message.
    void applyPurchaseCriteria();
    // The list statement run again with the stored condition and sort.
    void reloadPurchaseList();
    // Deletes one purchase (its offer recounted) and reloads the list; a
    // refused delete is shown. False then.
    bool deletePurchase(qint64 purchase);

signals:
    // The purchase counts of offers changed (a purchase added, deleted or
    // given another offer): the offers list should show them.
    void offersChanged();

private:
    // The list's commands that also have a button below it.
    struct ListCommands {
        QAction* add;
        QAction* change;
        QAction* remove;
    };
    // The constructor's steps, in the order the controls are made.
    QGroupBox* buildCriteria();
    void buildGrid();
    ListCommands buildListMenu();

    void addPurchase();
    void changePurchase();
    void removeCurrentPurchase();
    void enterRefund();
    void openAccountDocument(int which);
    void titleClicked(int column);

    const ui::Services& services_;
    store::Query* list_;
    QTableView* grid_;
    TFachat* purchaseWindow_;
    Tfsaisieremb* refundWindow_;

    QString condition_;
    ui::ListSort<PurchaseSort> sort_{PurchaseSort::BoughtOn};

    QLineEdit* type_;
    QLineEdit* brand_;
    QLineEdit* product_;
    QLineEdit* handler_;
    QLineEdit* account_;
    ui::AmountEdit* minimum_;
    ui::AmountEdit* maximum_;
    ui::CheckedDateEdit* fromDate_;
    ui::CheckedDateEdit* toDate_;
    QCheckBox* ignoreFrom_;
    QCheckBox* ignoreTo_;
};

} // namespace purchases
