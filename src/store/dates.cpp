/*
 * Converts between the tables' dates and what the windows show and set. A fixed 1 January 1990
 * marks "no date", and displayDate can show it blank. pickerDate and setPickerDate map that marker
 * to an unticked check box, so on a picker with a box, setting noDate() and reading it back gives
 * noDate() again.
 */
#include "dates.h"

namespace store {

QDate noDate() {
    return QDate(1990, 1, 1);
}

QString displayDate(const QDate& date, bool blankForNoDate) {
    // An invalid date is blank whatever the flag; with blankForNoDate false, the marker shows as
    // 1/1/1990.
    if (!date.isValid() || (blankForNoDate && date == noDate())) return {};
    return QStringLiteral("%1/%2/%3").arg(date.day()).arg(date.month()).arg(date.year());
}

std::pair<QDate, QDate> currentYearBounds() {
    int y = QDate::currentDate().year();
    return {QDate(y, 1, 1), QDate(y, 12, 31)};
}

QDate pickerDate(const DatePicker& picker) {
    if (picker.hasCheckBox() && !picker.isChecked()) return noDate();
    return picker.date();
}

void setPickerDate(DatePicker& picker, const QDate& date) {
    if (!date.isValid() || date == noDate()) {
        picker.setDate(QDate::currentDate());
        if (picker.hasCheckBox()) picker.setChecked(false);
        return;
    }
    picker.setDate(date);
    if (picker.hasCheckBox()) picker.setChecked(true);
}

} // namespace store
