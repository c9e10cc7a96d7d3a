#pragma once
// The virtual-table module "dbase" (internal to the engine): every attached
// table is a SQLite virtual table whose rowid is the record number, read and
// written through the table engine. vtable.cpp connects tables and holds the
// module, vtable_plan.cpp chooses how a table is read, vtable_read.cpp reads
// it, vtable_write.cpp writes it and takes part in SQLite's transactions.

#include "keyindex.h"
#include "names.h"
#include "resultset.h"

#include "dbase/table.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sql {

// A change group spanning several statements (Engine::beginGroup).
struct GroupState {
    bool open = false;
    bool failed = false;
    std::string why; // the first failure's message
};

struct Attached {
    dbase::Table* table;
    GroupState* group;
    std::vector<std::string> keyColumns; // lower case
    std::map<int, std::unique_ptr<KeyIndex>> indexes;

    KeyIndex& index(int field) {
        auto& p = indexes[field];
        if (!p) p = std::make_unique<KeyIndex>(*table, field);
        return *p;
    }
    // Whether an equality on a numbered column is answered from its index
    // tag: for the first look-ups, which then read a few pages instead of the
    // whole table; a column looked up often (a join) gets its key index.
    std::map<int, int> tagLookups;
    bool useTag(int field);
    bool isKey(int field) const {
        std::string n = lower(table->fields()[field].name);
        return std::find(keyColumns.begin(), keyColumns.end(), n) != keyColumns.end();
    }
};

// The engine's attached tables by lower-case name: the module's client data.
using AttachedTables = std::map<std::string, Attached>;

struct VTable : sqlite3_vtab {
    Attached* source;
    std::string name;
};

// The module to register with SQLite, its client data an AttachedTables.
const sqlite3_module& tableModule();

// The type a field's column is declared with, and the result column type a
// declared type reads as (Other for none: an expression).
std::string declaredType(const dbase::Field& f);
ColumnType columnType(const char* decl);

// Sets the virtual table's error message; returns SQLITE_ERROR.
int setError(sqlite3_vtab* vt, const std::string& msg);

// How xFilter reads a table, as xBestIndex chose it and SQLite hands it over
// (idxNum): the plan in the low two bits, the descending bit beside them, and
// from bit 8 up the column of a key look-up or the tag of an ordered read.
// The numbers show in EXPLAIN QUERY PLAN ("INDEX 0:" is a full scan).
enum class Plan : int {
    Scan = 0,         // every record
    RecordNumber = 1, // rowid = value
    KeyLookup = 2,    // key column = value
    TagOrder = 3,     // records in the order of an index tag
};
inline constexpr int PlanMask = 3;
inline constexpr int DescendingBit = 4;
inline constexpr int TargetShift = 8;

constexpr int encodePlan(Plan plan, int target = 0, bool descending = false) {
    return static_cast<int>(plan) | (descending ? DescendingBit : 0) | (target << TargetShift);
}
constexpr Plan planOf(int idxNum) {
    return static_cast<Plan>(idxNum & PlanMask);
}
constexpr bool isDescending(int idxNum) {
    return (idxNum & DescendingBit) != 0;
}
// The column (KeyLookup) or index tag (TagOrder).
constexpr int planTarget(int idxNum) {
    return idxNum >> TargetShift;
}

// The index tag whose order is that of a numeric column, or -1.
int orderedTag(const dbase::Table& t, int col);
// The index tag an equality on a numbered column is answered from, or -1.
int lookupTag(const dbase::Table& t, int col);

// The module's callbacks, by subject.
// vtable_plan.cpp
int xBestIndex(sqlite3_vtab* vtab, sqlite3_index_info* info);
// vtable_read.cpp
int xOpen(sqlite3_vtab*, sqlite3_vtab_cursor** out);
int xClose(sqlite3_vtab_cursor* c);
int xFilter(sqlite3_vtab_cursor* cur, int idxNum, const char*, int argc, sqlite3_value** argv);
int xNext(sqlite3_vtab_cursor* cur);
int xEof(sqlite3_vtab_cursor* cur);
int xRowid(sqlite3_vtab_cursor* cur, sqlite3_int64* out);
int xColumn(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int col);
// vtable_write.cpp
int xUpdate(sqlite3_vtab* vtab, int argc, sqlite3_value** argv, sqlite3_int64* rowid);
int xBegin(sqlite3_vtab* vtab);
int xSync(sqlite3_vtab* vtab);
int xCommit(sqlite3_vtab* vtab);
int xRollback(sqlite3_vtab* vtab);

} // namespace sql
