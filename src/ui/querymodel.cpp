/*
 * Shows a store::Query's rows in a QTableView. QueryModel maps each grid column to a result column
 * through fieldIndexes_, refreshed whenever the columns or the query's rows are reset, and keeps
 * rows_, the row count the views were told, apart from the query's own count, so data() guards
 * against rows the views have not yet heard are gone. GridDelegate paints the cells with the
 * model's colours. bindGrid replaces the view's placeholder model, installs the delegate and wires
 * the current row both ways; the removing_ flag keeps the view's own current-row move during a
 * removal from reaching the query.
 */
#include "ui/querymodel.h"

#include "store/database.h"
#include "store/dates.h"
#include "store/money.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QTableView>

namespace ui {

QueryModel::QueryModel(store::Query& query, QList<GridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), query_(query), columns_(std::move(columns)) {
    findFields();
    rows_ = static_cast<int>(query_.rows().rowCount());
    // Each query signal has its own path: a reset reloads everything, a changed row is repainted,
    // and a removed row is removed from the views.
    connect(&query_, &store::Query::reset, this, &QueryModel::queryReset);
    connect(&query_, &store::Query::rowChanged, this,
            [this](int row) { emit dataChanged(index(row, 0), index(row, columnCount() - 1)); });
    connect(&query_, &store::Query::rowRemoved, this, &QueryModel::queryRowRemoved);
}

void QueryModel::setColumns(QList<GridColumn> columns) {
    // The reset brackets the change so the views drop their indexes before the columns move; the
    // row count stays as it was.
    beginResetModel();
    columns_ = std::move(columns);
    findFields();
    endResetModel();
}

// Entries line up with columns_ by position, so data() finds a column's field by that column's
// index.
void QueryModel::findFields() {
    fieldIndexes_.clear();
    const store::Rows& rs = query_.rows();
    for (const GridColumn& c : columns_)
        fieldIndexes_.append(rs.columnIndex(c.field.toStdString()));
}

void QueryModel::queryReset() {
    // The query's rows are already the new ones; nothing is painted between
    // their change and this reset.
    beginResetModel();
    findFields();
    rows_ = static_cast<int>(query_.rows().rowCount());
    endResetModel();
}

void QueryModel::queryRowRemoved(int row) {
    // A row outside what the views were told is ignored; with rows_ at 5, row 5 or -1 changes
    // nothing.
    if (row < 0 || row >= rows_) return;
    // removing_ stays true across begin and end, the span in which the view moves its current row,
    // so bindGrid's handler does not copy that move into the query.
    removing_ = true;
    beginRemoveRows({}, row, row);
    --rows_;
    endRemoveRows();
    removing_ = false;
}

int QueryModel::rowCount(const QModelIndex& parent) const {
    // A flat table: no index has children.
    return parent.isValid() ? 0 : rows_;
}

int QueryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant QueryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() >= columns_.size()) return {};
    const GridColumn& column = columns_[index.column()];
    if (role == Qt::BackgroundRole) {
        // A row colour wins over the column's only when rowBackground_ is set, the row still
        // exists in the query and the colour it gives is valid; otherwise the column's own colour,
        // if any, is used.
        if (rowBackground_ && index.row() < static_cast<int>(query_.rows().rowCount()))
            if (const QColor c = rowBackground_(query_.rows(), index.row()); c.isValid()) return c;
        return column.background.isValid() ? QVariant(column.background) : QVariant();
    }
    // Only text and text colour read the value; every other role is empty.
    if (role != Qt::DisplayRole && role != Qt::ForegroundRole) return {};

    const store::Rows& rs = query_.rows();
    // value() gives -1 past the end of fieldIndexes_, so a column without an entry shows as an
    // empty cell.
    const int field = fieldIndexes_.value(index.column(), -1);
    // A row the views have not been told is gone yet, or a missing field:
    // an empty cell, as when a value cannot be read.
    if (field < 0 || index.row() >= static_cast<int>(rs.rowCount()))
        return role == Qt::DisplayRole ? QString() : QVariant();
    try {
        const store::Value v = rs.value(static_cast<size_t>(index.row()), field);
        if (role == Qt::ForegroundRole) {
            // With zeroForeground red and foreground blue, a value of 0 is drawn red and 1250
            // blue; a value toInteger cannot read ends in the catch below, giving no colour.
            if (column.zeroForeground.isValid() && v.toInteger() == 0) return column.zeroForeground;
            return column.foreground.isValid() ? QVariant(column.foreground) : QVariant();
        }
        switch (column.format) {
        case CellFormat::Date:
            return store::displayDate(v.toDate());
        case CellFormat::Cents:
            return store::textFromCents(v.toInteger());
        case CellFormat::Text:
            break;
        }
        // An empty value shows as an empty text rather than whatever toText would make of it.
        return v.isEmpty() ? QString() : v.toText();
    } catch (const std::exception&) {
        // Any exception while reading or converting the value leaves the cell empty instead of
        // breaking the paint.
        return role == Qt::DisplayRole ? QString() : QVariant();
    }
}

QVariant QueryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only the horizontal titles come from the columns; vertical headers and other roles fall back
    // to the base class.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < columns_.size())
        return columns_[section].title;
    return QAbstractTableModel::headerData(section, orientation, role);
}

// ---------------------------------------------------------------------------

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    // The colour group follows whether the view is in the active window, so selection colours dim
    // when the window loses focus.
    const QPalette::ColorGroup group =
        option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
    const bool selected = option.state & QStyle::State_Selected;
    QColor background = option.palette.color(group, QPalette::Base);
    QColor text = option.palette.color(group, QPalette::Text);
    // A selected cell ignores the model's colours, so a coloured row still shows as selected.
    if (selected) {
        background = option.palette.color(group, QPalette::Highlight);
        text = option.palette.color(group, QPalette::HighlightedText);
    } else {
        if (QVariant b = index.data(Qt::BackgroundRole); b.canConvert<QColor>())
            background = b.value<QColor>();
        if (QVariant f = index.data(Qt::ForegroundRole); f.canConvert<QColor>())
            text = f.value<QColor>();
    }
    // Saving and restoring the painter keeps the clip, font and pen from leaking into the cells
    // painted after this one.
    painter->save();
    painter->fillRect(option.rect, background);
    // The clip keeps long text inside the cell; the text is drawn on one line from the top-left
    // corner, with no margin.
    painter->setClipRect(option.rect);
    painter->setFont(option.font);
    painter->setPen(text);
    painter->drawText(option.rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      index.data().toString());
    painter->restore();
}

// ---------------------------------------------------------------------------

namespace {

void selectRow(QTableView* view, int row) {
    QAbstractItemModel* model = view->model();
    // A row outside the model, such as -1 for no current row or any row of an empty list, selects
    // nothing.
    if (row < 0 || row >= model->rowCount()) return;
    QModelIndex index = model->index(row, 0);
    // ClearAndSelect with Rows replaces the selection with the whole row, and scrollTo brings it
    // into view.
    view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                       QItemSelectionModel::Rows);
    view->scrollTo(index);
}

} // namespace

QueryModel* bindGrid(QTableView* view, store::Query& query, const QList<GridColumn>& columns) {
    // The placeholder and the old selection model are taken before setModel replaces them: the
    // placeholder goes only when the view is its parent, and deleteLater lets it outlive signals
    // still being delivered.
    QAbstractItemModel* placeholder = view->model();
    QItemSelectionModel* oldSelection = view->selectionModel();
    auto* model = new QueryModel(query, columns, view);
    view->setModel(model);
    delete oldSelection; // setModel leaves it to its owner
    if (placeholder && placeholder->parent() == view) placeholder->deleteLater();
    view->setItemDelegate(new GridDelegate(view));
    // configureGrid runs after the real model is set, so it finds a model and adds no placeholder.
    configureGrid(view, columns);

    // While a row is removed the view moves its own current row; the
    // query's (the next row, as the result set keeps it) wins.
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, model,
                     [&query, model](const QModelIndex& current) {
                         // The view's own current-row move during a removal is ignored; an invalid
                         // index, as after a reset, leaves the query's current row alone.
                         if (!model->removingRow() && current.isValid())
                             query.setCurrentRow(current.row());
                     });
    // A removal or a reset clears or moves the view's selection, so the query's current row is
    // selected again afterwards.
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, view,
                     [view, &query] { selectRow(view, query.currentRow()); });
    QObject::connect(model, &QAbstractItemModel::modelReset, view,
                     [view, &query] { selectRow(view, query.currentRow()); });
    // Moves made through the query itself are shown in the view.
    QObject::connect(&query, &store::Query::currentChanged, view,
                     [view](int row) { selectRow(view, row); });
    // The view starts with the query's current row selected.
    selectRow(view, query.currentRow());
    return model;
}

} // namespace ui
