#include "table.h"

#include "error.h"
#include "index.h"
#include "journal.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <ctime>
#include <system_error>
#include <unordered_set>

namespace fs = std::filesystem;

namespace dbase {
namespace {

constexpr size_t kScanBytes = 256 * 1024;
// What a change group holds in memory before it sends it on (Table::sendOn).
size_t gGroupMemory = 4u << 20;
// Above this size a table or memo file is read at random by the system, not
// through its mapping (see recordAt).
constexpr uint64_t kMappedLookUps = 8u << 20;

uint32_t get32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}
uint16_t get16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
void put32(unsigned char* p, uint32_t v) {
    p[0] = v & 0xFF, p[1] = (v >> 8) & 0xFF, p[2] = (v >> 16) & 0xFF, p[3] = v >> 24;
}
void put16(unsigned char* p, uint32_t v) {
    p[0] = v & 0xFF, p[1] = (v >> 8) & 0xFF;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

std::string upper(std::string s) {
    for (auto& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

void today(unsigned char* ymd) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    ymd[0] = static_cast<unsigned char>(tm.tm_year); // years since 1900
    ymd[1] = static_cast<unsigned char>(tm.tm_mon + 1);
    ymd[2] = static_cast<unsigned char>(tm.tm_mday);
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\0'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.remove_suffix(1);
    return s;
}

// A file beside `wanted` whose name matches it without regard to case.
fs::path findNoCase(const fs::path& wanted) {
    std::error_code ec;
    if (fs::exists(wanted, ec)) return wanted;
    fs::path dir = wanted.has_parent_path() ? wanted.parent_path() : fs::path(".");
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        if (equalsNoCase(e.path().filename().string(), wanted.filename().string())) return e.path();
    }
    return wanted;
}

bool versionAccepted(uint8_t v) {
    // The dBASE III/IV family: 0x03, 0x83, 0x8B, 0x43, 0x63, 0xCB.
    return (v & 0x07) == 0x03;
}

Value parseNumber(std::string_view raw, const Field& f) {
    std::string_view s = trim(raw);
    if (s.empty()) return {};
    if (s.find_first_not_of('*') == std::string_view::npos) return Value::integer(0);
    if (s.front() == '+') s.remove_prefix(1);
    bool decimal =
        f.type == 'F' || f.decimals > 0 || s.find_first_of(".eE") != std::string_view::npos;
    if (!decimal) {
        int64_t v = 0;
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        if (ec == std::errc() && p == s.data() + s.size()) return Value::integer(v);
    }
    double d = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    if (ec != std::errc()) return Value::integer(0);
    return Value::real(d);
}

Value parseDate(std::string_view raw) {
    if (raw.size() < 8) return {};
    int v[8];
    for (int i = 0; i < 8; ++i) {
        if (raw[i] < '0' || raw[i] > '9') return {};
        v[i] = raw[i] - '0';
    }
    int y = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
    int m = v[4] * 10 + v[5], d = v[6] * 10 + v[7];
    if (!Date::isValid(y, m, d)) return {};
    return Value::date(Date{y, m, d});
}

std::string formatNumber(const Value& v, const Field& f) {
    char buf[400];
    std::to_chars_result r{};
    switch (v.kind()) {
    case Value::Kind::Empty:
        return {};
    case Value::Kind::Integer:
        r = std::to_chars(buf, buf + sizeof buf, v.toInteger());
        if (f.decimals > 0) {
            *r.ptr++ = '.';
            for (int i = 0; i < f.decimals; ++i)
                *r.ptr++ = '0';
        }
        return std::string(buf, r.ptr);
    case Value::Kind::Text: {
        std::string_view s = trim(v.textRef());
        if (s.empty()) return {};
        double d = 0;
        auto [p, ec] = std::from_chars(s.data() + (s.front() == '+'), s.data() + s.size(), d);
        if (ec != std::errc() || p != s.data() + s.size())
            throw Error("\"" + v.textRef() + "\" is not a number for field " + f.name);
        return formatNumber(Value::real(d), f);
    }
    default:
        break;
    }
    double d = v.toDouble();
    if (!(d == d) || d > 1e300 || d < -1e300) return std::string(f.width + 1, '*');
    r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, f.decimals);
    std::string s(buf, r.ptr);
    if (s.front() == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return s;
}

} // namespace

fs::path memoPathFor(const fs::path& dbf) {
    return companionPath(dbf, ".dbt");
}

fs::path companionPath(const fs::path& dbf, std::string_view ext) {
    fs::path p = dbf;
    std::string e = dbf.extension().string();
    bool lowerExt = !e.empty() && std::islower(static_cast<unsigned char>(e.back()));
    p.replace_extension(lowerExt || e.empty() ? std::string(ext) : upper(std::string(ext)));
    return findNoCase(p);
}

namespace {
fs::path packMarker(const fs::path& dbf) {
    fs::path p = dbf;
    p.replace_extension(".pack");
    return p;
}
fs::path withSuffix(const fs::path& p, const char* suffix) {
    return fs::path(p.string() + suffix);
}
} // namespace

bool recoverPack(const fs::path& dbf) {
    std::error_code ec;
    const fs::path marker = packMarker(dbf);
    const fs::path memo = memoPathFor(dbf);
    const fs::path newDbf = withSuffix(dbf, ".new"), newMemo = withSuffix(memo, ".new");
    if (fs::exists(marker, ec)) {
        // The new files were complete before the marker was written: finish.
        // A rename that fails stops here and keeps the marker, so the next
        // open tries again; the memo numbers of either table fit only their
        // own memo file.
        if (fs::exists(newMemo, ec)) {
            fs::rename(newMemo, memo, ec);
            if (ec) return false;
        }
        if (fs::exists(newDbf, ec)) {
            fs::rename(newDbf, dbf, ec);
            if (ec) return false;
        }
        syncFolder(dbf.parent_path());
        fs::remove(marker, ec);
    } else {
        // An unfinished pack: the originals are untouched.
        fs::remove(newDbf, ec);
        fs::remove(newMemo, ec);
    }
    return true;
}

// ---------------------------------------------------------------------------

Table::~Table() {
    // A change group never committed did not happen.
    if (txn_) {
        try {
            rollback();
        } catch (...) {
        }
    }
    endRecords();
}

std::unique_ptr<Table> Table::create(const fs::path& dbf, const std::vector<Field>& fields,
                                     CodePage cp) {
    if (fields.empty() || fields.size() > 255)
        throw Error("Could not create \"" + dbf.string() + "\"");
    std::unique_ptr<Table> t(new Table);
    t->cp_ = cp;
    t->path_ = dbf;
    int offset = 0;
    bool memo = false;
    for (Field f : fields) {
        f.name = upper(f.name);
        switch (f.type) {
        case 'D':
            f.width = 8, f.decimals = 0;
            break;
        case 'M':
            f.width = 10, f.decimals = 0, memo = true;
            break;
        case 'L':
            f.width = 1, f.decimals = 0;
            break;
        case 'C':
            f.decimals = 0;
            [[fallthrough]];
        case 'N':
        case 'F':
            if (f.width < 1 || f.width > 254 || ((f.type != 'C') && f.width > 20) ||
                f.decimals < 0 || (f.decimals > 0 && f.decimals > f.width - 2))
                throw Error("Could not create \"" + dbf.string() + "\": bad width for field " +
                            f.name);
            break;
        default:
            throw Error("Could not create \"" + dbf.string() + "\": bad type for field " + f.name);
        }
        if (f.name.empty() || f.name.size() > 10)
            throw Error("Could not create \"" + dbf.string() + "\": bad field name " + f.name);
        f.offset = offset;
        offset += f.width;
        t->fields_.push_back(f);
    }
    t->version_ = memo ? 0x8B : 0x03;
    t->languageDriver_ = languageDriverFor(cp);
    t->headerLength_ = 32 + 32 * static_cast<uint32_t>(fields.size()) + 1;
    t->recordLength_ = 1 + offset;
    if (t->recordLength_ > 65535)
        throw Error("Could not create \"" + dbf.string() + "\": records too long");

    std::string head(t->headerLength_ + 1, '\0');
    auto* h = reinterpret_cast<unsigned char*>(head.data());
    h[0] = t->version_;
    today(h + 1);
    put16(h + 8, t->headerLength_);
    put16(h + 10, t->recordLength_);
    h[29] = t->languageDriver_;
    for (size_t i = 0; i < t->fields_.size(); ++i) {
        unsigned char* d = h + 32 + 32 * i;
        const Field& f = t->fields_[i];
        std::memcpy(d, f.name.data(), f.name.size());
        d[11] = static_cast<unsigned char>(f.type);
        d[16] = static_cast<unsigned char>(f.width);
        d[17] = static_cast<unsigned char>(f.decimals);
    }
    h[t->headerLength_ - 1] = 0x0D;
    h[t->headerLength_] = 0x1A;

    // The memo file first: a table that names memo fields is never left without one.
    try {
        if (memo) {
            fs::path mp = dbf;
            std::string ext = dbf.extension().string();
            mp.replace_extension(
                !ext.empty() && std::isupper(static_cast<unsigned char>(ext.back())) ? ".DBT"
                                                                                     : ".dbt");
            // A memo file left without its table may still hold texts someone
            // wants back: it is put aside, not overwritten.
            std::error_code ec;
            fs::path found = findNoCase(mp);
            if (fs::exists(found, ec)) {
                fs::path aside = withSuffix(found, ".orphan");
                for (int n = 1; fs::exists(aside, ec); ++n)
                    aside = withSuffix(found, (".orphan" + std::to_string(n)).c_str());
                fs::rename(found, aside, ec);
                if (ec) throw Error("Could not create \"" + dbf.string() + "\"");
            }
            MemoFile::create(mp, MemoFile::Kind::DBase4, dbf.stem().string());
        }
        File f(dbf, File::Mode::Create);
        f.writeAt(0, head);
    } catch (const Error&) {
        throw Error("Could not create \"" + dbf.string() + "\"");
    }
    t->openFiles(dbf);
    return t;
}

std::unique_ptr<Table> Table::open(const fs::path& dbf, OpenOptions options) {
    std::unique_ptr<Table> t(new Table);
    t->openFiles(findNoCase(dbf), options.readOnly);
    // The file's own mark decides; the caller knows what an unmarked file holds.
    t->cp_ = codePageForLanguageDriver(t->languageDriver_)
                 .value_or(options.unmarkedCodePage.value_or(CodePage::Cp437));
    return t;
}

void Table::openFiles(const fs::path& dbf, bool readOnly) {
    if (!readOnly && !recoverPack(dbf))
        throw Error("\"" + dbf.string() +
                    "\" is in the middle of a pack that could not be finished");
    path_ = dbf;
    file_ = File(dbf, readOnly ? File::Mode::ReadOnly : File::Mode::ReadWrite);
    overlay_.release();
    sentOverlay_.release();
    rolledBack_ = false;
    unsigned char h[32];
    if (file_.readAt(0, h, 32) != 32) throw Error("\"" + dbf.string() + "\" is not a dBASE table");
    recoverJournal(h);
    const uint64_t size = file_.size();
    version_ = h[0];
    if (!versionAccepted(version_))
        throw Error("\"" + dbf.string() + "\" is not a dBASE table (version byte " +
                    std::to_string(version_) + ")");
    if (h[15] != 0) throw Error("\"" + dbf.string() + "\" is encrypted");
    headerLength_ = get16(h + 8);
    recordLength_ = get16(h + 10);
    mdxFlag_ = h[28] != 0;
    languageDriver_ = h[29];
    if (headerLength_ < 33 || recordLength_ < 1 || headerLength_ > size)
        throw Error("\"" + dbf.string() + "\" has a damaged header");

    std::string desc(headerLength_ - 32, '\0');
    file_.readExact(32, desc.data(), desc.size());
    fields_.clear();
    int offset = 0;
    bool memo = false;
    for (size_t pos = 0; pos + 32 <= desc.size() && static_cast<unsigned char>(desc[pos]) != 0x0D;
         pos += 32) {
        const auto* d = reinterpret_cast<const unsigned char*>(desc.data() + pos);
        Field f;
        size_t n = 0;
        while (n < 11 && d[n] != 0)
            ++n;
        f.name = std::string(reinterpret_cast<const char*>(d), n);
        f.type = static_cast<char>(std::toupper(d[11]));
        f.width = d[16];
        f.decimals = d[17];
        if (f.type == 'C' && f.width == 0) f.width = 256;
        f.offset = offset;
        offset += f.width;
        if (f.type == 'M') memo = true;
        fields_.push_back(std::move(f));
    }
    if (fields_.empty() || uint32_t(offset) + 1 > recordLength_)
        throw Error("\"" + dbf.string() + "\" has a damaged header");
    if (overlay_.empty()) overlay_.setRecordLength(recordLength_);
    sentOverlay_.setRecordLength(recordLength_);

    count_ = get32(h + 4);
    uint64_t room = (size - headerLength_) / recordLength_;
    missing_ = 0;
    if (count_ > room) {
        missing_ = count_ - static_cast<uint32_t>(room);
        count_ = static_cast<uint32_t>(room);
    }

    memoPath_.clear();
    memo_ = MemoFile();
    if (memo) {
        memoPath_ = memoPathFor(dbf);
        const auto kind = (version_ == 0x83) ? MemoFile::Kind::DBase3 : MemoFile::Kind::DBase4;
        std::error_code ec;
        if (fs::exists(memoPath_, ec)) {
            memo_ = MemoFile::open(memoPath_, kind, readOnly);
        } else if (file_.writable()) {
            // The memo texts are gone already; a fresh file keeps the table
            // usable. New memos go after every block the records still point
            // to, so an old pointer never shows another record's text.
            memo_ = MemoFile::create(memoPath_, kind, dbf.stem().string());
            uint32_t highest = 0;
            for (auto sc = scanAll(); sc.next();)
                for (size_t i = 0; i < fields_.size(); ++i)
                    if (fields_[i].type == 'M')
                        highest = std::max(highest,
                                           memoBlock(rawField(sc.record(), static_cast<int>(i))));
            if (highest > 0) memo_.reserveBlocks(highest + 1);
        }
    }
}

// A group's journal left by a process that died: its first images go back
// into the table (or, when the table cannot be written, are shown in place of
// the records). `h` is the header read from the file, replaced by the one the
// group started from.
void Table::recoverJournal(unsigned char* h) {
    const fs::path jp = journalPathFor(path_);
    Journal j;
    const JournalState state = readJournal(jp, j);
    std::error_code ec;
    if (state == JournalState::Absent || state == JournalState::Live) return;
    const uint32_t hl = get16(h + 8), rl = get16(h + 10);
    const bool ours =
        state == JournalState::Hot && j.headerLength == hl && j.recordLength == rl &&
        std::all_of(j.images.begin(), j.images.end(), [](const auto& e) { return e.first >= 1; });
    // A group over several tables whose mark names it had finished: its
    // journals were only not removed yet.
    const bool finished = ours && j.group != 0 && groupMarked(path_.parent_path(), j.group);
    if (!file_.writable()) {
        if (!ours || finished) return;
        std::memcpy(h, j.header.data(), 32);
        overlay_.setRecordLength(rl);
        for (const auto& [recno, image] : j.images)
            if (!overlay_.find(recno)) overlay_.put(recno, image.data());
        return;
    }
    if (ours && !finished) {
        for (const auto& [recno, image] : j.images)
            file_.writeAt(hl + uint64_t(recno - 1) * rl, image);
        file_.writeAt(0, j.header);
        const uint64_t size = file_.size();
        uint64_t n =
            std::min<uint64_t>(get32(reinterpret_cast<const unsigned char*>(j.header.data() + 4)),
                               size > hl ? (size - hl) / rl : 0);
        // Records the group appended go too.
        const uint64_t end = hl + n * rl;
        file_.writeAt(end, "\x1A", 1);
        file_.truncate(end + 1);
        file_.sync();
        std::memcpy(h, j.header.data(), 32);
        rolledBack_ = true;
    }
    // A broken journal was never complete, so the table was never touched.
    fs::remove(jp, ec);
    // A journal that stayed would take later changes back at the next open.
    if (ec && ours)
        throw Error("\"" + path_.string() + "\" had an unfinished change rolled back, but \"" +
                    jp.string() + "\" could not be removed: " + ec.message());
    syncFolder(path_.parent_path());
}

int Table::fieldIndex(std::string_view name) const {
    for (size_t i = 0; i < fields_.size(); ++i)
        if (equalsNoCase(fields_[i].name, name)) return static_cast<int>(i);
    return -1;
}

void Table::setProductionIndexFlag(bool on) {
    if (mdxFlag_ == on) return;
    unsigned char b = on ? 1 : 0;
    file_.writeAt(28, &b, 1);
    mdxFlag_ = on;
}

void Table::readRecord(uint32_t recno, std::string& out) const {
    out.assign(recordView(recno));
}

const char* Table::changedInGroup(uint32_t recno) const {
    if (recno < 1 || recno > count_)
        throw Error("Record " + std::to_string(recno) + " is out of range in \"" + path_.string() +
                    "\"");
    return overlay_.find(recno);
}

std::string_view Table::recordView(uint32_t recno) const {
    if (const char* changed = changedInGroup(recno))
        return std::string_view(changed, recordLength_);
    return mappedRecord(recno);
}

std::string_view Table::mappedRecord(uint32_t recno) const {
    std::string_view v =
        file_.view(headerLength_ + uint64_t(recno - 1) * recordLength_, recordLength_);
    if (v.size() != recordLength_)
        throw Error("Unexpected end of file in \"" + path_.string() + "\"");
    return v;
}

std::string_view Table::recordAt(uint32_t recno, std::string& out) const {
    // A record changed in the open group lives in memory the commit frees.
    if (const char* changed = changedInGroup(recno)) return out.assign(changed, recordLength_);
    if (uint64_t(count_) * recordLength_ <= kMappedLookUps) return mappedRecord(recno);
    out.resize(recordLength_);
    file_.readExact(headerLength_ + uint64_t(recno - 1) * recordLength_, out.data(), recordLength_);
    return out;
}

bool Table::isDeleted(uint32_t recno) const {
    std::string r;
    readRecord(recno, r);
    return r[0] == '*';
}

uint32_t Table::memoBlock(std::string_view raw) {
    std::string_view s = trim(raw);
    uint32_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && p == s.data() + s.size() ? v : 0;
}

std::string_view Table::memoBytes(std::string_view raw, std::string& scratch) const {
    uint32_t block = memoBlock(raw);
    if (block == 0 || !memo_.isOpen()) return {};
    return memo_.view(block, scratch);
}

std::string_view Table::memoAt(std::string_view raw, std::string& scratch) const {
    uint32_t block = memoBlock(raw);
    if (block == 0 || !memo_.isOpen()) return {};
    if (memo_.mappedSize() <= kMappedLookUps) return memo_.view(block, scratch);
    return memo_.copy(block, scratch);
}

Value Table::value(std::string_view record, int i) const {
    const Field& f = fields_[i];
    std::string_view raw = rawField(record, i);
    switch (f.type) {
    case 'C': {
        while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\0'))
            raw.remove_suffix(1);
        return Value::text(toUtf8(raw, cp_));
    }
    case 'N':
    case 'F':
        return parseNumber(raw, f);
    case 'D':
        return parseDate(raw);
    case 'L':
        if (raw.empty()) return {}; // a width of 0 in another program's header
        switch (raw[0]) {
        case 'T':
        case 't':
        case 'Y':
        case 'y':
            return Value::logical(true);
        case 'F':
        case 'f':
        case 'N':
        case 'n':
            return Value::logical(false);
        default:
            return {};
        }
    case 'M': {
        uint32_t block = memoBlock(raw);
        if (block == 0 || !memo_.isOpen()) return Value::text({});
        return Value::text(toUtf8(memo_.read(block), cp_));
    }
    default:
        return Value::text(toUtf8(raw, cp_));
    }
}

std::vector<Value> Table::values(uint32_t recno) const {
    std::string r;
    readRecord(recno, r);
    std::vector<Value> out;
    out.reserve(fields_.size());
    for (size_t i = 0; i < fields_.size(); ++i)
        out.push_back(value(r, static_cast<int>(i)));
    return out;
}

Table::Scanner::Scanner(const Table& t, uint32_t first, uint32_t last, bool withDeleted)
    : t_(&t), withDeleted_(withDeleted), rl_(t.recordLength_), recno_(first ? first - 1 : 0),
      last_(last == 0 || last > t.count_ ? t.count_ : last) {}

bool Table::Scanner::next() {
    while (step())
        if (withDeleted_ || !deleted()) return true;
    return false;
}

bool Table::Scanner::step() {
    ++recno_;
    if (recno_ > last_) return false;
    if (recno_ < bufFirst_ || recno_ >= bufFirst_ + bufCount_) {
        // A scan does not keep the pieces it has read in memory.
        if (bufCount_)
            t_->file_.release(t_->headerLength_ + uint64_t(bufFirst_ - 1) * rl_, buf_.size());
        uint32_t want =
            std::min<uint32_t>(last_ - recno_ + 1, std::max<uint32_t>(1, kScanBytes / rl_));
        buf_ = t_->file_.view(t_->headerLength_ + uint64_t(recno_ - 1) * rl_, size_t(want) * rl_);
        bufFirst_ = recno_;
        bufCount_ = static_cast<uint32_t>(buf_.size() / rl_);
        if (bufCount_ == 0) {
            last_ = recno_ - 1; // the file got shorter under us
            return false;
        }
    }
    pos_ = recno_ - bufFirst_;
    return true;
}

// ---------------------------------------------------------------------------
// Changes

void Table::encode(int i, const Value& v, char* dst) {
    const Field& f = fields_[i];
    std::memset(dst, ' ', f.width);
    switch (f.type) {
    case 'C': {
        std::string bytes = fromUtf8(v.toText(), cp_);
        std::memcpy(dst, bytes.data(), std::min<size_t>(bytes.size(), f.width));
        return;
    }
    case 'N':
    case 'F': {
        std::string s = formatNumber(v, f);
        if (s.size() > size_t(f.width)) {
            std::memset(dst, '*', f.width);
            ++starred_;
        } else {
            std::memcpy(dst + f.width - s.size(), s.data(), s.size());
        }
        return;
    }
    case 'D': {
        if (v.isEmpty()) return;
        Date d;
        if (v.kind() == Value::Kind::Date)
            d = v.date();
        else {
            Value p = parseDate(v.toText());
            if (p.isEmpty() && !trim(v.toText()).empty())
                throw Error("\"" + v.toText() + "\" is not a date for field " + f.name);
            if (p.isEmpty()) return;
            d = p.date();
        }
        if (!Date::isValid(d.year, d.month, d.day)) throw Error("Invalid date for field " + f.name);
        char buf[16];
        auto r = std::to_chars(buf, buf + sizeof buf, d.ymd());
        size_t n = r.ptr - buf;
        std::memset(dst, '0', 8);
        std::memcpy(dst + 8 - n, buf, n);
        return;
    }
    case 'L':
        if (v.isEmpty()) return;
        if (v.kind() == Value::Kind::Logical)
            dst[0] = v.logical() ? 'T' : 'F';
        else {
            std::string s = v.toText();
            char c =
                s.empty() ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
            dst[0] = (c == 'T' || c == 'Y' || c == '1') ? 'T' : (c == ' ' ? ' ' : 'F');
        }
        return;
    case 'M': {
        std::string bytes = fromUtf8(v.toText(), cp_);
        if (bytes.empty()) return;
        if (!memo_.isOpen()) throw Error("\"" + path_.string() + "\" has no memo file");
        uint32_t block = memo_.append(bytes);
        std::string num = std::to_string(block);
        std::memcpy(dst + f.width - num.size(), num.data(), num.size());
        return;
    }
    default: {
        std::string bytes = fromUtf8(v.toText(), cp_);
        std::memcpy(dst, bytes.data(), std::min<size_t>(bytes.size(), f.width));
    }
    }
}

std::string Table::encodeRecord(const std::vector<Value>& vals) {
    std::string rec(recordLength_, ' ');
    static const Value empty;
    for (size_t i = 0; i < fields_.size(); ++i)
        encode(static_cast<int>(i), i < vals.size() ? vals[i] : empty,
               rec.data() + 1 + fields_[i].offset);
    return rec;
}

void Table::writeCount() {
    unsigned char b[7];
    today(b);
    put32(b + 3, count_);
    file_.writeAt(1, b, sizeof b);
}

void Table::notify(uint32_t recno, std::string_view before, std::string_view after) {
    for (auto* h : hooks_)
        h->changed(recno, before, after);
}

void Table::announce() {
    for (auto* h : hooks_)
        h->changing();
}

void Table::endRecords() {
    const auto hooks = hooks_; // a hook may leave here
    for (auto* h : hooks) {
        try {
            h->recordsEnding();
        } catch (...) {
        }
    }
}

uint32_t Table::append(const std::vector<Value>& vals) {
    if (!file_.writable()) throw Error("\"" + path_.string() + "\" is read-only");
    announce();
    // Memo blocks first (inside encodeRecord), then the record with the end
    // mark after it, then the count in the header.
    std::string rec = encodeRecord(vals);
    rec.push_back('\x1A');
    file_.writeAt(headerLength_ + uint64_t(count_) * recordLength_, rec);
    ++count_;
    if (!txn_)
        writeCount();
    else
        txn_->dirty = true;
    rec.pop_back();
    notify(count_, {}, rec);
    return count_;
}

void Table::update(uint32_t recno, const std::vector<std::pair<int, Value>>& changes) {
    if (!file_.writable()) throw Error("\"" + path_.string() + "\" is read-only");
    // Copies (the record may lie in the overlay, which the change writes
    // over), in buffers kept from one change to the next.
    std::string& before = before_;
    std::string& after = after_;
    readRecord(recno, before);
    after = before;
    for (const auto& [i, v] : changes) {
        if (i < 0 || size_t(i) >= fields_.size()) throw Error("No such field");
        const Field& f = fields_[i];
        if (f.type == 'M' && memo_.isOpen()) {
            // An unchanged memo keeps its blocks instead of growing the file.
            uint32_t block = memoBlock(rawField(before, i));
            if (memo_.read(block) == fromUtf8(v.toText(), cp_)) continue;
        }
        encode(i, v, after.data() + 1 + f.offset);
    }
    if (after == before) return;
    announce();
    keepFirstImage(recno);
    writeInPlace(recno, after);
    notify(recno, before, after);
    if (txn_ && txn_->held > gGroupMemory) sendOn(0);
}

// A record of the table as it was when the group began is kept in memory
// until prepareCommit or until the group holds too much; others (outside a
// group, or added by it) go to the file.
void Table::writeInPlace(uint32_t recno, std::string_view after) {
    if (txn_ && recno <= txn_->count) {
        txn_->dirty = true;
        // A record changed again keeps its slot: the bytes stay put.
        if (overlay_.put(recno, after.data())) txn_->held += overlay_.costPerRecord();
        return;
    }
    file_.writeAt(headerLength_ + uint64_t(recno - 1) * recordLength_, after);
}

// Inside a change group, notes a record about to be changed the first time:
// its bytes in the file are its first image until the group sends it on.
void Table::keepFirstImage(uint32_t recno) {
    if (!txn_ || recno > txn_->count) return; // a record the group added goes with the count
    auto& bits = txn_->touched;
    const size_t word = (recno - 1) / 64;
    const uint64_t bit = uint64_t(1) << ((recno - 1) % 64);
    if (bits.size() <= word) bits.resize(word + 1, 0);
    if (bits[word] & bit) return;
    bits[word] |= bit;
    txn_->originals.push_back(recno);
    txn_->held += sizeof(uint32_t);
}

void Table::setGroupMemory(size_t bytes) {
    gGroupMemory = bytes;
}

size_t Table::groupMemory() {
    return gGroupMemory;
}

void Table::sendOn(uint32_t group) {
    Txn& t = *txn_;
    if (t.journal.isOpen()) {
        t.journal.setGroup(group);
    } else {
        // The header as it is now (the group has not written its count yet).
        Journal j;
        j.header.resize(32);
        file_.readExact(0, j.header.data(), 32);
        if (t.countWritten) // an earlier prepareCommit of this group
            put32(reinterpret_cast<unsigned char*>(j.header.data() + 4), t.count);
        j.headerLength = headerLength_;
        j.recordLength = recordLength_;
        j.group = group;
        t.journaled = true;
        t.journal = JournalFile::create(journalPathFor(path_), j);
    }
    const uint32_t had = t.journal.entries();
    try {
        // Not written over yet: the file still holds them as they were.
        for (uint32_t recno : t.originals)
            t.journal.append(recno, mappedRecord(recno));
    } catch (...) {
        // Those the journal took (written or not) are read back from it.
        t.originals.erase(t.originals.begin(),
                          t.originals.begin() + ptrdiff_t(t.journal.entries() - had));
        throw;
    }
    t.originals.clear(); // its memory takes the next batch
    // First images on disk before the first record is written over.
    t.journal.seal();

    // The records in place, in record order, neighbours in one write.
    const auto held = overlay_.inOrder();
    if (!held.empty()) t.recordsWritten = true;
    const size_t rl = recordLength_;
    const size_t perWrite = std::max<size_t>(1, kScanBytes / rl);
    uint32_t n = 0;
    for (size_t i = 0; i < held.size();) {
        size_t end = i + 1;
        bool together = true; // the run lies in one piece of the overlay's memory
        while (end < held.size() && end - i < perWrite &&
               held[end].first == held[end - 1].first + 1) {
            together = together && held[end].second == held[end - 1].second + rl;
            ++end;
        }
        const uint64_t at = headerLength_ + uint64_t(held[i].first - 1) * rl;
        if (together) {
            file_.writeAt(at, held[i].second, (end - i) * rl);
        } else {
            sendBuffer_.resize((end - i) * rl);
            for (size_t k = i; k < end; ++k)
                std::memcpy(sendBuffer_.data() + (k - i) * rl, held[k].second, rl);
            file_.writeAt(at, sendBuffer_);
        }
        for (; i < end; ++i)
            commitProbe(CommitStep::RecordWritten, ++n);
    }
    // Views of the records sent on stay valid until the next time, when the
    // memory of this batch takes the one after.
    std::swap(overlay_, sentOverlay_);
    overlay_.clear();
    t.held = 0;
    // The records this batch read through the mapping leave this process's
    // memory (they stay in the page cache).
    file_.release(headerLength_, uint64_t(count_) * recordLength_);
}

void Table::markDeleted(uint32_t recno) {
    if (!file_.writable()) throw Error("\"" + path_.string() + "\" is read-only");
    std::string& before = before_;
    readRecord(recno, before);
    if (before[0] == '*') return;
    announce();
    keepFirstImage(recno);
    std::string& after = after_;
    after = before;
    after[0] = '*';
    if (txn_ && recno <= txn_->count)
        writeInPlace(recno, after);
    else
        file_.writeAt(headerLength_ + uint64_t(recno - 1) * recordLength_, "*", 1);
    notify(recno, before, after);
    if (txn_ && txn_->held > gGroupMemory) sendOn(0);
}

void Table::begin() {
    if (txn_) throw Error("A change to \"" + path_.string() + "\" is already under way");
    txn_ = Txn{count_, {}, {}};
}

void Table::prepareCommit(uint32_t group) {
    if (!txn_ || !txn_->dirty) return;
    if (group != 0 && !changedInGroup()) return;
    commitProbe(CommitStep::Committing);
    Txn& t = *txn_;
    if (!overlay_.empty() || group != 0 || t.journal.isOpen()) sendOn(group);
    if (count_ != t.count || t.countWritten) {
        writeCount();
        t.countWritten = true;
        commitProbe(CommitStep::CountWritten);
    }
    if (t.journal.isOpen()) {
        if (memo_.isOpen()) memo_.sync();
        file_.sync();
        commitProbe(CommitStep::TableFlushed);
        // The journal stays until commit (after the group's mark, if any): a
        // roll-back between the two still takes the change back.
    }
    t.dirty = false;
}

void Table::commit() {
    if (!txn_) return;
    prepareCommit();
    if (txn_->journal.isOpen()) {
        txn_->journal.remove();
        commitProbe(CommitStep::JournalRemoved);
    }
    txn_.reset();
    overlay_.release();
    sentOverlay_.release();
}

void Table::rollback() {
    if (!txn_) return;
    Txn t = std::move(*txn_);
    txn_.reset();
    sentOverlay_.release();
    announce();
    std::string current;
    for (uint32_t r = count_; r > t.count; --r) {
        readRecord(r, current);
        notify(r, current, {});
    }
    count_ = t.count;
    if (t.countWritten) writeCount();
    uint64_t end = headerLength_ + uint64_t(count_) * recordLength_;
    file_.writeAt(end, "\x1A", 1);
    file_.truncate(end + 1);
    // Records sent on: their first images come back from the journal.
    if (t.journal.isOpen()) {
        uint32_t read = 0;
        t.journal.forEach([&](uint32_t recno, std::string_view image) {
            if (recno < 1 || recno > count_) return;
            readRecord(recno, current);
            if (t.recordsWritten)
                file_.writeAt(headerLength_ + uint64_t(recno - 1) * recordLength_, image);
            overlay_.erase(recno);
            notify(recno, current, image);
            // The records read on the way do not stay in this process's memory.
            if (++read % 16384 == 0) file_.release(headerLength_, end - headerLength_);
        });
    }
    // Records not sent on: the file still holds their first images.
    for (auto it = t.originals.rbegin(); it != t.originals.rend(); ++it) {
        readRecord(*it, current);
        overlay_.erase(*it);
        notify(*it, current, mappedRecord(*it));
    }
    overlay_.release();
    file_.release(headerLength_, end - headerLength_);
    // A journal a failed commit left behind is no longer needed.
    std::error_code ec;
    if (t.journaled && fs::exists(journalPathFor(path_), ec)) {
        file_.sync();
        fs::remove(journalPathFor(path_), ec);
    }
}

void Table::addHook(RecordHook* hook) {
    hooks_.push_back(hook);
}

void Table::removeHook(RecordHook* hook) {
    hooks_.erase(std::remove(hooks_.begin(), hooks_.end(), hook), hooks_.end());
}

void Table::attachIndex(std::unique_ptr<ProductionIndex> index) {
    if (index_) removeHook(index_.get());
    index_ = std::move(index);
    if (index_) addHook(index_.get());
}

void Table::pack() {
    if (txn_) throw Error("Cannot pack \"" + path_.string() + "\" during a change");
    if (!file_.writable()) throw Error("\"" + path_.string() + "\" is read-only");
    endRecords();
    const fs::path newDbf = withSuffix(path_, ".new");
    const fs::path newMemo = memo_.isOpen() ? withSuffix(memoPath_, ".new") : fs::path();
    try {
        std::string head(headerLength_, '\0');
        file_.readExact(0, head.data(), head.size());
        File out(newDbf, File::Mode::Create);
        MemoFile memoOut;
        if (memo_.isOpen())
            memoOut =
                MemoFile::create(newMemo, memo_.kind(), path_.stem().string(), memo_.blockSize());

        std::string batch, scratch;
        uint32_t kept = 0;
        uint64_t pos = headerLength_;
        for (auto s = scan(); s.next();) {
            std::string rec(s.record());
            if (memoOut.isOpen()) {
                for (size_t i = 0; i < fields_.size(); ++i) {
                    if (fields_[i].type != 'M') continue;
                    char* dst = rec.data() + 1 + fields_[i].offset;
                    uint32_t block = memoBlock(std::string_view(dst, fields_[i].width));
                    std::memset(dst, ' ', fields_[i].width);
                    std::string_view text = block ? memo_.view(block, scratch) : std::string_view();
                    if (text.empty()) continue;
                    std::string num = std::to_string(memoOut.appendPending(text));
                    std::memcpy(dst + fields_[i].width - num.size(), num.data(), num.size());
                }
            }
            batch += rec;
            ++kept;
            if (batch.size() >= kScanBytes) {
                out.writeAt(pos, batch);
                pos += batch.size();
                batch.clear();
            }
        }
        batch.push_back('\x1A');
        out.writeAt(pos, batch);
        auto* h = reinterpret_cast<unsigned char*>(head.data());
        today(h + 1);
        put32(h + 4, kept);
        out.writeAt(0, head);
        out.sync();
        out.close();
        if (memoOut.isOpen()) {
            memoOut.flushPending();
            memoOut.sync();
            memoOut.close();
        }
        // The marker says both new files are complete; from here a crash is
        // finished by recoverPack() on the next open.
        File(packMarker(path_), File::Mode::Create).sync();
        syncFolder(path_.parent_path());
    } catch (...) {
        std::error_code ec;
        fs::remove(newDbf, ec);
        if (!newMemo.empty()) fs::remove(newMemo, ec);
        throw;
    }
    file_.close();
    memo_.close();
    const fs::path path = path_;
    openFiles(path); // finishes the pack, or throws and leaves the table closed
    for (auto* h : hooks_)
        h->reset();
}

} // namespace dbase
