#pragma once
// What the data layer needs from a date picker. QtCore only, so the statement
// helpers can take one without depending on widgets.

#include <QDate>

namespace ui {

class DatePicker {
public:
    virtual ~DatePicker() = default;
    virtual QDate date() const = 0;
    virtual void setDate(const QDate& date) = 0;
    virtual bool hasCheckBox() const = 0;
    virtual bool isChecked() const = 0; // true when the picker has no check box
    virtual void setChecked(bool checked) = 0;
};

} // namespace ui
