#pragma once
// Plain "select * from a, b ..." statements read their rows from the tables
// once SQLite has filtered and sorted the record numbers (Engine::setWideReads):
// the statement is rewritten to select the tables' rowids. Internal to the engine.

#include "resultset.h"
#include "vtable.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sql {

// The tables of a plain "select * from a, b, c [where ...] [order by ...]"
// (translated text), and where its star stands; nothing for any other form
// (aliases, joins, grouping, unions, sub-selects, ordering by position).
std::optional<std::vector<std::string>> plainSelectStar(const std::string& sql, size_t& star);

// The rows of `translated` (a statement in SQLite's dialect) read that way,
// or null when it is not of that form or SQLite would refuse the rewritten
// text (the usual road then says why).
std::shared_ptr<ResultSet> wideSelect(sqlite3* db, const AttachedTables& attached,
                                      const std::string& translated);

} // namespace sql
