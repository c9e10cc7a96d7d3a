#pragma once
// Runs statements of the application's dialect over open dBASE tables.
// SQLite parses, plans and executes; each attached table is a virtual table
// whose rowid is the record number, read and written through the table engine.

#include "resultset.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace dbase {
class Table;
}

namespace sql {

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Makes `table` available under `name` (any case in statements). Equality
    // on a key column is answered from an in-memory index kept in step with
    // every change, never by a scan. The table stays owned by the caller and
    // must outlive the attachment.
    void attach(const std::string& name, dbase::Table& table,
                const std::vector<std::string>& keyColumns = {});
    void detach(const std::string& name);
    void detachAll();
    bool isAttached(const std::string& name) const;

    struct Result {
        std::shared_ptr<ResultSet> rows; // set for a statement that returns rows
        int changes = 0;                 // rows inserted, changed or deleted
    };
    // Runs one statement; throws sql::Error with the engine's message. A
    // statement that changes several rows is all-or-nothing.
    Result run(std::string_view statement);
    std::shared_ptr<ResultSet> query(std::string_view statement);

    // Statements run between beginGroup() and commitGroup() make one change
    // group over every table they change: all of it reaches the files or
    // none of it, across a crash too (see dbase/journal.h). Their changes are
    // seen by the statements that follow. A statement that fails inside the
    // group fails the group: commitGroup() then rolls it all back and throws.
    // commitGroup() throws sql::Error when the group could not be written,
    // and it is then rolled back. Detaching a table rolls an open group back.
    void beginGroup();
    void commitGroup();
    void rollbackGroup();
    bool inGroup() const;

    // The connection, for benchmarks that compare with native tables.
    sqlite3* handle() const;

    // Plain "select * from a, b ..." statements read their rows from the
    // tables once SQLite has filtered and sorted the record numbers (on by
    // default; tests turn it off to compare both roads).
    void setWideReads(bool on) { wideReads_ = on; }

private:
    bool wideReads_ = true;
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Gives a SQLite connection the dialect's functions (upper, lower and fold
// with accented letters, the "french" collation, case-sensitive like), as the
// engine's own connection has them.
void prepareConnection(sqlite3* db);

// Fills a result set from a prepared SQLite statement (used by the engine and
// by benchmarks running the same query on native tables).
std::shared_ptr<ResultSet> collectRows(::sqlite3_stmt* stmt);

} // namespace sql
