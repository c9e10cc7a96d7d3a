#pragma once
// Table and column names are matched in lower case, as SQLite matches them.

#include <cctype>
#include <string>

namespace sql {

inline std::string lower(std::string s) {
    for (auto& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace sql
