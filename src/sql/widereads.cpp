/*
 * Recognises a plain select * over attached tables by tokenising its text, then rewrites the star
 * into each table's rowid, so SQLite filters and orders only record numbers. wideSelect asks
 * plainSelectStar for the table names and the star's offset. It checks that each name is attached
 * and names a different table, then prepares the rewritten text. Each row's record numbers go, one
 * per table, into a ResultSet whose columns are every field of every table. Any form it cannot
 * take gives null, and the statement goes the usual road; a failing step throws Error.
 */
#include "widereads.h"

#include "error.h"

#include <cctype>
#include <string_view>
#include <utility>

namespace sql {

std::optional<std::vector<std::string>> plainSelectStar(const std::string& sql, size_t& star) {
    // Each token's text is kept lower-cased with its offset into sql. The offset lets the caller
    // recover a table name in its own case and find where the star stands.
    std::vector<std::pair<std::string, size_t>> tokens; // lower-case text, offset
    for (size_t i = 0; i < sql.size();) {
        unsigned char c = static_cast<unsigned char>(sql[i]);
        if (std::isspace(c)) {
            ++i;
        } else if (c == '\'') {
            // A quoted literal runs to the first quote not doubled, so 'it''s' is one token: at
            // the doubled quote k steps by 2. An unterminated literal runs to the end and i passes
            // size, ending the loop.
            size_t k = i + 1;
            while (k < sql.size() &&
                   !(sql[k] == '\'' && (k + 1 >= sql.size() || sql[k + 1] != '\'')))
                k += sql[k] == '\'' ? 2 : 1;
            // A literal is stored only as "'", so words inside it can never be taken for keywords
            // or table names below.
            tokens.emplace_back("'", i);
            i = k + 1;
        } else if (std::isalnum(c) || c == '_' || c >= 0x80) {
            size_t k = i;
            while (k < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[k])) ||
                                      sql[k] == '_' || static_cast<unsigned char>(sql[k]) >= 0x80))
                ++k;
            tokens.emplace_back(lower(sql.substr(i, k - i)), i);
            i = k;
        } else {
            // Every other character is a token of its own: ",", ";", "*" and "." each stand alone,
            // and "<=" gives two tokens.
            tokens.emplace_back(std::string(1, static_cast<char>(c)), i);
            ++i;
        }
    }
    // The shortest accepted form is "select * from name".
    if (tokens.size() < 4 || tokens[0].first != "select" || tokens[1].first != "*" ||
        tokens[2].first != "from")
        return std::nullopt;
    std::vector<std::string> tables;
    size_t k = 3;
    for (;;) {
        if (k >= tokens.size()) return std::nullopt;
        const std::string& name = tokens[k].first;
        // A table name must start with a letter or underscore; a number, literal or punctuation
        // there refuses the statement.
        if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_'))
            return std::nullopt;
        // The name is cut from the original text at its token's offset, so it keeps the case it
        // was written in.
        tables.push_back(sql.substr(tokens[k].second, name.size()));
        ++k;
        if (k < tokens.size() && tokens[k].first == ",") {
            ++k;
            continue;
        }
        // Only a comma, where, order, ";" or the end may follow a name; "a.b", "a x" and "a join
        // b" all refuse.
        if (k < tokens.size() && tokens[k].first != "where" && tokens[k].first != "order" &&
            tokens[k].first != ";")
            return std::nullopt; // an alias or a join
        break;
    }
    bool inOrder = false;
    for (size_t i = 3; i < tokens.size(); ++i) {
        const std::string& t = tokens[i].first;
        // These words refuse the statement wherever they stand after the star, including inside
        // the where clause; words inside quoted literals are hidden as "'" tokens.
        if (t == "select" || t == "group" || t == "union" || t == "intersect" || t == "except" ||
            t == "distinct" || t == "having" || t == "join" || t == "limit")
            return std::nullopt;
        // Once order is seen, any token starting with a digit refuses, since a position would now
        // point into the rowid list; "order by x + 1" refuses as well.
        if (t == "order")
            inOrder = true;
        else if (inOrder && std::isdigit(static_cast<unsigned char>(t[0])))
            return std::nullopt;
    }
    star = tokens[1].second;
    return tables;
}

// A plain select * whose rows are the tables' records, found after SQLite has
// filtered and ordered their record numbers: sorting a few numbers rather
// than every column of every row. The result keeps the record numbers and
// decodes a row when it is asked for. Null when the statement is not of that
// form.
std::shared_ptr<ResultSet> wideSelect(sqlite3* db, const AttachedTables& attached,
                                      const std::string& sql) {
    size_t star = 0;
    auto names = plainSelectStar(sql, star);
    if (!names) return nullptr;
    std::vector<dbase::Table*> tables;
    for (const auto& n : *names) {
        auto it = attached.find(lower(n));
        if (it == attached.end()) return nullptr;
        // The same table reached by two names is refused; names are compared lower-cased, so "a,
        // A" is one table twice.
        for (const auto* seen : tables)
            if (seen == it->second.table) return nullptr;
        tables.push_back(it->second.table);
    }
    std::string rowids;
    // For "from Stock, Cpt" this gives "Stock.rowid, Cpt.rowid", in the order the tables were
    // named.
    for (size_t i = 0; i < names->size(); ++i)
        rowids += (i ? ", " : "") + (*names)[i] + ".rowid";
    // The star is one byte, so the text after it starts at star + 1.
    const std::string rewritten = sql.substr(0, star) + rowids + sql.substr(star + 1);
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    // The statement is refused when SQLite does not prepare it, or when the tail holds anything
    // but blanks and semicolons, that is a second statement.
    if (sqlite3_prepare_v2(db, rewritten.c_str(), static_cast<int>(rewritten.size()), &stmt,
                           &tail) != SQLITE_OK ||
        !stmt ||
        (tail && std::string_view(tail).find_first_not_of(" \t\r\n;") != std::string_view::npos)) {
        sqlite3_finalize(stmt);
        return nullptr; // the usual road will say what is wrong
    }
    // From here on the statement is finalised on every exit, including the throw below.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(stmt, sqlite3_finalize);
    std::vector<ResultSet::Column> cols;
    // Columns follow the tables' order and then each table's field order, as select * across those
    // tables lists them.
    for (const auto* t : tables)
        for (const auto& f : t->fields())
            cols.push_back({lower(f.name), columnType(declaredType(f).c_str())});
    auto rs = std::make_shared<ResultSet>(std::move(cols), tables);
    std::vector<uint32_t> recnos(tables.size());
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        // Column k of each row is the rowid of tables[k], as the rewritten select list orders
        // them.
        for (size_t k = 0; k < tables.size(); ++k)
            recnos[k] = static_cast<uint32_t>(sqlite3_column_int64(stmt, static_cast<int>(k)));
        rs->addRecords(recnos.data());
    }
    if (rc != SQLITE_DONE) throw Error(sqlite3_errmsg(db));
    rs->watch();
    return rs;
}

} // namespace sql
