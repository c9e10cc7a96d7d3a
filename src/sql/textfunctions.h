#pragma once
// The text functions and the collation every connection of ours has.

struct sqlite3;

namespace sql {

// The name text columns of attached tables are declared with.
inline constexpr const char* FrenchCollation = "french";

// Registers the collation "french" (compareFrench) and the functions
// upper(x), lower(x) (every letter of the tables' code pages) and fold(x)
// (foldText: what a "begins with" criterion compares).
void addTextFunctions(sqlite3* db);

} // namespace sql
