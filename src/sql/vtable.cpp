/*
 * Connects attached tables to SQLite as the "dbase" virtual-table module. xConnect looks up a
 * table in the AttachedTables client data, declares its fields as SQLite columns and hands back a
 * VTable that points at the entry. makeModule fills the sqlite3_module with the callbacks, and
 * tableModule exposes it.
 */
#include "vtable.h"

#include "textfunctions.h"

#include <string>

namespace sql {

// The previous message is freed first, and "%s" keeps any percent signs in msg from being read as
// a format.
int setError(sqlite3_vtab* vt, const std::string& msg) {
    sqlite3_free(vt->zErrMsg);
    vt->zErrMsg = sqlite3_mprintf("%s", msg.c_str());
    return SQLITE_ERROR;
}

// Example: an 'N' field with 2 decimals is declared REAL, and one with 0 decimals is declared
// INTEGER.
std::string declaredType(const dbase::Field& f) {
    switch (f.type) {
    case 'N':
        return f.decimals ? "REAL" : "INTEGER";
    case 'F':
        return "REAL";
    case 'D':
        return "DATE";
    case 'L':
        return "BOOLEAN";
    default:
        return "TEXT";
    }
}

// Matched without regard to case; BOOLEAN and any other declared type read as Other.
ColumnType columnType(const char* decl) {
    if (!decl) return ColumnType::Other;
    std::string d = lower(decl);
    if (d == "integer") return ColumnType::Integer;
    if (d == "real") return ColumnType::Real;
    if (d == "text") return ColumnType::Text;
    if (d == "date") return ColumnType::Date;
    return ColumnType::Other;
}

namespace {

int xConnect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out,
             char** err) {
    auto* tables = static_cast<AttachedTables*>(aux);
    // SQLite passes the table's name as argv[2]; it is lowered to match the map's lower-case keys.
    std::string name = lower(argv[2]);
    auto it = tables->find(name);
    if (it == tables->end()) {
        *err = sqlite3_mprintf("no table %s", argv[2]);
        return SQLITE_ERROR;
    }
    std::string ddl = "CREATE TABLE x(";
    const auto& fields = it->second.table->fields();
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) ddl += ", ";
        // Names are lower-cased and double-quoted, so names that are SQL words still declare.
        ddl += "\"" + lower(fields[i].name) + "\" " + declaredType(fields[i]);
        // Texts come back in the collation's order; equal only when equal
        // byte for byte, so look-ups and grouping are unchanged.
        if (declaredType(fields[i]) == "TEXT") ddl += std::string(" COLLATE ") + FrenchCollation;
    }
    ddl += ")";
    int rc = sqlite3_declare_vtab(db, ddl.c_str());
    if (rc != SQLITE_OK) return rc;
    // SQLite keeps this object until xDisconnect deletes it.
    auto* vt = new VTable{};
    vt->source = &it->second;
    vt->name = name;
    *out = vt;
    return SQLITE_OK;
}

int xDisconnect(sqlite3_vtab* vt) {
    delete static_cast<VTable*>(vt);
    return SQLITE_OK;
}

sqlite3_module makeModule() {
    sqlite3_module m{};
    // Version 1 has no savepoint callbacks.
    m.iVersion = 1;
    // The same function serves xCreate and xConnect, since connecting creates nothing beyond the
    // VTable.
    m.xCreate = xConnect;
    m.xConnect = xConnect;
    m.xBestIndex = xBestIndex;
    m.xDisconnect = xDisconnect;
    m.xDestroy = xDisconnect;
    m.xOpen = xOpen;
    m.xClose = xClose;
    m.xFilter = xFilter;
    m.xNext = xNext;
    m.xEof = xEof;
    m.xColumn = xColumn;
    m.xRowid = xRowid;
    m.xUpdate = xUpdate;
    m.xBegin = xBegin;
    m.xSync = xSync;
    m.xCommit = xCommit;
    m.xRollback = xRollback;
    return m;
}

const sqlite3_module kModule = makeModule();

} // namespace

const sqlite3_module& tableModule() {
    return kModule;
}

} // namespace sql
