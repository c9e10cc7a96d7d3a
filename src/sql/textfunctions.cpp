/*
 * Registers the "french" collation and the one-argument upper, lower and fold functions on a
 * SQLite connection. Each function is one instance of the textFunction template around a string
 * mapping, with NULL in giving NULL out. Since upper and lower are registered with one argument,
 * they take the place of SQLite's built-ins of the same name.
 */
#include "textfunctions.h"

#include "collation.h"

#include <sqlite3.h>

#include <string>
#include <string_view>

namespace sql {
namespace {

// SQLite passes lengths with the texts, which are not necessarily null-terminated, so views are
// built from both.
int collate(void*, int n1, const void* s1, int n2, const void* s2) {
    return compareFrench(std::string_view(static_cast<const char*>(s1), static_cast<size_t>(n1)),
                         std::string_view(static_cast<const char*>(s2), static_cast<size_t>(n2)));
}

template <std::string (*Map)(std::string_view)>
void textFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    // The text is fetched before its byte count, so the count is that of the UTF-8 form; a null
    // pointer reads as an empty text.
    const auto* s = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int n = sqlite3_value_bytes(argv[0]);
    const std::string out = Map(std::string_view(s ? s : "", static_cast<size_t>(n)));
    // SQLITE_TRANSIENT makes SQLite copy the result, since out is destroyed on return.
    sqlite3_result_text(ctx, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

void addFunction(sqlite3* db, const char* name, void (*f)(sqlite3_context*, int, sqlite3_value**)) {
    // Exactly one argument, flagged deterministic and innocuous, so SQLite may use these functions
    // in indexes and schema expressions.
    sqlite3_create_function(db, name, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                            nullptr, f, nullptr, nullptr);
}

} // namespace

void addTextFunctions(sqlite3* db) {
    sqlite3_create_collation_v2(db, FrenchCollation, SQLITE_UTF8, nullptr, collate, nullptr);
    addFunction(db, "upper", textFunction<upperText>);
    addFunction(db, "lower", textFunction<lowerText>);
    addFunction(db, "fold", textFunction<foldText>);
}

} // namespace sql
