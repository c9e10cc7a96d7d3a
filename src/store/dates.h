#pragma once
// Dates as the tables and the windows hold them: the no-date value, their
// display, and the date pickers the windows read and set.

#include <QDate>
#include <QString>
#include <utility>

namespace store {

// 1 January 1990 stands for "no date" in every date field.
QDate noDate();
// d/m/yyyy without leading zeros; "" for the no-date value when asked.
QString displayDate(const QDate& date, bool blankForNoDate = true);
// 1 January and 31 December of the current year.
std::pair<QDate, QDate> currentYearBounds();

// What the data layer needs of a date picker with an optional check box.
class DatePicker {
public:
    virtual ~DatePicker() = default;
    virtual QDate date() const = 0;
    virtual void setDate(const QDate& date) = 0;
    virtual bool hasCheckBox() const = 0;
    virtual bool isChecked() const = 0;
    virtual void setChecked(bool checked) = 0;
};

// The picker's date, or the no-date value when its box is unticked.
QDate pickerDate(const DatePicker& picker);
// Shows the date (box ticked), or today with the box unticked for the no-date value.
void setPickerDate(DatePicker& picker, const QDate& date);

} // namespace store
