#include "vtable.h"

#include "dbase/index.h"
#include "dbase/keyexpr.h"

#include <cmath>

namespace sql {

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

// The index tag an equality on a numbered column is answered from: one whose
// key is the column, or a character key beginning with STR(column) (read by
// its prefix, as OFFCPT's str(oc_nuoffre)+str(oc_nucpt)); -1 when none.
int lookupTag(const dbase::Table& t, int col) {
    const int ordered = orderedTag(t, col);
    if (ordered >= 0) return ordered;
    const auto& f = t.fields()[col];
    auto* index = t.index();
    if (!index || f.type != 'N' || f.decimals != 0) return -1;
    for (size_t i = 0; i < index->tags().size(); ++i)
        if (index->expression(static_cast<int>(i)).leadsWithWholeNumber(col))
            return static_cast<int>(i);
    return -1;
}

bool Attached::useTag(int field) {
    if (auto it = indexes.find(field); it != indexes.end() && it->second->isBuilt()) return false;
    if (lookupTag(*table, field) < 0) return false;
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

// Chooses the plan (see Plan) and tells SQLite what it costs.
int xBestIndex(sqlite3_vtab* vtab, sqlite3_index_info* info) {
    auto* vt = static_cast<VTable*>(vtab);
    const double rows = std::max<double>(1, vt->source->table->recordCount());
    int best = -1;
    Plan bestKind = Plan::Scan;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (!c.usable || c.op != SQLITE_INDEX_CONSTRAINT_EQ) continue;
        if (c.iColumn < 0) {
            best = i, bestKind = Plan::RecordNumber;
            break;
        }
        if (bestKind == Plan::Scan && vt->source->isKey(c.iColumn))
            best = i, bestKind = Plan::KeyLookup;
    }
    if (best < 0 && info->nOrderBy == 1 && info->aOrderBy[0].iColumn >= 0) {
        // Ordered by a numbered column with an index tag: read in that order,
        // which also answers max() and min() from one entry.
        int tag = orderedTag(*vt->source->table, info->aOrderBy[0].iColumn);
        if (tag >= 0) {
            info->idxNum = encodePlan(Plan::TagOrder, tag, info->aOrderBy[0].desc);
            info->orderByConsumed = 1;
            info->estimatedCost = 50 + rows * 10;
            info->estimatedRows = static_cast<sqlite3_int64>(rows);
            return SQLITE_OK;
        }
    }
    if (best < 0) {
        // Reading and decoding records is what costs; a key look-up reads a few.
        info->idxNum = encodePlan(Plan::Scan);
        info->estimatedCost = 100 + rows * 10;
        info->estimatedRows = static_cast<sqlite3_int64>(rows);
        return SQLITE_OK;
    }
    info->aConstraintUsage[best].argvIndex = 1;
    info->aConstraintUsage[best].omit = 1;
    if (bestKind == Plan::RecordNumber) {
        info->idxNum = encodePlan(Plan::RecordNumber);
        info->estimatedCost = 1;
        info->estimatedRows = 1;
        info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
    } else {
        int col = info->aConstraint[best].iColumn;
        info->idxNum = encodePlan(Plan::KeyLookup, col);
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

} // namespace sql
