/*
 * Places an error SQLite raised within the user's own statement. SQLite's offset in the translated
 * text is mapped back through the Translation; when SQLite gives none, the name a "no such ..."
 * message ends with is searched for as a whole word.
 */
#include "errorposition.h"

#include "names.h"

#include <cctype>

namespace sql {

std::optional<size_t> namedOffset(const std::string& msg, std::string_view statement) {
    size_t colon = msg.rfind(": ");
    if (colon == std::string::npos || msg.compare(0, 8, "no such ") != 0) return std::nullopt;
    std::string name = lower(msg.substr(colon + 2));
    std::string low = lower(std::string(statement));
    auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    // The search ignores case and skips matches inside longer identifiers. For "no such column:
    // id" in "select id2, id from t", the hit at 7 is followed by '2' and rejected, and 12 is
    // returned.
    for (size_t at = low.find(name); at != std::string::npos; at = low.find(name, at + 1)) {
        bool starts = at == 0 || !word(low[at - 1]);
        bool ends = at + name.size() >= low.size() || !word(low[at + name.size()]);
        if (starts && ends) return at;
    }
    return std::nullopt;
}

Error prepareError(const std::string& message, int offset, std::string_view statement,
                   const Translation& tr) {
    if (offset >= 0)
        return Error(
            positionedMessage(message, statement, tr.originalOffset(static_cast<size_t>(offset))));
    if (auto named = namedOffset(message, statement))
        return Error(positionedMessage(message, statement, *named));
    return Error(message);
}

} // namespace sql
