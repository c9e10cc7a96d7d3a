#pragma once
// The follow-up list exported for a spreadsheet, by the offers export's
// rules: Windows-1252, semicolons, CR LF, text that would start a formula
// given a leading apostrophe, a failure leaving the old file as it was.

#include "output/export.h"

namespace followup {

// "COMPTE;MARQUE;...;RETARD;"
extern const char* const FollowUpExportHeader;
// The line of the current row of listStatement, without its CR LF: dates as
// the list shows them, amounts in euros with the decimal comma, the age in
// days, "EN RETARD" or "TRES EN RETARD" for late rows.
QString followUpExportLine(const store::Rows& row);

} // namespace followup
