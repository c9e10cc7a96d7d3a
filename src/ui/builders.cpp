/*
 * Creates Qt controls and windows under the parent passed in, so Qt deletes them with that parent,
 * and gives each its object name. Windows and pages also get the gradient filter. Buttons, actions
 * and line edits get their captions, hints and limits. ignorableDate and radioPair return group
 * boxes that are already laid out, together with pointers to the controls inside them so callers
 * can read them.
 */
#include "ui/builders.h"

#include "ui/checkeddateedit.h"
#include "ui/gradient.h"
#include "ui/spoken.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ui {

void modalWindow(QDialog* dialog, const char* name, const QString& caption) {
    dialog->setObjectName(name);
    dialog->setWindowTitle(caption);
    dialog->setModal(true);
    paintGradientBehind(dialog);
}

void panelAboveButtons(QDialog* dialog, QWidget* panel, const QList<QPushButton*>& buttons,
                       int spacing) {
    // The layout is installed on the dialog itself, and the panel's stretch factor of 1 gives it
    // all the height the button row does not need.
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(panel, 1);
    auto* row = new QHBoxLayout;
    // The stretches on both sides centre the buttons, and spacing goes only between them, so three
    // buttons at 40 have two 40-pixel gaps.
    row->addStretch();
    for (int i = 0; i < buttons.size(); ++i) {
        if (i > 0) row->addSpacing(spacing);
        row->addWidget(buttons[i]);
    }
    row->addStretch();
    layout->addLayout(row);
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption,
                    const QString& hint) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // An empty hint leaves the button with no tooltip instead of an empty one.
    if (!hint.isEmpty()) b->setToolTip(hint);
    return b;
}

QPushButton* actionButton(QWidget* parent, const char* name, const QString& caption,
                          QAction* action, const QString& hint) {
    auto* b = button(parent, name, caption, hint);
    // A click triggers the action, so the button runs whatever is connected to the action's
    // triggered signal.
    QObject::connect(b, &QPushButton::clicked, action, &QAction::trigger);
    return b;
}

// The row is created without a parent and belongs to whichever layout the caller adds it to.
QHBoxLayout* buttonRow(const QList<QPushButton*>& buttons, bool stretch) {
    auto* row = new QHBoxLayout;
    for (auto* b : buttons)
        row->addWidget(b);
    if (stretch) row->addStretch();
    return row;
}

QLineEdit* lineEdit(QWidget* parent, const char* name, int maxLength) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMaxLength(maxLength);
    return e;
}

void mainPage(QWidget* page, const char* name) {
    page->setObjectName(name);
    paintGradientBehind(page);
}

QAction* action(QWidget* owner, const char* name, const QString& caption) {
    auto* a = new QAction(caption, owner);
    a->setObjectName(name);
    // Each call appends to the owner's actions, so commands appear in the order they were created.
    owner->addAction(a);
    return a;
}

QAction* deleteAction(QWidget* owner, const char* name, const QString& caption) {
    QAction* a = action(owner, name, caption);
    a->setShortcut(QKeySequence::Delete);
    // With a widget shortcut, Delete fires only while the owner itself has focus, not from other
    // controls of the window.
    a->setShortcutContext(Qt::WidgetShortcut);
    return a;
}

void separatorAction(QWidget* owner) {
    auto* a = new QAction(owner);
    a->setSeparator(true);
    owner->addAction(a);
}

QString sortHint() {
    return QString::fromUtf8(
        "En cliquant sur les entetes de colonnes vous pouvez trier la liste affichée");
}

IgnorableDate ignorableDate(QWidget* parent, const QString& title, const char* pickerName,
                            const char* boxName, const QString& hint) {
    IgnorableDate d;
    d.group = new QGroupBox(title, parent);
    // CheckedDateEdit's default hides its own check box, so the only box shown is the one below
    // the picker.
    d.picker = new CheckedDateEdit(d.group);
    d.picker->setObjectName(pickerName);
    d.ignore = new QCheckBox("Ne pas tenir compte", d.group);
    d.ignore->setObjectName(boxName);
    if (!hint.isEmpty()) d.ignore->setToolTip(hint);
    // Two of these side by side: the group's title tells them apart when spoken.
    nameControl(d.picker, title);
    nameControl(d.ignore, "Ne pas tenir compte : " + title);
    auto* rows = new QVBoxLayout(d.group);
    rows->addWidget(d.picker);
    rows->addWidget(d.ignore);
    return d;
}

RadioPair radioPair(QWidget* parent, const QString& title, const char* firstName,
                    const QString& firstCaption, const char* secondName,
                    const QString& secondCaption) {
    RadioPair pair;
    pair.group = new QGroupBox(title, parent);
    // Both buttons have the group box as parent, which makes them mutually exclusive, and neither
    // starts checked.
    pair.first = new QRadioButton(firstCaption, pair.group);
    pair.first->setObjectName(firstName);
    pair.second = new QRadioButton(secondCaption, pair.group);
    pair.second->setObjectName(secondName);
    auto* rows = new QVBoxLayout(pair.group);
    rows->addWidget(pair.first);
    rows->addWidget(pair.second);
    return pair;
}

} // namespace ui
