#include "ui/grid.h"

#include <QEvent>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>

namespace ui {

void configureGrid(QTableView* view, const QList<GridColumn>& columns) {
    if (!view->model()) {
        auto* model = new QStandardItemModel(0, int(columns.size()), view);
        for (int i = 0; i < columns.size(); ++i)
            model->setHorizontalHeaderItem(i, new QStandardItem(columns[i].title));
        view->setModel(model);
    }
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 4);
    view->horizontalHeader()->setHighlightSections(false);
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int i = 0; i < columns.size(); ++i)
        view->setColumnWidth(i, columns[i].width);
}

QList<int> columnWidths(const QTableView* view, int count) {
    QList<int> widths;
    for (int i = 0; i < count; ++i)
        widths.append(view->columnWidth(i));
    return widths;
}

void setColumnWidths(QTableView* view, const QList<int>& widths) {
    for (int i = 0; i < widths.size(); ++i)
        if (widths[i] > 0) view->setColumnWidth(i, widths[i]);
}

namespace {

class DoubleClickFilter : public QObject {
public:
    DoubleClickFilter(QObject* parent, std::function<void()> handler)
        : QObject(parent), handler_(std::move(handler)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonDblClick) handler_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> handler_;
};

} // namespace

void onDoubleClick(QTableView* view, std::function<void()> handler) {
    // The viewport sees the clicks between and below the rows too.
    view->viewport()->installEventFilter(new DoubleClickFilter(view, std::move(handler)));
}

} // namespace ui
