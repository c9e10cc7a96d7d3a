#pragma once
// The date pickers the statement helpers read and set (pickerDate, setPickerDate).

#include "store/dates.h"

namespace ui {
using DatePicker = store::DatePicker;
} // namespace ui
