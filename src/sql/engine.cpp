/*
 * Wraps one in-memory SQLite connection on which dBASE tables appear as virtual tables of the
 * "dbase" module, each registered in the Impl map under its lower-case name before its CREATE
 * VIRTUAL TABLE runs. run() translates a statement and offers it first to the wide-row reader.
 * Otherwise it prepares the statement with SQLite, refuses anything after the first statement, and
 * then either collects the rows into a ResultSet or steps once and reports the change count. Each
 * attached entry points at the one GroupState held here. commitGroup() prepares the changed
 * tables, writes a group mark per folder when several changed, commits every table and then
 * removes the marks.
 */
#include "engine.h"

#include "error.h"
#include "errorposition.h"
#include "names.h"
#include "textfunctions.h"
#include "translate.h"
#include "vtable.h"
#include "widereads.h"

#include "dbase/error.h"
#include "dbase/journal.h"
#include "dbase/table.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>

namespace sql {

// Column types come from the declared types once, before stepping. An integer in a column declared
// as a date is stored as a date, cut to 32 bits. Text and blobs take the default branch with their
// byte length, so zero bytes inside a value are kept, and a null pointer reads as empty text.
std::shared_ptr<ResultSet> collectRows(sqlite3_stmt* stmt) {
    const int n = sqlite3_column_count(stmt);
    std::vector<ResultSet::Column> cols(n);
    for (int i = 0; i < n; ++i) {
        cols[i].name = sqlite3_column_name(stmt, i);
        cols[i].type = columnType(sqlite3_column_decltype(stmt, i));
    }
    auto rs = std::make_shared<ResultSet>(cols);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        rs->beginRow();
        for (int i = 0; i < n; ++i) {
            switch (sqlite3_column_type(stmt, i)) {
            case SQLITE_INTEGER: {
                sqlite3_int64 v = sqlite3_column_int64(stmt, i);
                if (cols[i].type == ColumnType::Date)
                    rs->addDate(static_cast<int32_t>(v));
                else
                    rs->addInteger(v);
                break;
            }
            case SQLITE_FLOAT:
                rs->addReal(sqlite3_column_double(stmt, i));
                break;
            case SQLITE_NULL:
                rs->addEmpty();
                break;
            default: {
                const char* s = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                rs->addText(std::string_view(s ? s : "",
                                             static_cast<size_t>(sqlite3_column_bytes(stmt, i))));
            }
            }
        }
        rs->endRow();
    }
    // Any code but SQLITE_DONE throws, and the rows already collected are dropped with the result
    // set.
    if (rc != SQLITE_DONE) throw Error(sqlite3_errmsg(sqlite3_db_handle(stmt)));
    return rs;
}

struct Engine::Impl {
    sqlite3* db = nullptr;
    AttachedTables tables;
    GroupState group;

    // The tables the open group changed, or began to.
    std::vector<dbase::Table*> groupTables() const {
        std::vector<dbase::Table*> out;
        for (const auto& [name, a] : tables)
            if (a.table->inTransaction() && std::find(out.begin(), out.end(), a.table) == out.end())
                out.push_back(a.table);
        return out;
    }

    void exec(const std::string& sql) {
        char* err = nullptr;
        // The message sqlite3_exec allocates is copied before it is freed, so the thrown Error
        // owns its text.
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::string msg = err ? err : "SQL error";
            sqlite3_free(err);
            throw Error(msg);
        }
    }
};

Engine::Engine() : d(std::make_unique<Impl>()) {
    // One connection, used from one thread: no need for SQLite's locking.
    if (sqlite3_open_v2(":memory:", &d->db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
        throw Error("Could not start the SQL engine");
    // The module receives the attached-table map as client data; this has to happen before any
    // attach creates a virtual table.
    sqlite3_create_module_v2(d->db, "dbase", &tableModule(), &d->tables, nullptr);
    prepareConnection(d->db);
}

void prepareConnection(sqlite3* db) {
    addTextFunctions(db);
    // like: case-sensitive; the translation leaves only a final % as a wildcard.
    sqlite3_exec(db, "PRAGMA case_sensitive_like = ON", nullptr, nullptr, nullptr);
    // Large sorts are left to SQLite's own sorter settings: its sorted runs
    // of a few megabytes, merged, cost half the CPU of one sort of a million
    // rows held in memory (and a fraction of the memory).
}

Engine::~Engine() {
    // A destructor must not throw, so detach failures are swallowed; the tables are dropped while
    // the connection is still open.
    try {
        detachAll();
    } catch (...) {
    }
    sqlite3_close_v2(d->db);
}

sqlite3* Engine::handle() const {
    return d->db;
}

// Names are keyed in lower case, so "Clients" and "clients" are the same attachment, and attaching
// again first detaches the old one, which also rolls back an open group. The entry is in the map
// before CREATE VIRTUAL TABLE runs, and it is erased again if creation fails.
void Engine::attach(const std::string& name, dbase::Table& table,
                    const std::vector<std::string>& keyColumns) {
    std::string key = lower(name);
    if (d->tables.count(key)) detach(key);
    Attached a{&table, &d->group, {}, {}};
    for (const auto& k : keyColumns)
        a.keyColumns.push_back(lower(k));
    d->tables.emplace(key, std::move(a));
    try {
        d->exec("CREATE VIRTUAL TABLE temp.\"" + key + "\" USING dbase()");
    } catch (...) {
        d->tables.erase(key);
        throw;
    }
}

void Engine::detach(const std::string& name) {
    std::string key = lower(name);
    // Detaching a name that is not attached does nothing, and leaves an open group alone.
    if (!d->tables.count(key)) return;
    if (d->group.open) rollbackGroup(); // a group cannot outlive its tables
    d->exec("DROP TABLE IF EXISTS temp.\"" + key + "\"");
    d->tables.erase(key);
}

void Engine::detachAll() {
    // Each detach erases the first entry, so begin() is taken afresh on every pass and the loop
    // ends once the map is empty.
    while (!d->tables.empty())
        detach(d->tables.begin()->first);
}

bool Engine::isAttached(const std::string& name) const {
    return d->tables.count(lower(name)) != 0;
}

Engine::Result Engine::run(std::string_view statement) {
    Translation tr = translate(statement);
    // wideSelect returns nothing for a statement it does not handle, which then falls through to
    // the ordinary path.
    if (wideReads_) {
        try {
            if (auto rows = wideSelect(d->db, d->tables, tr.text)) return Result{rows, 0};
        } catch (const dbase::Error& e) {
            throw Error(e.what()); // a damaged file: the engine's own kind of error
        }
    }
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    int rc =
        sqlite3_prepare_v2(d->db, tr.text.c_str(), static_cast<int>(tr.text.size()), &stmt, &tail);
    if (rc != SQLITE_OK) {
        std::string msg = sqlite3_errmsg(d->db);
        // The offset is in the translated text; prepareError maps it back into the user's
        // statement.
        int off = sqlite3_error_offset(d->db);
        sqlite3_finalize(stmt);
        throw prepareError(msg, off, statement, tr);
    }
    // Preparing can succeed without a statement when the text holds only blanks or comments.
    if (!stmt) throw Error("SQL statement cannot be empty");
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(stmt, sqlite3_finalize);
    // Only blanks and semicolons may follow the first statement. For "select 1; select 2", k lands
    // on the second "select", and its offset in the translated text is mapped back for the
    // message.
    if (tail) {
        std::string_view rest(tail);
        size_t k = rest.find_first_not_of(" \t\r\n;");
        if (k != std::string_view::npos) {
            size_t off = static_cast<size_t>(tail - tr.text.c_str()) + k;
            throw Error(positionedMessage("Only one statement can be run at a time", statement,
                                          tr.originalOffset(off)));
        }
    }
    Result r;
    // A statement with result columns is read to its end; any other statement is stepped once, and
    // its change count is what SQLite reports.
    if (sqlite3_column_count(stmt) > 0) {
        r.rows = collectRows(stmt);
        return r;
    }
    rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) throw Error(sqlite3_errmsg(d->db));
    r.changes = sqlite3_changes(d->db);
    return r;
}

void Engine::beginGroup() {
    if (d->group.open) throw Error("A change group is already open");
    d->group = GroupState{true, false, {}};
}

bool Engine::inGroup() const {
    return d->group.open;
}

// The tables are gathered before anything commits. A failed group copies its reason first, because
// rolling back clears the group state.
void Engine::commitGroup() {
    if (!d->group.open) return;
    const std::vector<dbase::Table*> tables = d->groupTables();
    if (d->group.failed) {
        const std::string why = d->group.why;
        rollbackGroup();
        throw Error(why);
    }
    std::vector<dbase::Table*> changed;
    for (auto* t : tables)
        if (t->changedInGroup()) changed.push_back(t);
    try {
        // A single changed table commits alone, without a number or mark. Several changed tables
        // share one group number, with one mark per distinct folder: three tables in two folders
        // write two marks.
        if (changed.size() <= 1) {
            for (auto* t : changed)
                t->prepareCommit();
        } else {
            // Every table on disk under its journal, then the mark: the one
            // point where the whole group is done.
            const uint32_t number = dbase::newGroupNumber();
            for (auto* t : changed)
                t->prepareCommit(number);
            std::vector<std::filesystem::path> folders;
            for (auto* t : changed)
                if (std::find(folders.begin(), folders.end(), t->path().parent_path()) ==
                    folders.end())
                    folders.push_back(t->path().parent_path());
            for (const auto& f : folders)
                dbase::writeGroupMark(f, number);
        }
    } catch (const std::exception& e) {
        rollbackGroup();
        throw Error(e.what());
    }
    // The group closes before the tables commit. A failing commit does not stop the others, and
    // the first message is thrown once every table has been tried.
    d->group = GroupState{};
    std::string failure;
    for (auto* t : tables) {
        try {
            t->commit(); // a table of several removes its journal here
        } catch (const std::exception& e) {
            if (failure.empty()) failure = e.what();
        }
    }
    // Done: the mark names a group whose journals are gone.
    if (changed.size() > 1) {
        std::error_code ec;
        // Errors go to ec and are ignored; a folder shared by several tables simply has no mark
        // left to remove on the later passes.
        for (auto* t : changed)
            std::filesystem::remove(dbase::groupMarkPath(t->path().parent_path()), ec);
    }
    if (!failure.empty()) throw Error(failure);
}

void Engine::rollbackGroup() {
    if (!d->group.open) return;
    // The group is cleared first. A table whose roll-back throws does not stop the others from
    // being rolled back.
    d->group = GroupState{};
    for (auto* t : d->groupTables()) {
        try {
            t->rollback();
        } catch (const std::exception&) {
            // What a failed roll-back leaves is undone from the journal at the next open.
        }
    }
}

std::shared_ptr<ResultSet> Engine::query(std::string_view statement) {
    Result r = run(statement);
    // A statement such as an insert or an update, which returns no rows, throws here.
    if (!r.rows) throw Error("The statement returns no rows");
    return r.rows;
}

} // namespace sql
