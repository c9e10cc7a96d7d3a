#pragma once
// Small constructors for the controls every window builds by hand, each
// carrying its object name so tests and the data layer find it.

#include <QList>
#include <QString>

class QAction;
class QCheckBox;
class QDialog;
class QGroupBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace ui {

// A modal window of the application: its name, caption and the gradient behind it.
void modalWindow(QDialog* dialog, const char* name, const QString& caption);

// The usual body of a modal window: its panel, and below it a centred row
// of buttons `spacing` apart.
void panelAboveButtons(QDialog* dialog, QWidget* panel, const QList<QPushButton*>& buttons,
                       int spacing = 40);

QPushButton* button(QWidget* parent, const char* name, const QString& caption,
                    const QString& hint = {});
// A button giving the command of `action` (the same as in a list's popup menu).
QPushButton* actionButton(QWidget* parent, const char* name, const QString& caption,
                          QAction* action, const QString& hint = {});
// Buttons side by side from the left; with `stretch`, the room left goes on the right.
QHBoxLayout* buttonRow(const QList<QPushButton*>& buttons, bool stretch = true);
QLineEdit* lineEdit(QWidget* parent, const char* name, int maxLength);

// A page of the main window: its name and the gradient behind it.
void mainPage(QWidget* page, const char* name);

// A command of a list's popup menu (the owner's actions, in order).
QAction* action(QWidget* owner, const char* name, const QString& caption);
void separatorAction(QWidget* owner);
// The list's delete command: also given by the Delete key in the list.
QAction* deleteAction(QWidget* owner, const char* name, const QString& caption);

// The hint of the lists sorted by a click on a column title.
QString sortHint();

class CheckedDateEdit;
// A date picker with a "Ne pas tenir compte" box below it, in its own group.
struct IgnorableDate {
    QGroupBox* group;
    CheckedDateEdit* picker;
    QCheckBox* ignore;
};
IgnorableDate ignorableDate(QWidget* parent, const QString& title, const char* pickerName,
                            const char* boxName, const QString& hint = {});

// A group box holding two radio buttons one above the other.
struct RadioPair {
    QGroupBox* group;
    QRadioButton* first;
    QRadioButton* second;
};
RadioPair radioPair(QWidget* parent, const QString& title, const char* firstName,
                    const QString& firstCaption, const char* secondName,
                    const QString& secondCaption);

} // namespace ui
