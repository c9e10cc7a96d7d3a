#pragma once
// Lists sorted by a click on a column title. Each column row carries the sort
// its title selects, so what a column shows and how it sorts are one row of
// one table; the statements turn the sort into its keys.

#include "ui/grid.h"

#include <QList>

#include <optional>

namespace ui {

template <class Sort> struct SortedColumn {
    GridColumn shown;
    std::optional<Sort> sort; // none: a click on the title leaves the order as it is
};

template <class Sort> QList<GridColumn> shownColumns(const QList<SortedColumn<Sort>>& columns) {
    QList<GridColumn> shown;
    shown.reserve(columns.size());
    for (const SortedColumn<Sort>& c : columns)
        shown << c.shown;
    return shown;
}

// The order a list is in. A click on the title of the sort in force reverses
// it; another sorting title sorts by its column, ascending.
template <class Sort> struct ListSort {
    Sort by;
    bool descending = false;

    // False, and nothing changed, for a column without a sort.
    bool clickTitle(const QList<SortedColumn<Sort>>& columns, int column) {
        if (column < 0 || column >= columns.size() || !columns[column].sort) return false;
        const Sort clicked = *columns[column].sort;
        descending = clicked == by ? !descending : false;
        by = clicked;
        return true;
    }
};

} // namespace ui
