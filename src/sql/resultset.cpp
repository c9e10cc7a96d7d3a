#include "resultset.h"

#include "error.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace sql {
namespace {

enum Tag : unsigned char { Empty, Int, Real, ShortText, PooledText, DateTag, False, True };

constexpr size_t kChunk = 1 << 20;
constexpr size_t kInlineText = 32;

void putVarint(std::string& out, uint64_t v) {
    while (v >= 0x80) {
        out += static_cast<char>((v & 0x7F) | 0x80);
        v >>= 7;
    }
    out += static_cast<char>(v);
}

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

uint64_t zigzag(int64_t v) { return (uint64_t(v) << 1) ^ uint64_t(v >> 63); }
int64_t unzigzag(uint64_t v) { return int64_t(v >> 1) ^ -int64_t(v & 1); }

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Skips one encoded cell.
void skip(const unsigned char*& p) {
    switch (*p++) {
    case Int: case PooledText: case DateTag: getVarint(p); break;
    case Real: p += 8; break;
    case ShortText: {
        uint64_t n = getVarint(p);
        p += n;
        break;
    }
    default: break;
    }
}

} // namespace

ResultSet::ResultSet(std::vector<Column> columns) : columns_(std::move(columns)) {}

int ResultSet::columnIndex(std::string_view name) const {
    for (size_t i = 0; i < columns_.size(); ++i)
        if (sameName(columns_[i].name, name)) return static_cast<int>(i);
    // A qualified name ("offre.o_nuoffre") finds its bare column.
    if (auto dot = name.rfind('.'); dot != std::string_view::npos) return columnIndex(name.substr(dot + 1));
    return -1;
}

uint64_t ResultSet::encode(const std::vector<Value>& values) {
    std::string& out = scratch_;
    out.clear();
    for (int i = 0; i < columnCount(); ++i) {
        const Value& v = i < static_cast<int>(values.size()) ? values[i] : Value();
        switch (v.kind()) {
        case Value::Kind::Empty: out += char(Empty); break;
        case Value::Kind::Integer: out += char(Int); putVarint(out, zigzag(v.toInteger())); break;
        case Value::Kind::Double: {
            out += char(Real);
            double d = v.toDouble();
            char b[8];
            std::memcpy(b, &d, 8);
            out.append(b, 8);
            break;
        }
        case Value::Kind::Text: {
            const std::string& s = v.textRef();
            if (s.size() <= kInlineText) {
                out += char(ShortText);
                putVarint(out, s.size());
                out += s;
            } else {
                auto it = poolIndex_.find(s);
                uint32_t id;
                if (it != poolIndex_.end()) {
                    id = it->second;
                } else {
                    id = static_cast<uint32_t>(pool_.size());
                    pool_.push_back(s);
                    poolIndex_.emplace(pool_.back(), id);
                }
                out += char(PooledText);
                putVarint(out, id);
            }
            break;
        }
        case Value::Kind::Date: out += char(DateTag); putVarint(out, uint64_t(v.date().ymd())); break;
        case Value::Kind::Logical: out += char(v.logical() ? True : False); break;
        }
    }
    if (chunks_.empty() || used_ + out.size() > chunkSizes_.back()) {
        size_t size = std::max(kChunk, out.size());
        chunks_.push_back(std::make_unique<unsigned char[]>(size));
        chunkSizes_.push_back(size);
        used_ = 0;
    }
    std::memcpy(chunks_.back().get() + used_, out.data(), out.size());
    uint64_t ref = (uint64_t(chunks_.size() - 1) << 32) | used_;
    used_ += out.size();
    return ref;
}

void ResultSet::appendRow(const std::vector<Value>& values) { rows_.push_back(encode(values)); }

const unsigned char* ResultSet::rowBytes(size_t row) const {
    uint64_t ref = rows_.at(row);
    return chunks_[ref >> 32].get() + (ref & 0xFFFFFFFF);
}

Value ResultSet::value(size_t row, int col) const {
    if (col < 0 || col >= columnCount()) return {};
    const unsigned char* p = rowBytes(row);
    for (int i = 0; i < col; ++i) skip(p);
    switch (*p++) {
    case Int: return Value::integer(unzigzag(getVarint(p)));
    case Real: {
        double d;
        std::memcpy(&d, p, 8);
        return Value::real(d);
    }
    case ShortText: {
        uint64_t n = getVarint(p);
        return Value::text(std::string(reinterpret_cast<const char*>(p), n));
    }
    case PooledText: return Value::text(pool_[getVarint(p)]);
    case DateTag: return Value::date(Date::fromYmd(static_cast<int32_t>(getVarint(p))));
    case False: return Value::logical(false);
    case True: return Value::logical(true);
    default: return {};
    }
}

std::vector<Value> ResultSet::row(size_t r) const {
    std::vector<Value> out;
    out.reserve(columns_.size());
    for (int i = 0; i < columnCount(); ++i) out.push_back(value(r, i));
    return out;
}

Value ResultSet::field(std::string_view name) const {
    int col = columnIndex(name);
    if (col < 0) throw Error("Field '" + std::string(name) + "' not found");
    if (eof()) throw Error("No current record");
    return value(current_, col);
}

void ResultSet::setFields(const std::vector<std::pair<std::string, Value>>& changes) {
    if (eof()) throw Error("No current record");
    std::vector<Value> r = row(current_);
    for (const auto& [name, v] : changes) {
        int col = columnIndex(name);
        if (col < 0) throw Error("Field '" + name + "' not found");
        r[col] = v;
    }
    rows_[current_] = encode(r);
}

void ResultSet::deleteCurrentRow() {
    if (eof()) return;
    rows_.erase(rows_.begin() + static_cast<ptrdiff_t>(current_));
    if (current_ >= rows_.size() && current_ > 0) current_ = rows_.size() - 1;
}

} // namespace sql
