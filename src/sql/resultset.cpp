/*
 * Holds query result rows in one of two forms. Packed sets keep each row as a run of tagged cells
 * (varint integers, raw doubles, inline short texts, ids into a pool of long texts), built up in
 * scratch_ by the add* calls and copied by store() into large byte chunks that are addressed by a
 * 64-bit reference. Record sets instead keep width_ record numbers per row and decode a cell from
 * the table's record only when it is asked for. watch() hooks a Watch onto each table. The Watch
 * saves the first image of each held record the table changes, and recordOf prefers that image.
 * When the table's records end, detach() encodes every row into the packed form. Edits always
 * produce packed bytes: for a record set they go into patches_, and the row's first record number
 * is replaced by kPatched plus the patch index.
 */
#include "resultset.h"

#include "error.h"
#include "fields.h"

#include "dbase/table.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

namespace sql {
namespace {

// The first byte of every encoded cell. Empty, False and True carry no payload; skip() and value()
// switch on this byte to know what follows.
enum Tag : unsigned char { Empty, Int, Real, ShortText, PooledText, DateTag, False, True };

// Chunks of the arena are 1 MiB; a single row longer than that gets a chunk of exactly its own
// size.
constexpr size_t kChunk = 1 << 20;
// Texts of up to 32 bytes are stored inline, and longer ones by their pool id, so a long text
// repeated in many rows is kept only once.
constexpr size_t kInlineText = 32;

// Writes little-endian base-128: 7 bits per byte, with the high bit set on every byte but the
// last. For example, 300 (0x12C) becomes the bytes 0xAC 0x02.
void putVarint(std::string& out, uint64_t v) {
    while (v >= 0x80) {
        out += static_cast<char>((v & 0x7F) | 0x80);
        v >>= 7;
    }
    out += static_cast<char>(v);
}

// Reads bytes until one has a clear high bit and leaves p just past it, so callers can walk cell
// after cell.
uint64_t getVarint(const unsigned char*& p) {
    uint64_t v = 0;
    int shift = 0;
    while (*p & 0x80) {
        v |= uint64_t(*p++ & 0x7F) << shift;
        shift += 7;
    }
    v |= uint64_t(*p++) << shift;
    return v;
}

// Maps signed to unsigned so that small magnitudes stay short as varints: 0→0, -1→1, 1→2, -2→3.
// The term v >> 63 is all ones for a negative v.
uint64_t zigzag(int64_t v) {
    return (uint64_t(v) << 1) ^ uint64_t(v >> 63);
}
// Inverse of zigzag: 3 gives 1 ^ -1 = -2.
int64_t unzigzag(uint64_t v) {
    return int64_t(v >> 1) ^ -int64_t(v & 1);
}

// Lengths must match, and then each character is compared through std::tolower.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Skips one encoded cell.
void skip(const unsigned char*& p) {
    // The tag byte is consumed first; the default case covers the cells that have no payload.
    switch (*p++) {
    case Int:
    case PooledText:
    case DateTag:
        getVarint(p);
        break;
    case Real:
        p += 8;
        break;
    case ShortText: {
        uint64_t n = getVarint(p);
        p += n;
        break;
    }
    default:
        break;
    }
}

} // namespace

// Keeps the first image of each record of the rows that its table changes,
// and has the rows copied before the records stop being readable by number.
class ResultSet::Watch final : public dbase::RecordHook {
public:
    // Does not hook the table yet; start() does that once held has been filled.
    Watch(ResultSet& rs, dbase::Table& table) : rs_(rs), table_(table) {}
    // Removes the hook only if start() added it.
    ~Watch() override {
        if (attached_) table_.removeHook(this);
    }
    void start() {
        table_.addHook(this);
        attached_ = true;
    }
    // Keeps only the first image (a later change must not replace it), only for records that some
    // row holds, and only when there is a before image. Record numbers beyond held, such as
    // records appended after watch(), are ignored.
    void changed(uint32_t recno, std::string_view before, std::string_view) override {
        if (recno < held.size() && held[recno] && !before.empty() && !saved.count(recno))
            saved.emplace(recno, std::string(before));
    }
    void reset() override {}
    // detach() moves the watches out and destroys them, so nothing here may touch members after
    // this call.
    void recordsEnding() override { rs_.detach(); } // destroys this watch

    // Sized recordCount + 1 so a record number indexes it directly; slot 0 is never set.
    std::vector<bool> held; // by record number: a row holds it
    // The first image of each changed held record, by record number; recordOf reads these before
    // the table.
    std::unordered_map<uint32_t, std::string> saved;

private:
    ResultSet& rs_;
    dbase::Table& table_;
    bool attached_ = false;
};

namespace {

// Receives a single field from emitField as a Value for value(); each call overwrites the last.
struct ValueSink {
    Value v;
    void integer(int64_t x) { v = Value::integer(x); }
    void real(double x) { v = Value::real(x); }
    void date(int32_t ymd) { v = Value::date(Date::fromYmd(ymd)); }
    void null() { v = Value(); }
    void text(std::string_view s) { v = Value::text(std::string(s)); }
};

} // namespace

// A packed set: width_ stays 0, so every read goes through rows_.
ResultSet::ResultSet(std::vector<Column> columns) : columns_(std::move(columns)) {}

// Lists every field of every table in order as (table index, field index), so column c of the
// result reads source_[c]. width_ is the number of tables, that is, record numbers per row.
ResultSet::ResultSet(std::vector<Column> columns, std::vector<dbase::Table*> tables)
    : columns_(std::move(columns)), tables_(std::move(tables)), width_(tables_.size()) {
    for (size_t k = 0; k < tables_.size(); ++k)
        for (size_t f = 0; f < tables_[k]->fields().size(); ++f)
            source_.emplace_back(static_cast<int>(k), static_cast<int>(f));
    // The given columns must match the tables' fields one for one in count; otherwise construction
    // throws.
    if (source_.size() != columns_.size()) throw Error("The columns are not the tables' fields");
}

ResultSet::~ResultSet() = default;

// Does nothing for a packed set or when the watches already exist.
void ResultSet::watch() {
    if (!width_ || !watches_.empty()) return;
    for (size_t k = 0; k < width_; ++k) {
        auto w = std::make_unique<Watch>(*this, *tables_[k]);
        w->held.resize(size_t(tables_[k]->recordCount()) + 1);
        // Walks table k's column of the row-major recnos_, where row r's record for table k sits
        // at r * width_ + k. A patched row's first slot holds kPatched and so fails the bound
        // check.
        for (size_t i = k; i < recnos_.size(); i += width_)
            if (recnos_[i] < w->held.size()) w->held[recnos_[i]] = true;
        // The hook is attached only after held is complete, so changed() never sees a half-filled
        // map.
        w->start();
        watches_.push_back(std::move(w));
    }
}

// The saved first image wins over the table's current bytes, so a row keeps showing what it held
// when the set was filled.
std::string_view ResultSet::recordOf(size_t k, uint32_t recno) const {
    if (k < watches_.size()) {
        auto it = watches_[k]->saved.find(recno);
        if (it != watches_[k]->saved.end()) return it->second;
    }
    const dbase::Table& t = *tables_[k];
    // Record 0 or a number past the end yields an empty view, which callers read as a row of empty
    // cells.
    if (recno < 1 || recno > t.recordCount()) return {};
    // Rows are read cell by cell: the record is read once for its row.
    if (last_.size() != width_) last_.resize(width_);
    // Caches the last record read per table, because a row is decoded cell by cell and would
    // otherwise read the same record once per field.
    LastRecord& last = last_[k];
    if (last.recno != recno) {
        // Cleared before the read, so if recordAt throws, the cache does not claim the old record
        // number with bytes it may no longer hold.
        last.recno = 0;
        last.bytes = t.recordAt(recno, last.copy);
        last.recno = recno;
    }
    return last.bytes;
}

// Re-encodes one record row into scratch_ through the same add* calls a filling engine uses;
// CellSink forwards emitField's output to them.
void ResultSet::encodeRecordRow(size_t row) {
    struct CellSink {
        ResultSet& rs;
        void integer(int64_t v) { rs.addInteger(v); }
        void real(double v) { rs.addReal(v); }
        void date(int32_t ymd) { rs.addDate(ymd); }
        void null() { rs.addEmpty(); }
        void text(std::string_view v) { rs.addText(v); }
    } sink{*this};
    scratch_.clear();
    for (size_t k = 0; k < width_; ++k) {
        const dbase::Table& t = *tables_[k];
        std::string_view rec = recordOf(k, recnos_[row * width_ + k]);
        for (size_t f = 0; f < t.fields().size(); ++f) {
            // A missing record still takes one Empty cell per field, so every row keeps
            // columnCount cells.
            if (rec.empty())
                addEmpty();
            else
                emitField(t, rec, static_cast<int>(f), sink);
        }
    }
}

// Must run while the records are still readable, since unpatched rows are decoded from them here.
void ResultSet::detach() {
    if (!width_) return;
    std::vector<uint64_t> rows;
    rows.reserve(rowCount());
    for (size_t r = 0; r < rowCount(); ++r) {
        // A patched row already has packed bytes in the arena, so its reference is reused as is.
        if (patched(r)) {
            rows.push_back(patches_[recnos_[r * width_] & ~kPatched]);
        } else {
            encodeRecordRow(r);
            rows.push_back(store());
        }
    }
    rows_ = std::move(rows);
    width_ = 0;
    // Swapping with an empty deque releases its blocks, which clear() need not do.
    std::deque<uint32_t>().swap(recnos_);
    // Only the references are dropped; the patched rows' bytes stay in the chunks that rows_ now
    // points into.
    patches_.clear();
    source_.clear();
    tables_.clear();
    // Last: this may run inside a watch's own call.
    auto watches = std::move(watches_);
    // Leaves watches_ empty after the move, so rowCount and watch() see a plain packed set.
    watches_.clear();
}

// An exact name match (ignoring case) is tried first, so a column whose own name contains a dot is
// still found before the suffix is tried.
int ResultSet::columnIndex(std::string_view name) const {
    for (size_t i = 0; i < columns_.size(); ++i)
        if (sameName(columns_[i].name, name)) return static_cast<int>(i);
    // A qualified name ("offre.o_nuoffre") finds its bare column.
    if (auto dot = name.rfind('.'); dot != std::string_view::npos)
        return columnIndex(name.substr(dot + 1));
    return -1;
}

void ResultSet::addEmpty() {
    scratch_ += char(Empty);
}

// Example: -3 zigzags to 5, giving the tag byte then the single byte 0x05.
void ResultSet::addInteger(int64_t v) {
    scratch_ += char(Int);
    putVarint(scratch_, zigzag(v));
}

// The 8 raw bytes of the double, in host byte order; value() copies them back the same way.
void ResultSet::addReal(double d) {
    scratch_ += char(Real);
    char b[8];
    std::memcpy(b, &d, 8);
    scratch_.append(b, 8);
}

// Example: a 32-byte text is stored inline as tag, length and bytes; a 33-byte text is stored as
// tag and pool id.
void ResultSet::addText(std::string_view s) {
    if (s.size() <= kInlineText) {
        scratch_ += char(ShortText);
        putVarint(scratch_, s.size());
        scratch_ += s;
        return;
    }
    scratch_ += char(PooledText);
    putVarint(scratch_, poolId(s));
}

// Any yyyymmdd up to 99991231 fits in four varint bytes, since it is below 2^28.
void ResultSet::addDate(int32_t ymd) {
    scratch_ += char(DateTag);
    putVarint(scratch_, uint64_t(ymd));
}

// The value lives in the tag itself; no payload follows.
void ResultSet::addLogical(bool v) {
    scratch_ += char(v ? True : False);
}

// Open addressing with linear probing. Slots hold (hash, id + 1), so a second member of 0 marks an
// empty slot.
uint32_t ResultSet::poolId(std::string_view s) {
    // Grows before the table would become more than half full. The size is a power of two from
    // 1024 up, so masking the hash gives the home slot.
    if ((pool_.size() + 1) * 2 > poolSlots_.size()) {
        std::vector<std::pair<uint64_t, uint32_t>> old = std::move(poolSlots_);
        poolSlots_.assign(std::max<size_t>(1024, old.size() * 2), {0, 0});
        const size_t mask = poolSlots_.size() - 1;
        for (const auto& e : old) {
            if (!e.second) continue;
            size_t i = e.first & mask;
            while (poolSlots_[i].second)
                i = (i + 1) & mask;
            poolSlots_[i] = e;
        }
    }
    const uint64_t h = std::hash<std::string_view>{}(s);
    const size_t mask = poolSlots_.size() - 1;
    size_t i = h & mask;
    // Probes until an empty slot; the hash is compared first and the text only on a hash match.
    for (; poolSlots_[i].second; i = (i + 1) & mask) {
        const auto& e = poolSlots_[i];
        if (e.first == h && pool_[e.second - 1] == s) return e.second - 1;
    }
    // pool_ is a deque, so appending never moves the existing strings.
    pool_.emplace_back(s);
    // Stores id + 1: the first text gets slot value 1 and returns id 0.
    poolSlots_[i] = {h, static_cast<uint32_t>(pool_.size())};
    return static_cast<uint32_t>(pool_.size() - 1);
}

// Missing trailing values encode as Empty and values past columnCount are ignored, so every row
// has exactly columnCount cells.
uint64_t ResultSet::encode(const std::vector<Value>& values) {
    scratch_.clear();
    for (int i = 0; i < columnCount(); ++i) {
        const Value& v = i < static_cast<int>(values.size()) ? values[i] : Value();
        switch (v.kind()) {
        case Value::Kind::Empty:
            addEmpty();
            break;
        case Value::Kind::Integer:
            addInteger(v.toInteger());
            break;
        case Value::Kind::Double:
            addReal(v.toDouble());
            break;
        case Value::Kind::Text:
            addText(v.textRef());
            break;
        case Value::Kind::Date:
            addDate(v.date().ymd());
            break;
        case Value::Kind::Logical:
            addLogical(v.logical());
            break;
        }
    }
    return store();
}

uint64_t ResultSet::store() {
    const std::string& out = scratch_;
    // A new chunk is started when none exists or the row would overflow the last one; the tail of
    // the old chunk is left unused.
    if (chunks_.empty() || used_ + out.size() > chunkSizes_.back()) {
        size_t size = std::max(kChunk, out.size());
        chunks_.push_back(std::make_unique<unsigned char[]>(size));
        chunkSizes_.push_back(size);
        used_ = 0;
    }
    std::memcpy(chunks_.back().get() + used_, out.data(), out.size());
    // Example: chunk 2 at offset 100 gives (2 << 32) | 100; rowBytes splits it back the same way.
    uint64_t ref = (uint64_t(chunks_.size() - 1) << 32) | used_;
    used_ += out.size();
    return ref;
}

void ResultSet::appendRow(const std::vector<Value>& values) {
    rows_.push_back(encode(values));
}

const unsigned char* ResultSet::rowBytes(size_t row) const {
    // For a record set this is reached only for patched rows, whose first number indexes patches_.
    uint64_t ref = width_ ? patches_[recnos_[row * width_] & ~kPatched] : rows_.at(row);
    return chunks_[ref >> 32].get() + (ref & 0xFFFFFFFF);
}

Value ResultSet::value(size_t row, int col) const {
    // An out-of-range column reads as an empty Value. An out-of-range row throws: here for record
    // sets, and through rows_.at for packed ones.
    if (col < 0 || col >= columnCount()) return {};
    if (width_) {
        if (row >= rowCount()) throw std::out_of_range("ResultSet row");
        if (!patched(row)) {
            const auto [k, f] = source_[col];
            ValueSink sink;
            try {
                std::string_view rec = recordOf(k, recnos_[row * width_ + k]);
                // A missing record reads as empty, as encodeRecordRow would store it.
                if (rec.empty()) return {};
                emitField(*tables_[k], rec, f, sink);
            } catch (const std::exception&) {
                return {}; // a damaged record or memo reads empty; check reports it
            }
            return std::move(sink.v);
        }
    }
    const unsigned char* p = rowBytes(row);
    // Cells have varying lengths, so reaching column col means skipping every cell before it.
    for (int i = 0; i < col; ++i)
        skip(p);
    switch (*p++) {
    case Int:
        return Value::integer(unzigzag(getVarint(p)));
    case Real: {
        double d;
        std::memcpy(&d, p, 8);
        return Value::real(d);
    }
    case ShortText: {
        uint64_t n = getVarint(p);
        return Value::text(std::string(reinterpret_cast<const char*>(p), n));
    }
    case PooledText:
        return Value::text(pool_[getVarint(p)]);
    case DateTag:
        // Dates were stored as the unsigned cast of an int32; casting back restores negative
        // values too.
        return Value::date(Date::fromYmd(static_cast<int32_t>(getVarint(p))));
    case False:
        return Value::logical(false);
    case True:
        return Value::logical(true);
    default:
        return {};
    }
}

std::vector<Value> ResultSet::row(size_t r) const {
    std::vector<Value> out;
    out.reserve(columns_.size());
    for (int i = 0; i < columnCount(); ++i)
        out.push_back(value(r, i));
    return out;
}

// The name is checked before the current row, so an unknown field is reported even at eof.
Value ResultSet::field(std::string_view name) const {
    int col = columnIndex(name);
    if (col < 0) throw Error("Field '" + std::string(name) + "' not found");
    if (eof()) throw Error("No current record");
    return value(current_, col);
}

void ResultSet::setFields(const std::vector<std::pair<std::string, Value>>& changes) {
    if (eof()) throw Error("No current record");
    // Edits the decoded whole row, so the unchanged cells are re-encoded with the new ones; an
    // unknown name throws before anything is stored.
    std::vector<Value> r = row(current_);
    for (const auto& [name, v] : changes) {
        int col = columnIndex(name);
        if (col < 0) throw Error("Field '" + name + "' not found");
        r[col] = v;
    }
    // The old bytes stay in the arena; only the reference moves.
    if (!width_) {
        rows_[current_] = encode(r);
    } else if (patched(current_)) {
        patches_[recnos_[current_ * width_] & ~kPatched] = encode(r);
    } else {
        // The row's other record numbers stay in place, so rowCount and the row's width are
        // unchanged.
        patches_.push_back(encode(r));
        recnos_[current_ * width_] = kPatched | static_cast<uint32_t>(patches_.size() - 1);
    }
}

// Deleting shifts the following rows up into current_, so next() would skip the row that followed.
void ResultSet::deleteCurrentRow() {
    if (eof()) return;
    if (width_) {
        auto at = recnos_.begin() + static_cast<ptrdiff_t>(current_ * width_);
        recnos_.erase(at, at + static_cast<ptrdiff_t>(width_));
    } else {
        rows_.erase(rows_.begin() + static_cast<ptrdiff_t>(current_));
    }
    // Deleting the last row moves current_ back onto the new last row; for example, with 3 rows,
    // deleting row 2 leaves current_ at 1. Deleting the only row leaves current_ at 0, which is
    // then eof.
    if (current_ >= rowCount() && current_ > 0) current_ = rowCount() - 1;
}

} // namespace sql
