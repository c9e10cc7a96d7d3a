#pragma once
// The rows of the application's tables copied into native SQLite tables, so
// that SQLite runs the same statement on the same rows beside our engine.

#include "sql/engine.h"
#include "store/schema.h"

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

namespace benchnative {

// Ends the program with SQLite's message unless `rc` is a success.
void check(int rc, sqlite3* db);

// The first column of a statement's rows, as whole numbers.
std::vector<long long> integerColumn(sqlite3* db, const std::string& statement);

// Copies every row of the table attached to `engine` as `s.name` into a native
// table of the same shape (dates as yyyymmdd integers), with an index per key
// column.
void copyTable(sql::Engine& engine, sqlite3* native, const store::TableSchema& s);

// The folder's rows in a native database file: same columns, dates as
// yyyymmdd integers, an index per key column.
void buildNative(const std::filesystem::path& folder, const std::filesystem::path& file);

} // namespace benchnative
