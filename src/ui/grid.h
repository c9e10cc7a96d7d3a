#pragma once
// The common shape of the application's lists: a table view showing whole
// rows, read-only, with fixed column titles and design widths.

#include <QColor>
#include <QList>
#include <QStringList>

#include <functional>

class QTableView;

namespace ui {

// How a cell turns its field into text.
enum class CellFormat {
    Text,  // the field's text (numbers as digits)
    Date,  // displayDate: d/m/yyyy, empty for the no-date value
    Cents, // an amount in cents through textFromCents
};

// Text colours of the drawn lists.
inline const QColor AmountBlue{0, 0, 255};
inline const QColor NothingReceivedRed{255, 0, 0};

struct GridColumn {
    QString title;
    int width;
    QString field;          // column (or "as" alias) of the result shown
    QColor background = {}; // invalid: the view's own base colour
    CellFormat format = CellFormat::Text;
    QColor foreground = {};     // invalid: the view's text colour
    QColor zeroForeground = {}; // a value of 0 in this colour (a refund not received)
};

// Sets up the view; Tab leaves it, the Menu key and Shift+F10 open its popup
// menu (its actions) under the current row. Gives it a model of empty rows carrying the titles when
// it has none yet (bindGrid installs the real one).
void configureGrid(QTableView* view, const QList<GridColumn>& columns);

// Widths of the first `count` columns, and back; widths of 0 or less are not
// applied, so a damaged record cannot hide a column for good.
QList<int> columnWidths(const QTableView* view, int count);
void setColumnWidths(QTableView* view, const QList<int>& widths);

// Runs `handler` on a double-click anywhere in the list, below the last row
// and on an empty list included, and on Enter in the list.
void onDoubleClick(QTableView* view, std::function<void()> handler);

} // namespace ui
