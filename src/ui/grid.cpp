#include "ui/grid.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QStandardItemModel>
#include <QTableView>

namespace ui {

namespace {

// The list's popup menu from the keyboard: the Menu key or Shift+F10, under
// the current row rather than wherever the mouse happens to be.
class MenuKeys : public QObject {
public:
    explicit MenuKeys(QTableView* view) : QObject(view), view_(view) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ContextMenu &&
            static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
            // Some window systems turn the Menu key into this event and then
            // deliver the key itself: one menu, not two.
            menuKeyPending_ = true;
            showMenu();
            return true;
        }
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const bool menuKey = key->key() == Qt::Key_Menu;
        if (menuKey && menuKeyPending_) {
            menuKeyPending_ = false;
            return true;
        }
        if (menuKey || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
            showMenu();
            return true;
        }
        return false;
    }

private:
    void showMenu() {
        if (view_->contextMenuPolicy() != Qt::ActionsContextMenu || view_->actions().isEmpty())
            return;
        const QRect row = view_->visualRect(view_->currentIndex());
        const QPoint at = row.isValid() ? row.bottomLeft() : QPoint(0, 0);
        QMenu::exec(view_->actions(), view_->viewport()->mapToGlobal(at), nullptr, view_);
    }

    QTableView* view_;
    bool menuKeyPending_ = false;
};

} // namespace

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
    // Tab leaves the list for the next control instead of walking its cells.
    view->setTabKeyNavigation(false);
    // Set up once: bindGrid configures a view again when it installs its model.
    if (!view->property("palvoritendaMenuKeys").toBool()) {
        view->setProperty("palvoritendaMenuKeys", true);
        view->installEventFilter(new MenuKeys(view));
    }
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

// Enter on a row does what a double-click does.
class EnterFilter : public QObject {
public:
    EnterFilter(QObject* parent, std::function<void()> handler)
        : QObject(parent), handler_(std::move(handler)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                !(key->modifiers() & ~Qt::KeypadModifier)) {
                handler_();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> handler_;
};

} // namespace

void onDoubleClick(QTableView* view, std::function<void()> handler) {
    // The viewport sees the clicks between and below the rows too.
    view->viewport()->installEventFilter(new DoubleClickFilter(view, handler));
    view->installEventFilter(new EnterFilter(view, std::move(handler)));
}

} // namespace ui
