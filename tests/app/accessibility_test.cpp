// Every window and page read as a screen reader reads it, through Qt's
// accessibility interface: each control a person can reach has a name, the
// names of what is shown together differ, and the lists are named.

#include "purchases/purchasespage.h"
#include "purchases/tfachat.h"
#include "support/appfixture.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QStackedWidget>
#include <QTabBar>

#include <map>

namespace {

// Roles of the controls a person moves to and acts on.
bool isControl(QAccessible::Role role) {
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::ComboBox:
    case QAccessible::Table:
    case QAccessible::List:
    case QAccessible::Tree:
    case QAccessible::Slider:
    case QAccessible::PageTab:
    case QAccessible::Link:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
        return true;
    default:
        return false;
    }
}

struct Control {
    QString name;
    QString value; // what a drop-down shows, which must not stand for its name
    QString where; // object names from the window down, for the failure message
    QAccessible::Role role;
    const QObject* scope; // the window, or the page of a tab control shown alone
};

QString pathOf(const QObject* o, const QObject* top) {
    QStringList parts;
    for (; o && o != top; o = o->parent())
        if (!o->objectName().isEmpty() && !o->objectName().startsWith("qt_"))
            parts.prepend(o->objectName());
    return parts.join('/');
}

// Qt's own inner pieces (a spin box's line edit, a tab bar's scroll arrows)
// are read through the control that holds them.
bool isInnerPiece(const QObject* o) {
    return qobject_cast<const QAbstractSpinBox*>(o->parent()) ||
           qobject_cast<const QTabBar*>(o->parent());
}

// A drop-down's own name is its current value: readers say the label linked to it.
QString spokenName(QAccessibleInterface* iface) {
    if (iface->role() == QAccessible::ComboBox) {
        const auto labels = iface->relations(QAccessible::Label);
        return labels.isEmpty() ? QString()
                                : labels.first().first->text(QAccessible::Name).trimmed();
    }
    return iface->text(QAccessible::Name).trimmed();
}

// Names compared as they sound: case and accents aside.
QString sound(const QString& name) {
    QString out;
    for (QChar c : name.normalized(QString::NormalizationForm_D))
        if (c.category() != QChar::Mark_NonSpacing) out += c.toLower();
    return out.simplified();
}

void walk(QAccessibleInterface* iface, const QObject* window, const QObject* scope,
          std::vector<Control>& out) {
    if (!iface) return;
    const QObject* object = iface->object();
    if (auto* w = qobject_cast<const QWidget*>(object)) {
        if (w != window && w->isWindow()) return; // its own window, walked on its own
        if (isInnerPiece(w)) return;
        if (qobject_cast<const QStackedWidget*>(w->parentWidget())) scope = w;
        // A screen reader sees the page shown; each page is read as if it were.
        if (auto* pages = qobject_cast<const QStackedWidget*>(w)) {
            for (int i = 0; i < pages->count(); ++i)
                walk(QAccessible::queryAccessibleInterface(pages->widget(i)), window, scope, out);
            return;
        }
    }
    const QAccessible::Role role = iface->role();
    if (isControl(role))
        out.push_back({spokenName(iface),
                       role == QAccessible::ComboBox ? iface->text(QAccessible::Value) : QString(),
                       object ? pathOf(object, window) : pathOf(scope, window), role, scope});
    // A list's cells and a drop-down's items are its rows, not controls.
    if (role == QAccessible::Table || role == QAccessible::List || role == QAccessible::ComboBox)
        return;
    for (int i = 0; i < iface->childCount(); ++i)
        walk(iface->child(i), window, scope, out);
}

// Whether `inner` is shown with `outer`: the same page, or a page inside it.
bool shownWith(const QObject* inner, const QObject* outer) {
    for (const QObject* o = inner; o; o = o->parent())
        if (o == outer) return true;
    return false;
}

// What is wrong with one window, one line per fault.
QStringList faultsOf(QWidget* window) {
    std::vector<Control> controls;
    walk(QAccessible::queryAccessibleInterface(window), window, window, controls);
    QStringList faults;
    for (const Control& c : controls) {
        if (c.name.isEmpty())
            faults << (c.role == QAccessible::Table ? "unlabelled list " : "no name: ") + c.where;
        else if (c.name.size() < 2)
            faults << QString("named by a sign \"%1\": %2").arg(c.name, c.where);
        else if (!c.value.isEmpty() && c.name == c.value)
            faults << QString("named after its value \"%1\": %2").arg(c.name, c.where);
    }
    for (size_t i = 0; i < controls.size(); ++i)
        for (size_t j = i + 1; j < controls.size(); ++j) {
            const Control& a = controls[i];
            const Control& b = controls[j];
            if (a.name.isEmpty() || sound(a.name) != sound(b.name)) continue;
            if (shownWith(a.scope, b.scope) || shownWith(b.scope, a.scope))
                faults << QString("\"%1\" names both %2 and %3").arg(a.name, a.where, b.where);
        }
    return faults;
}

class Accessibility : public testsupport::AppFixture {};

// Names a window gives to controls it does not hold (a renamed control).
QStringList strayNames;
void keepStrayNames(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && QByteArray(context.category) == "palvoritenda.ui")
        strayNames << message;
}

TEST_F(Accessibility, EveryWindowNamesEachControlOnceAndItsLists) {
    QtMessageHandler previous = qInstallMessageHandler(keepStrayNames);
    start();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(strayNames.isEmpty()) << strayNames.join('\n').toStdString();
    QAccessible::setActive(true);
    std::vector<QWidget*> windows{principal()};
    for (QDialog* d : principal()->findChildren<QDialog*>())
        windows.push_back(d);
    ASSERT_GE(windows.size(), 10u);
    for (QWidget* w : windows) {
        const QStringList faults = faultsOf(w);
        EXPECT_TRUE(faults.isEmpty())
            << w->objectName().toStdString() << ":\n  " << faults.join("\n  ").toStdString();
    }
}

// A screen reader ticks a box through its action, not a click: what the box
// shows must follow all the same.
TEST_F(Accessibility, TickingThroughTheReaderShowsWhatAClickShows) {
    start();
    QAccessible::setActive(true);
    purchases::TFachat* w = principal()->purchasesPage()->purchaseWindow();
    w->setMode(ui::Mode::Create);
    testsupport::onModal("TFachat", [](QDialog* d) {
        auto* box = d->findChild<QCheckBox*>("Chdateremb");
        auto* group = d->findChild<QGroupBox*>("grremb");
        QAccessibleActionInterface* actions =
            QAccessible::queryAccessibleInterface(box)->actionInterface();
        ASSERT_TRUE(actions);
        // A check box offers the toggle action (what Orca's "activate" calls).
        const QString toggle = QAccessibleActionInterface::toggleAction();
        ASSERT_TRUE(actions->actionNames().contains(toggle));
        actions->doAction(toggle);
        EXPECT_TRUE(box->isChecked());
        EXPECT_TRUE(group->isVisible());
        actions->doAction(toggle);
        EXPECT_FALSE(box->isChecked());
        EXPECT_FALSE(group->isVisible());
        d->done(QDialog::Rejected);
    });
    w->exec();
}

} // namespace
