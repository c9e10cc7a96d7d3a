#pragma once
// What a screen reader says for the controls of a window: each window keeps
// one table of its controls' names, applied once its controls are built.

#include <QString>

#include <span>

class QWidget;

namespace ui {

struct Spoken {
    const char* control;      // object name under the window
    QString name;             // what a person would call it: the label beside it
    QString description = {}; // when empty, the control's hint is read instead
};

// Names the controls under `root`. A date box with its check box names both;
// a name for a control the window does not hold is logged, never silent.
void nameControls(QWidget* root, std::span<const Spoken> names);

// The same for one control held in a variable (a window building several of one kind).
void nameControl(QWidget* control, const QString& name, const QString& description = {});

} // namespace ui
