#pragma once
// The common shape of the application's lists: a table view showing whole
// rows, read-only, with fixed column titles and design widths.

#include <QList>
#include <QStringList>

class QTableView;

namespace ui {

struct GridColumn {
    QString title;
    int width;
};

// Sets up the view; gives it a model of empty rows carrying the titles when it
// has none yet (the data layer installs its own model later).
void configureGrid(QTableView* view, const QList<GridColumn>& columns);

// Widths of the first `count` columns, and back; widths of 0 or less are not
// applied, so a damaged record cannot hide a column for good.
QList<int> columnWidths(const QTableView* view, int count);
void setColumnWidths(QTableView* view, const QList<int>& widths);

} // namespace ui
