#pragma once
// The page "Gestions des Offres": the offers list.

#include "ui/services.h"

#include <QList>
#include <QWidget>

class QLabel;
class QTableView;

namespace store {
class Query;
}

namespace offers {

class OffersPage : public QWidget {
    Q_OBJECT
public:
    explicit OffersPage(const ui::Services& services, QWidget* parent = nullptr);

    // The list as the start-up pass fills it.
    void fillOfferList();
    store::Query& list() const { return *xQueryoffre_; }
    QTableView* grid() const { return grid_; }

    static constexpr int ColumnCount = 8;
    QList<int> columnWidths() const;
    void setColumnWidths(const QList<int>& widths);

private:
    const ui::Services& services_;
    store::Query* xQueryoffre_;
    QTableView* grid_;
    QLabel* counter_;
};

} // namespace offers
