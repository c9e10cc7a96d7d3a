#pragma once
// The page "Gestion des Achats / Remboursement": the purchases list with its
// account and offer, and the purchase-date criteria.

#include "ui/services.h"

#include <QDate>
#include <QList>
#include <QWidget>

class QCheckBox;
class QTableView;

namespace store {
class Query;
}
namespace ui {
class CheckedDateEdit;
}

namespace purchases {

class PurchasesPage : public QWidget {
    Q_OBJECT
public:
    explicit PurchasesPage(const ui::Services& services, QWidget* parent = nullptr);

    // The criteria as each run starts: both dates ignored, the current year shown.
    void resetCriteria(const QDate& first, const QDate& last);
    // The list as the start-up pass fills it.
    void fillPurchaseList();
    store::Query& list() const { return *xQueryoffcpt_; }
    QTableView* grid() const { return grid_; }

    static constexpr int ColumnCount = 8;
    QList<int> columnWidths() const;
    void setColumnWidths(const QList<int>& widths);

private:
    const ui::Services& services_;
    store::Query* xQueryoffcpt_;
    QTableView* grid_;
    ui::CheckedDateEdit* fromDate_;
    ui::CheckedDateEdit* toDate_;
    QCheckBox* ignoreFrom_;
    QCheckBox* ignoreTo_;
};

} // namespace purchases
