#pragma once
// A list on screen over a query component: the query's detached rows shown
// through the grid's columns, each cell drawn at its top-left corner over the
// column's colour, and the view's current row kept in step with the query's.

#include "ui/grid.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

#include <functional>

class QTableView;

namespace store {
class Query;
class Rows;
} // namespace store

namespace ui {

class QueryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    QueryModel(store::Query& query, QList<GridColumn> columns, QObject* parent = nullptr);

    store::Query& query() const { return query_; }
    const QList<GridColumn>& columns() const { return columns_; }
    // New columns (a picker showing another kind of rows).
    void setColumns(QList<GridColumn> columns);
    // True while the views are told of a removed row.
    bool removingRow() const { return removing_; }
    // A background for a whole row, over the columns' own (none when the
    // colour it gives is invalid).
    void setRowBackground(std::function<QColor(const store::Rows& rows, int row)> colour) {
        rowBackground_ = std::move(colour);
    }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    // Display: the cell's text; Background and Foreground: the column's
    // colours (none when the column has none).
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    void queryReset();
    void queryRowRemoved(int row);
    void findFields();

    store::Query& query_;
    QList<GridColumn> columns_;
    std::function<QColor(const store::Rows&, int)> rowBackground_;
    QList<int> fieldIndexes_; // result column of each grid column, -1 when absent
    int rows_ = 0;            // what the views were told
    bool removing_ = false;
};

// Paints the cell's text at its top-left corner, with no inner margin and
// clipped to the cell, over the column's colour or the selection colours.
class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

// Shows `query` in `view` through `columns` (titles and widths as
// configureGrid sets them) and keeps the current rows of both in step: a
// click in the view moves the query's current row, and a refill, a patch or a
// removed row shows at once with the query's current row selected.
QueryModel* bindGrid(QTableView* view, store::Query& query, const QList<GridColumn>& columns);

} // namespace ui
