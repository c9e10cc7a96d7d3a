#include "vtable.h"

#include "dbase/error.h"

namespace sql {
namespace {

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

} // namespace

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

int xBegin(sqlite3_vtab* vtab) {
    return onTable(vtab, [](dbase::Table& t) {
        if (!t.inTransaction()) t.begin();
    });
}

// The table's count is written here: SQLite still rolls back after a failed
// sync, while what xCommit returns is not looked at. Inside a group of
// statements the table stays in its group until the engine commits it.
int xSync(sqlite3_vtab* vtab) {
    if (static_cast<VTable*>(vtab)->source->group->open) return SQLITE_OK;
    return onTable(vtab, [](dbase::Table& t) { t.prepareCommit(); });
}

int xCommit(sqlite3_vtab* vtab) {
    if (static_cast<VTable*>(vtab)->source->group->open) return SQLITE_OK;
    return onTable(vtab, [](dbase::Table& t) { t.commit(); });
}

// A statement that fails inside a group cannot be taken back alone: its
// table holds the earlier statements' changes too. The whole group goes.
int xRollback(sqlite3_vtab* vtab) {
    GroupState& g = *static_cast<VTable*>(vtab)->source->group;
    if (g.open) {
        if (!g.failed) g.why = "A statement of the change group failed";
        g.failed = true;
        return SQLITE_OK;
    }
    return onTable(vtab, [](dbase::Table& t) { t.rollback(); });
}

} // namespace sql
