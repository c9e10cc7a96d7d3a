#include "engine.h"

#include "error.h"
#include "fields.h"
#include "keyindex.h"
#include "textfunctions.h"
#include "translate.h"

#include "dbase/error.h"
#include "dbase/index.h"
#include "dbase/keyexpr.h"
#include "dbase/table.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_map>

namespace sql {
namespace {

std::string lower(std::string s) {
    for (auto& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// ---------------------------------------------------------------------------
// The virtual tables.

struct Attached {
    dbase::Table* table;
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

struct VTable : sqlite3_vtab {
    Attached* source;
    std::string name;
};

struct Cursor : sqlite3_vtab_cursor {
    std::optional<dbase::Table::Scanner> scan;
    std::optional<dbase::MdxFile::Cursor> ordered; // records in the order of an index tag
    bool descending = false;
    std::vector<uint32_t> list; // records of a key look-up
    size_t pos = 0;
    uint32_t recno = 0;
    std::string_view record;
    std::string copy; // the record read from a large table (see Table::recordAt)
    // The list holds live records only (a key's): a record is read when a
    // column is asked for, and a join that wants its number reads nothing.
    bool liveList = false;
    bool loaded = false;
    bool eof = true;
    // Look-up on a text key: candidates must hold exactly this text.
    int checkField = -1;
    std::string checkText;
};

dbase::Table& tableOf(sqlite3_vtab_cursor* c) {
    return *static_cast<VTable*>(c->pVtab)->source->table;
}

int setError(sqlite3_vtab* vt, const std::string& msg) {
    sqlite3_free(vt->zErrMsg);
    vt->zErrMsg = sqlite3_mprintf("%s", msg.c_str());
    return SQLITE_ERROR;
}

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

int xConnect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out,
             char** err) {
    auto* tables = static_cast<std::map<std::string, Attached>*>(aux);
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
        ddl += "\"" + lower(fields[i].name) + "\" " + declaredType(fields[i]);
        // Texts come back in the collation's order; equal only when equal
        // byte for byte, so look-ups and grouping are unchanged.
        if (declaredType(fields[i]) == "TEXT") ddl += std::string(" COLLATE ") + FrenchCollation;
    }
    ddl += ")";
    int rc = sqlite3_declare_vtab(db, ddl.c_str());
    if (rc != SQLITE_OK) return rc;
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

// The index tag whose order is that of a numeric column, or -1. Character
// tags keep their keys in byte order, the file's: a text order is sorted.
int orderedTag(const dbase::Table& t, int col) {
    const auto& f = t.fields()[col];
    auto* index = t.index();
    if (!index || f.type != 'N') return -1;
    for (size_t i = 0; i < index->tags().size(); ++i) {
        const auto& e = index->expression(static_cast<int>(i));
        if (e.type() == dbase::KeyType::Numeric && e.termCount() == 1 &&
            dbase::KeyExpression::sameText(e.text(), f.name))
            return static_cast<int>(i);
    }
    return -1;
}

bool Attached::useTag(int field) {
    if (auto it = indexes.find(field); it != indexes.end() && it->second->isBuilt()) return false;
    if (orderedTag(*table, field) < 0) return false;
    const int n = ++tagLookups[field];
    // Each look-up brought in the index pages around its leaf: they are not
    // needed by the key index that answers from now on.
    if (n == 257) {
        try {
            table->index()->file().releasePages();
        } catch (const std::exception&) {
            // Only memory given back: the key index answers all the same.
        }
    }
    return n <= 256;
}

// idxNum: 0 full scan, 1 record number look-up, 2 key look-up, 3 records in
// the order of an index tag (4 set: descending); the column or tag is in the
// high bits.
int xBestIndex(sqlite3_vtab* vtab, sqlite3_index_info* info) {
    auto* vt = static_cast<VTable*>(vtab);
    const double rows = std::max<double>(1, vt->source->table->recordCount());
    int best = -1;
    int bestKind = 0;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (!c.usable || c.op != SQLITE_INDEX_CONSTRAINT_EQ) continue;
        if (c.iColumn < 0) {
            best = i, bestKind = 1;
            break;
        }
        if (bestKind == 0 && vt->source->isKey(c.iColumn)) best = i, bestKind = 2;
    }
    if (best < 0 && info->nOrderBy == 1 && info->aOrderBy[0].iColumn >= 0) {
        // Ordered by a numbered column with an index tag: read in that order,
        // which also answers max() and min() from one entry.
        int tag = orderedTag(*vt->source->table, info->aOrderBy[0].iColumn);
        if (tag >= 0) {
            info->idxNum = 3 | (info->aOrderBy[0].desc ? 4 : 0) | (tag << 8);
            info->orderByConsumed = 1;
            info->estimatedCost = 50 + rows * 10;
            info->estimatedRows = static_cast<sqlite3_int64>(rows);
            return SQLITE_OK;
        }
    }
    if (best < 0) {
        // Reading and decoding records is what costs; a key look-up reads a few.
        info->idxNum = 0;
        info->estimatedCost = 100 + rows * 10;
        info->estimatedRows = static_cast<sqlite3_int64>(rows);
        return SQLITE_OK;
    }
    info->aConstraintUsage[best].argvIndex = 1;
    info->aConstraintUsage[best].omit = 1;
    if (bestKind == 1) {
        info->idxNum = 1;
        info->estimatedCost = 1;
        info->estimatedRows = 1;
        info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
    } else {
        int col = info->aConstraint[best].iColumn;
        info->idxNum = 2 | (col << 8);
        // The table's own number (its first key column) is unique; other keys
        // repeat, and their records are read out of order, which costs more
        // than a scan's records do.
        bool unique =
            !vt->source->keyColumns.empty() &&
            lower(vt->source->table->fields()[col].name) == vt->source->keyColumns.front();
        double perKey = 1;
        if (!unique) {
            auto it = vt->source->indexes.find(col);
            if (it != vt->source->indexes.end() && it->second->isBuilt())
                perKey =
                    rows / std::max<double>(1, static_cast<double>(it->second->distinctKeys()));
            else
                perKey = std::max(1.0, rows / 10);
        }
        info->estimatedRows = static_cast<sqlite3_int64>(std::ceil(perKey));
        info->estimatedCost = 10 + 30 * perKey;
    }
    return SQLITE_OK;
}

int xOpen(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
    *out = new Cursor{};
    return SQLITE_OK;
}

int xClose(sqlite3_vtab_cursor* c) {
    delete static_cast<Cursor*>(c);
    return SQLITE_OK;
}

// Moves a look-up cursor to its next live candidate.
void seekList(Cursor* c) {
    auto& t = tableOf(c);
    while (c->pos < c->list.size()) {
        c->recno = c->list[c->pos++];
        if (c->recno > t.recordCount()) continue;
        if (c->liveList && c->checkField < 0) {
            c->loaded = false;
            c->eof = false;
            return;
        }
        std::string_view rec = t.recordAt(c->recno, c->copy);
        if (rec[0] == '*') continue;
        if (c->checkField >= 0 && t.value(rec, c->checkField).toText() != c->checkText) continue;
        c->record = rec;
        c->loaded = true;
        c->eof = false;
        return;
    }
    c->eof = true;
}

// Moves an ordered cursor to the record of its current entry.
void seekOrdered(Cursor* c) {
    auto& t = tableOf(c);
    for (; c->ordered->valid(); c->descending ? c->ordered->prev() : c->ordered->next()) {
        c->recno = c->ordered->recno();
        if (c->recno < 1 || c->recno > t.recordCount()) continue;
        std::string_view rec = t.recordAt(c->recno, c->copy);
        if (rec[0] == '*') continue;
        c->record = rec;
        c->loaded = true;
        c->eof = false;
        return;
    }
    c->eof = true;
}

// The key a look-up value stands for in a column, or nothing when no record
// can match (a fraction against an integer column, a null).
std::optional<int64_t> keyFor(const dbase::Field& f, sqlite3_value* v, std::string* text) {
    if (sqlite3_value_type(v) == SQLITE_NULL) return std::nullopt;
    if (f.type == 'N' || f.type == 'F' || f.type == 'D') {
        double d = sqlite3_value_double(v);
        if (sqlite3_value_numeric_type(v) == SQLITE_INTEGER) return sqlite3_value_int64(v);
        if (sqlite3_value_numeric_type(v) != SQLITE_FLOAT) return std::nullopt;
        // Beyond the range of a key (infinities and NaN included) nothing can
        // match, and the conversion would not be defined.
        if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return std::nullopt;
        if (d != std::trunc(d)) return std::nullopt;
        return static_cast<int64_t>(d);
    }
    const char* s = reinterpret_cast<const char*>(sqlite3_value_text(v));
    *text = std::string(s ? s : "", sqlite3_value_bytes(v));
    return KeyIndex::hashText(*text);
}

int xFilter(sqlite3_vtab_cursor* cur, int idxNum, const char*, int argc, sqlite3_value** argv) {
    auto* c = static_cast<Cursor*>(cur);
    auto* vt = static_cast<VTable*>(cur->pVtab);
    auto& t = *vt->source->table;
    c->scan.reset();
    c->ordered.reset();
    c->list.clear();
    c->pos = 0;
    c->checkField = -1;
    c->liveList = false;
    try {
        if ((idxNum & 3) == 0) {
            c->scan.emplace(t.scan());
            c->eof = !c->scan->next();
            if (!c->eof)
                c->recno = c->scan->recno(), c->record = c->scan->record(), c->loaded = true;
            return SQLITE_OK;
        }
        if ((idxNum & 3) == 3) {
            c->descending = idxNum & 4;
            const dbase::MdxFile& f = t.index()->file();
            c->ordered.emplace(c->descending ? f.last(idxNum >> 8) : f.first(idxNum >> 8));
            seekOrdered(c);
            return SQLITE_OK;
        }
        if ((idxNum & 3) == 1) {
            if (argc > 0 && sqlite3_value_numeric_type(argv[0]) == SQLITE_INTEGER) {
                sqlite3_int64 r = sqlite3_value_int64(argv[0]);
                if (r >= 1 && r <= t.recordCount()) c->list.push_back(static_cast<uint32_t>(r));
            }
        } else {
            int field = idxNum >> 8;
            c->liveList = true; // a tag and a key index hold live records only
            std::string text;
            auto key = keyFor(t.fields()[field], argv[0], &text);
            if (key && vt->source->useTag(field)) {
                c->list = t.index()->seekEqual(t.index()->tags()[orderedTag(t, field)].name,
                                               dbase::Value::integer(*key));
            } else if (key) {
                auto& index = vt->source->index(field);
                index.lookup(*key, c->list);
                if (index.isText()) c->checkField = field, c->checkText = text;
            }
        }
        seekList(c);
    } catch (const std::exception& e) {
        return setError(cur->pVtab, e.what());
    }
    return SQLITE_OK;
}

int xNext(sqlite3_vtab_cursor* cur) {
    auto* c = static_cast<Cursor*>(cur);
    try {
        if (c->ordered) {
            if (c->descending)
                c->ordered->prev();
            else
                c->ordered->next();
            seekOrdered(c);
        } else if (c->scan) {
            c->eof = !c->scan->next();
            if (!c->eof)
                c->recno = c->scan->recno(), c->record = c->scan->record(), c->loaded = true;
        } else {
            seekList(c);
        }
    } catch (const std::exception& e) {
        return setError(cur->pVtab, e.what());
    }
    return SQLITE_OK;
}

int xEof(sqlite3_vtab_cursor* cur) {
    return static_cast<Cursor*>(cur)->eof;
}

int xRowid(sqlite3_vtab_cursor* cur, sqlite3_int64* out) {
    *out = static_cast<Cursor*>(cur)->recno;
    return SQLITE_OK;
}

struct ContextSink {
    sqlite3_context* ctx;
    void integer(int64_t v) { sqlite3_result_int64(ctx, v); }
    void real(double v) { sqlite3_result_double(ctx, v); }
    void date(int32_t ymd) { sqlite3_result_int64(ctx, ymd); }
    void null() { sqlite3_result_null(ctx); }
    void text(std::string_view s) {
        sqlite3_result_text(ctx, s.empty() ? "" : s.data(), static_cast<int>(s.size()),
                            SQLITE_TRANSIENT);
    }
};

int xColumn(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int col) {
    auto* c = static_cast<Cursor*>(cur);
    if (sqlite3_vtab_nochange(ctx)) return SQLITE_OK; // an UPDATE that does not assign it
    try {
        if (!c->loaded) {
            c->record = tableOf(cur).recordAt(c->recno, c->copy);
            c->loaded = true;
        }
        ContextSink sink{ctx};
        emitField(tableOf(cur), c->record, col, sink);
    } catch (const std::exception& e) {
        sqlite3_result_error(ctx, e.what(), -1);
        return SQLITE_ERROR;
    }
    return SQLITE_OK;
}

// A value of a statement turned into what the field stores.
dbase::Value fieldValue(const dbase::Field& f, sqlite3_value* v) {
    int type = sqlite3_value_type(v);
    if (type == SQLITE_NULL) return {};
    switch (f.type) {
    case 'N':
    case 'F':
        if (type == SQLITE_INTEGER) return dbase::Value::integer(sqlite3_value_int64(v));
        if (type == SQLITE_FLOAT) return dbase::Value::real(sqlite3_value_double(v));
        if (sqlite3_value_numeric_type(v) == SQLITE_INTEGER)
            return dbase::Value::integer(sqlite3_value_int64(v));
        if (sqlite3_value_numeric_type(v) == SQLITE_FLOAT)
            return dbase::Value::real(sqlite3_value_double(v));
        {
            std::string s(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                          sqlite3_value_bytes(v));
            if (s.find_first_not_of(' ') == std::string::npos) return {};
            throw dbase::Error("\"" + s + "\" is not a number for field " + lower(f.name));
        }
    case 'D': {
        if (sqlite3_value_numeric_type(v) == SQLITE_INTEGER) {
            int64_t ymd = sqlite3_value_int64(v);
            auto d = dbase::Date::fromYmd(static_cast<int32_t>(ymd));
            if (ymd > 0 && ymd <= 99991231 && dbase::Date::isValid(d.year, d.month, d.day))
                return dbase::Value::date(d);
        }
        std::string s(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
        if (s.find_first_not_of(' ') == std::string::npos) return {};
        throw dbase::Error("Invalid date for field " + lower(f.name));
    }
    case 'L':
        if (sqlite3_value_numeric_type(v) == SQLITE_INTEGER)
            return dbase::Value::logical(sqlite3_value_int64(v) != 0);
        [[fallthrough]];
    default: {
        const char* s = reinterpret_cast<const char*>(sqlite3_value_text(v));
        return dbase::Value::text(std::string(s ? s : "", sqlite3_value_bytes(v)));
    }
    }
}

int xUpdate(sqlite3_vtab* vtab, int argc, sqlite3_value** argv, sqlite3_int64* rowid) {
    auto& t = *static_cast<VTable*>(vtab)->source->table;
    const auto& fields = t.fields();
    try {
        if (argc == 1) {
            t.markDeleted(static_cast<uint32_t>(sqlite3_value_int64(argv[0])));
            return SQLITE_OK;
        }
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
            if (sqlite3_value_type(argv[1]) != SQLITE_NULL)
                return setError(vtab, "The record number is given by the table");
            std::vector<dbase::Value> values;
            values.reserve(fields.size());
            for (size_t i = 0; i < fields.size(); ++i)
                values.push_back(fieldValue(fields[i], argv[2 + i]));
            *rowid = t.append(values);
            return SQLITE_OK;
        }
        sqlite3_int64 from = sqlite3_value_int64(argv[0]);
        if (sqlite3_value_int64(argv[1]) != from)
            return setError(vtab, "Record numbers cannot be changed");
        std::vector<std::pair<int, dbase::Value>> changes;
        for (size_t i = 0; i < fields.size(); ++i) {
            if (sqlite3_value_nochange(argv[2 + i])) continue;
            changes.emplace_back(static_cast<int>(i), fieldValue(fields[i], argv[2 + i]));
        }
        // Only the assigned fields are rewritten (SQLite marks the others), so
        // a field another program stored in its own form keeps it.
        if (!changes.empty()) t.update(static_cast<uint32_t>(from), changes);
    } catch (const std::exception& e) {
        return setError(vtab, e.what());
    }
    return SQLITE_OK;
}

// Runs a change-group step on the virtual table's table; an exception becomes
// the table's error message.
template <class F> int onTable(sqlite3_vtab* vtab, F step) {
    try {
        step(*static_cast<VTable*>(vtab)->source->table);
    } catch (const std::exception& e) {
        return setError(vtab, e.what());
    }
    return SQLITE_OK;
}

int xBegin(sqlite3_vtab* vtab) {
    return onTable(vtab, [](dbase::Table& t) {
        if (!t.inTransaction()) t.begin();
    });
}

// The table's count is written here: SQLite still rolls back after a failed
// sync, while what xCommit returns is not looked at.
int xSync(sqlite3_vtab* vtab) {
    return onTable(vtab, [](dbase::Table& t) { t.prepareCommit(); });
}

int xCommit(sqlite3_vtab* vtab) {
    return onTable(vtab, [](dbase::Table& t) { t.commit(); });
}

int xRollback(sqlite3_vtab* vtab) {
    return onTable(vtab, [](dbase::Table& t) { t.rollback(); });
}

sqlite3_module makeModule() {
    sqlite3_module m{};
    m.iVersion = 1;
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

ColumnType columnType(const char* decl) {
    if (!decl) return ColumnType::Other;
    std::string d = lower(decl);
    if (d == "integer") return ColumnType::Integer;
    if (d == "real") return ColumnType::Real;
    if (d == "text") return ColumnType::Text;
    if (d == "date") return ColumnType::Date;
    return ColumnType::Other;
}

// Where the name an error message ends with ("no such table: x") first
// stands in the statement as a whole word, when SQLite gives no position.
std::optional<size_t> namedOffset(const std::string& msg, std::string_view statement) {
    size_t colon = msg.rfind(": ");
    if (colon == std::string::npos || msg.compare(0, 8, "no such ") != 0) return std::nullopt;
    std::string name = lower(msg.substr(colon + 2));
    std::string low = lower(std::string(statement));
    auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (size_t at = low.find(name); at != std::string::npos; at = low.find(name, at + 1)) {
        bool starts = at == 0 || !word(low[at - 1]);
        bool ends = at + name.size() >= low.size() || !word(low[at + name.size()]);
        if (starts && ends) return at;
    }
    return std::nullopt;
}

// The tables of a plain "select * from a, b, c [where ...] [order by ...]"
// (translated text), and where its star stands; nothing for any other form
// (aliases, joins, grouping, unions, sub-selects, ordering by position).
std::optional<std::vector<std::string>> plainSelectStar(const std::string& sql, size_t& star) {
    std::vector<std::pair<std::string, size_t>> tokens; // lower-case text, offset
    for (size_t i = 0; i < sql.size();) {
        unsigned char c = static_cast<unsigned char>(sql[i]);
        if (std::isspace(c)) {
            ++i;
        } else if (c == '\'') {
            size_t k = i + 1;
            while (k < sql.size() &&
                   !(sql[k] == '\'' && (k + 1 >= sql.size() || sql[k + 1] != '\'')))
                k += sql[k] == '\'' ? 2 : 1;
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
            tokens.emplace_back(std::string(1, static_cast<char>(c)), i);
            ++i;
        }
    }
    if (tokens.size() < 4 || tokens[0].first != "select" || tokens[1].first != "*" ||
        tokens[2].first != "from")
        return std::nullopt;
    std::vector<std::string> tables;
    size_t k = 3;
    for (;;) {
        if (k >= tokens.size()) return std::nullopt;
        const std::string& name = tokens[k].first;
        if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_'))
            return std::nullopt;
        tables.push_back(sql.substr(tokens[k].second, name.size()));
        ++k;
        if (k < tokens.size() && tokens[k].first == ",") {
            ++k;
            continue;
        }
        if (k < tokens.size() && tokens[k].first != "where" && tokens[k].first != "order" &&
            tokens[k].first != ";")
            return std::nullopt; // an alias or a join
        break;
    }
    bool inOrder = false;
    for (size_t i = 3; i < tokens.size(); ++i) {
        const std::string& t = tokens[i].first;
        if (t == "select" || t == "group" || t == "union" || t == "intersect" || t == "except" ||
            t == "distinct" || t == "having" || t == "join" || t == "limit")
            return std::nullopt;
        if (t == "order")
            inOrder = true;
        else if (inOrder && std::isdigit(static_cast<unsigned char>(t[0])))
            return std::nullopt;
    }
    star = tokens[1].second;
    return tables;
}

} // namespace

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
    if (rc != SQLITE_DONE) throw Error(sqlite3_errmsg(sqlite3_db_handle(stmt)));
    return rs;
}

struct Engine::Impl {
    sqlite3* db = nullptr;
    std::map<std::string, Attached> tables; // by lower-case name

    void exec(const std::string& sql) {
        char* err = nullptr;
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
    sqlite3_create_module_v2(d->db, "dbase", &kModule, &d->tables, nullptr);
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
    try {
        detachAll();
    } catch (...) {
    }
    sqlite3_close_v2(d->db);
}

sqlite3* Engine::handle() const {
    return d->db;
}

void Engine::attach(const std::string& name, dbase::Table& table,
                    const std::vector<std::string>& keyColumns) {
    std::string key = lower(name);
    if (d->tables.count(key)) detach(key);
    Attached a{&table, {}, {}};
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
    if (!d->tables.count(key)) return;
    d->exec("DROP TABLE IF EXISTS temp.\"" + key + "\"");
    d->tables.erase(key);
}

void Engine::detachAll() {
    while (!d->tables.empty())
        detach(d->tables.begin()->first);
}

bool Engine::isAttached(const std::string& name) const {
    return d->tables.count(lower(name)) != 0;
}

// A plain select * whose rows are the tables' records, found after SQLite has
// filtered and ordered their record numbers: sorting a few numbers rather
// than every column of every row. The result keeps the record numbers and
// decodes a row when it is asked for. Null when the statement is not of that
// form.
std::shared_ptr<ResultSet> Engine::wideSelect(const std::string& sql) {
    size_t star = 0;
    auto names = plainSelectStar(sql, star);
    if (!names) return nullptr;
    std::vector<dbase::Table*> tables;
    for (const auto& n : *names) {
        auto it = d->tables.find(lower(n));
        if (it == d->tables.end()) return nullptr;
        for (const auto* seen : tables)
            if (seen == it->second.table) return nullptr;
        tables.push_back(it->second.table);
    }
    std::string rowids;
    for (size_t i = 0; i < names->size(); ++i)
        rowids += (i ? ", " : "") + (*names)[i] + ".rowid";
    const std::string rewritten = sql.substr(0, star) + rowids + sql.substr(star + 1);
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(d->db, rewritten.c_str(), static_cast<int>(rewritten.size()), &stmt,
                           &tail) != SQLITE_OK ||
        !stmt ||
        (tail && std::string_view(tail).find_first_not_of(" \t\r\n;") != std::string_view::npos)) {
        sqlite3_finalize(stmt);
        return nullptr; // the usual road will say what is wrong
    }
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(stmt, sqlite3_finalize);
    std::vector<ResultSet::Column> cols;
    for (const auto* t : tables)
        for (const auto& f : t->fields())
            cols.push_back({lower(f.name), columnType(declaredType(f).c_str())});
    auto rs = std::make_shared<ResultSet>(std::move(cols), tables);
    std::vector<uint32_t> recnos(tables.size());
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        for (size_t k = 0; k < tables.size(); ++k)
            recnos[k] = static_cast<uint32_t>(sqlite3_column_int64(stmt, static_cast<int>(k)));
        rs->addRecords(recnos.data());
    }
    if (rc != SQLITE_DONE) throw Error(sqlite3_errmsg(d->db));
    rs->watch();
    return rs;
}

Engine::Result Engine::run(std::string_view statement) {
    Translation tr = translate(statement);
    if (wideReads_) {
        try {
            if (auto rows = wideSelect(tr.text)) return Result{rows, 0};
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
        int off = sqlite3_error_offset(d->db);
        sqlite3_finalize(stmt);
        if (off >= 0)
            throw Error(
                positionedMessage(msg, statement, tr.originalOffset(static_cast<size_t>(off))));
        if (auto named = namedOffset(msg, statement))
            throw Error(positionedMessage(msg, statement, *named));
        throw Error(msg);
    }
    if (!stmt) throw Error("SQL statement cannot be empty");
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(stmt, sqlite3_finalize);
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
    if (sqlite3_column_count(stmt) > 0) {
        r.rows = collectRows(stmt);
        return r;
    }
    rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) throw Error(sqlite3_errmsg(d->db));
    r.changes = sqlite3_changes(d->db);
    return r;
}

std::shared_ptr<ResultSet> Engine::query(std::string_view statement) {
    Result r = run(statement);
    if (!r.rows) throw Error("The statement returns no rows");
    return r.rows;
}

} // namespace sql
