#pragma once
// The application's statement dialect, turned into SQLite's:
//   "text"        -> 'text'   (a doubled double quote inside stands for one)
//   #dd/mm/yyyy#  -> yyyymmdd (the integer form dates take in the engine)
//   x like "AB%"  -> x like 'AB%' escape '\'  (only the final % is a wildcard)
// Everything else passes through unchanged.

#include <string>
#include <string_view>
#include <vector>

namespace sql {

struct Translation {
    std::string text;
    // Pairs (offset in text, offset in the original) at every token start, so
    // an error position in the translation can be told in the user's words.
    std::vector<std::pair<size_t, size_t>> positions;

    size_t originalOffset(size_t translated) const;
};

// Throws sql::Error (with the position form) on an unterminated text or a bad
// date literal; "SQL statement cannot be empty" for blank text.
Translation translate(std::string_view statement);

// "<message> at line : L, Column: C, token: T" for the token at `offset`.
std::string positionedMessage(std::string_view message, std::string_view statement, size_t offset);

} // namespace sql
