/*
 * Copies the application's tables into a SQLite file so that SQLite can run the same statements.
 * `buildNative` opens every schema table, attaches each to one engine, and fills a temporary file
 * through `copyTable`, then renames it. `copyTable` builds its CREATE and INSERT from the engine's
 * result columns and the schema's field types. It indexes each key column, then inserts all rows
 * in one transaction through one prepared statement. `check` ends the process on any SQLite
 * failure.
 */
#include "nativecopy.h"

#include "dbase/table.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace benchnative {

// SQLITE_DONE and SQLITE_ROW count as success, because `sqlite3_step` returns them.
void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

void copyTable(sql::Engine& engine, sqlite3* native, const store::TableSchema& s) {
    auto rs = engine.query("select * from " + s.name);
    std::string ddl = "CREATE TABLE " + s.name + "(", ins = "INSERT INTO " + s.name + " VALUES(";
    for (int c = 0; c < rs->columnCount(); ++c) {
        const auto& f = s.fields[c];
        // The column name comes from the result set, but the type comes from the schema field at
        // the same position. N maps to INTEGER, D to DATE, and anything else to TEXT.
        std::string type = f.type == 'N' ? "INTEGER" : f.type == 'D' ? "DATE" : "TEXT";
        ddl += std::string(c ? ", " : "") + rs->column(c).name + " " + type;
        ins += c ? ",?" : "?";
    }
    check(sqlite3_exec(native, (ddl + ")").c_str(), nullptr, nullptr, nullptr), native);
    // The indexes are created before any row goes in.
    for (const auto& k : s.keyColumns)
        check(sqlite3_exec(
                  native,
                  ("CREATE INDEX " + s.name + "_" + k + " ON " + s.name + "(" + k + ")").c_str(),
                  nullptr, nullptr, nullptr),
              native);
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(native, (ins + ")").c_str(), -1, &st, nullptr), native);
    // One transaction covers all rows, instead of one per insert.
    sqlite3_exec(native, "BEGIN", nullptr, nullptr, nullptr);
    for (size_t r = 0; r < rs->rowCount(); ++r) {
        for (int c = 0; c < rs->columnCount(); ++c) {
            auto v = rs->value(r, c);
            switch (v.kind()) {
            case sql::Value::Kind::Integer:
                sqlite3_bind_int64(st, c + 1, v.toInteger());
                break;
            case sql::Value::Kind::Double:
                sqlite3_bind_double(st, c + 1, v.toDouble());
                break;
            case sql::Value::Kind::Date:
                // Dates are bound as yyyymmdd integers, so 2024-03-15 becomes 20240315.
                sqlite3_bind_int64(st, c + 1, v.date().ymd());
                break;
            case sql::Value::Kind::Empty:
                sqlite3_bind_null(st, c + 1);
                break;
            default:
                // SQLITE_TRANSIENT makes SQLite copy the text, since `v` is gone after this
                // iteration.
                sqlite3_bind_text(st, c + 1, v.textRef().c_str(), -1, SQLITE_TRANSIENT);
            }
        }
        check(sqlite3_step(st), native);
        // The reset keeps the bindings; every column is bound again for the next row.
        sqlite3_reset(st);
    }
    sqlite3_exec(native, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(st);
}

void buildNative(const std::filesystem::path& folder, const std::filesystem::path& file) {
    // Holds every table open while the engine is attached to it.
    std::vector<std::unique_ptr<dbase::Table>> tables;
    sql::Engine engine;
    for (const auto& s : store::schemas()) {
        tables.push_back(store::openTable(folder, s, true));
        engine.attach(s.name, *tables.back(), s.keyColumns);
    }
    // Rows go to FILE.tmp and are renamed only when complete. A run that `check` ends leaves the
    // .tmp file behind, and the next run removes it.
    const std::filesystem::path tmp = file.string() + ".tmp";
    std::filesystem::remove(tmp);
    sqlite3* db = nullptr;
    check(sqlite3_open(tmp.c_str(), &db), db);
    for (const auto& s : store::schemas())
        copyTable(engine, db, s);
    sqlite3_close(db);
    std::filesystem::rename(tmp, file);
}

std::vector<long long> integerColumn(sqlite3* db, const std::string& statement) {
    std::vector<long long> out;
    sqlite3_stmt* s = nullptr;
    check(sqlite3_prepare_v2(db, statement.c_str(), -1, &s, nullptr), db);
    while (sqlite3_step(s) == SQLITE_ROW)
        out.push_back(sqlite3_column_int64(s, 0));
    sqlite3_finalize(s);
    return out;
}

} // namespace benchnative
