#pragma once
// The text forms shared by dump and the other listing commands.

#include "dbase/table.h"

#include <string>
#include <string_view>

namespace pdb {

// Backslash, tab, CR and LF written as \\ \t \r \n, so one record is one line.
std::string escapeText(std::string_view s);
// The same, added at the end of `out`.
void appendEscaped(std::string& out, std::string_view s);
// A number's stored text as a plain decimal ("  12.50" -> "12.5"); "" when blank.
std::string plainNumber(std::string_view stored);
// One field of a raw record in dump form.
std::string dumpField(const dbase::Table& t, std::string_view record, int field);

} // namespace pdb
