#pragma once
// Where in the user's own statement an error SQLite raised stands: the
// message our sql::Error carries. Internal to the engine.

#include "error.h"
#include "translate.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sql {

// Where the name an error message ends with ("no such table: x") first
// stands in the statement as a whole word, when SQLite gives no position.
std::optional<size_t> namedOffset(const std::string& msg, std::string_view statement);

// The error for a statement SQLite could not prepare: its message, placed
// at the offset SQLite gave in the translated text (-1 for none) told in the
// statement's own words, or else at the name the message ends with.
Error prepareError(const std::string& message, int offset, std::string_view statement,
                   const Translation& tr);

} // namespace sql
