#include "vtable.h"

#include "fields.h"

#include "dbase/index.h"

#include <cmath>
#include <optional>

namespace sql {
namespace {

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

} // namespace

int xOpen(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
    *out = new Cursor{};
    return SQLITE_OK;
}

int xClose(sqlite3_vtab_cursor* c) {
    delete static_cast<Cursor*>(c);
    return SQLITE_OK;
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
    const Plan plan = planOf(idxNum);
    try {
        if (plan == Plan::Scan) {
            c->scan.emplace(t.scan());
            c->eof = !c->scan->next();
            if (!c->eof)
                c->recno = c->scan->recno(), c->record = c->scan->record(), c->loaded = true;
            return SQLITE_OK;
        }
        if (plan == Plan::TagOrder) {
            c->descending = isDescending(idxNum);
            const dbase::MdxFile& f = t.index()->file();
            const int tag = planTarget(idxNum);
            c->ordered.emplace(c->descending ? f.last(tag) : f.first(tag));
            seekOrdered(c);
            return SQLITE_OK;
        }
        if (plan == Plan::RecordNumber) {
            if (argc > 0 && sqlite3_value_numeric_type(argv[0]) == SQLITE_INTEGER) {
                sqlite3_int64 r = sqlite3_value_int64(argv[0]);
                if (r >= 1 && r <= t.recordCount()) c->list.push_back(static_cast<uint32_t>(r));
            }
        } else { // Plan::KeyLookup
            int field = planTarget(idxNum);
            c->liveList = true; // a tag and a key index hold live records only
            std::string text;
            auto key = keyFor(t.fields()[field], argv[0], &text);
            if (key && vt->source->useTag(field)) {
                c->list = t.index()->seekEqual(t.index()->tags()[lookupTag(t, field)].name,
                                               dbase::Value::integer(*key));
                // In file order, as a scan and the key index give them.
                std::sort(c->list.begin(), c->list.end());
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

} // namespace sql
