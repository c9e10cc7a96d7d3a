#include "keyindex.h"

#include "fields.h"

#include <algorithm>
#include <charconv>

namespace sql {
namespace {

uint64_t mix(int64_t k) {
    uint64_t x = static_cast<uint64_t>(k);
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb3fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

} // namespace

KeyIndex::KeyIndex(dbase::Table& table, int field) : table_(table), field_(field) {
    char type = table.fields()[field].type;
    text_ = type != 'N' && type != 'F' && type != 'D';
    wholeNumber_ = type == 'N' && table.fields()[field].decimals == 0;
    table_.addHook(this);
}

KeyIndex::~KeyIndex() {
    table_.removeHook(this);
}

int64_t KeyIndex::hashText(std::string_view s) {
    uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : s)
        h = (h ^ c) * 1099511628211ULL;
    return static_cast<int64_t>(h);
}

namespace {

// A whole number as such a field usually holds it: blanks, then digits, with
// a minus sign perhaps. Anything else (or too long) is left to emitField.
std::optional<int64_t> plainWholeNumber(std::string_view raw) {
    size_t i = 0;
    while (i < raw.size() && raw[i] == ' ')
        ++i;
    if (i == raw.size()) return 0; // blank reads 0
    const bool negative = raw[i] == '-';
    if (negative) ++i;
    if (i == raw.size() || raw.size() - i > 18) return std::nullopt;
    int64_t v = 0;
    for (; i < raw.size(); ++i) {
        if (raw[i] < '0' || raw[i] > '9') return std::nullopt;
        v = v * 10 + (raw[i] - '0');
    }
    return negative ? -v : v;
}

} // namespace

std::optional<int64_t> KeyIndex::keyOf(std::string_view record) const {
    if (record.empty() || record[0] == '*') return std::nullopt;
    // Every record of a table is keyed when the index is built: the common
    // form of a number is read here, as emitField would read it.
    if (wholeNumber_)
        if (auto v = plainWholeNumber(table_.rawField(record, field_))) return v;
    // The field as the engine reads it, so a key always matches what a
    // statement compares it with.
    struct KeySink {
        bool isText;
        std::optional<int64_t> key;
        void integer(int64_t v) { key = v; }
        void real(double d) {
            if (d == static_cast<double>(static_cast<int64_t>(d))) key = static_cast<int64_t>(d);
        }
        void date(int32_t ymd) { key = ymd; }
        void null() { key = isText ? hashText("") : 0; }
        void text(std::string_view s) { key = hashText(s); }
    } sink{text_, std::nullopt};
    emitField(table_, record, field_, sink);
    return sink.key;
}

KeyIndex::Slot* KeyIndex::find(int64_t key) {
    if (slots_.empty()) return nullptr;
    size_t mask = slots_.size() - 1;
    for (size_t i = mix(key) & mask;; i = (i + 1) & mask) {
        Slot& s = slots_[i];
        if (s.head == 0 && s.tail == 0) return &s; // empty: where it would go
        if (s.key == key) return &s;
    }
}

void KeyIndex::grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(std::max<size_t>(64, old.size() * 2), Slot{0, 0, 0});
    for (const Slot& s : old) {
        if (s.head == 0 && s.tail == 0) continue;
        *find(s.key) = s;
    }
}

void KeyIndex::insert(int64_t key, uint32_t recno) {
    if ((used_ + 1) * 2 > slots_.size()) grow();
    if (next_.size() <= recno) next_.resize(std::max<size_t>(recno + 1, next_.size() * 3 / 2), 0);
    Slot* s = find(key);
    next_[recno] = 0;
    if (s->head == 0 && s->tail == 0) {
        *s = Slot{key, recno, recno};
        ++used_;
        return;
    }
    if (s->head == 0) { // a key whose records all went away
        s->head = s->tail = recno;
        return;
    }
    if (recno > s->tail) { // the usual case: appended records come last
        next_[s->tail] = recno;
        s->tail = recno;
        return;
    }
    // Keep the chain in record order.
    uint32_t prev = 0, cur = s->head;
    while (cur && cur < recno)
        prev = cur, cur = next_[cur];
    next_[recno] = cur;
    if (prev)
        next_[prev] = recno;
    else
        s->head = recno;
}

void KeyIndex::remove(int64_t key, uint32_t recno) {
    Slot* s = find(key);
    if (!s || (s->head == 0 && s->tail == 0)) return;
    uint32_t prev = 0, cur = s->head;
    while (cur && cur != recno)
        prev = cur, cur = next_[cur];
    if (!cur) return;
    if (prev)
        next_[prev] = next_[cur];
    else
        s->head = next_[cur];
    if (s->tail == recno) s->tail = prev;
    // An emptied key keeps its slot (head 0, tail marks it used) so probing
    // chains stay intact; it is reused when the key comes back.
    if (s->head == 0) s->tail = UINT32_MAX;
    next_[cur] = 0;
}

void KeyIndex::build() {
    slots_.clear();
    next_.assign(table_.recordCount() + 1, 0);
    used_ = 0;
    for (auto s = table_.scan(); s.next();)
        if (auto k = keyOf(s.record())) insert(*k, s.recno());
    built_ = true;
}

void KeyIndex::lookup(int64_t key, std::vector<uint32_t>& out) {
    out.clear();
    if (!built_ && !scanned_) {
        // One look-up reads the table once; only a second one pays for the index.
        scanned_ = true;
        for (auto s = table_.scan(); s.next();)
            if (keyOf(s.record()) == key) out.push_back(s.recno());
        return;
    }
    if (!built_) build();
    Slot* s = find(key);
    if (!s) return;
    for (uint32_t r = s->head; r; r = next_[r])
        out.push_back(r);
}

size_t KeyIndex::distinctKeys() {
    if (!built_) build();
    return used_;
}

void KeyIndex::changed(uint32_t recno, std::string_view before, std::string_view after) {
    if (!built_) return;
    auto oldKey = before.empty() ? std::nullopt : keyOf(before);
    auto newKey = after.empty() ? std::nullopt : keyOf(after);
    if (oldKey == newKey) return;
    if (oldKey) remove(*oldKey, recno);
    if (newKey) insert(*newKey, recno);
}

void KeyIndex::reset() {
    built_ = scanned_ = false;
    slots_.clear();
    next_.clear();
    used_ = 0;
}

} // namespace sql
