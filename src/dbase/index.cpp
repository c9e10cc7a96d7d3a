#include "index.h"

#include "error.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <system_error>

namespace fs = std::filesystem;

namespace dbase {
namespace {

// Key changes an index keeps before it puts them in its file.
constexpr size_t kPendingBytes = 4u << 20;

std::vector<KeyExpression> compileAll(const std::vector<TagDef>& tags,
                                      const std::vector<Field>& fields) {
    std::vector<KeyExpression> out;
    out.reserve(tags.size());
    for (const auto& t : tags)
        out.emplace_back(t.expression, fields);
    return out;
}

// Keys of every live record, per expression, in index order.
std::vector<TagContent> collectKeys(const Table& table, const std::vector<TagDef>& tags,
                                    const std::vector<KeyExpression>& exprs) {
    std::vector<TagContent> out(tags.size());
    std::vector<std::string> keys(tags.size());
    std::vector<std::vector<uint32_t>> recnos(tags.size());
    for (auto s = table.scan(); s.next();) {
        if (s.deleted()) continue;
        for (size_t i = 0; i < exprs.size(); ++i) {
            size_t at = keys[i].size();
            keys[i].resize(at + exprs[i].length());
            exprs[i].key(s.record(), keys[i].data() + at);
            recnos[i].push_back(s.recno());
        }
    }
    for (size_t i = 0; i < tags.size(); ++i) {
        const KeyExpression& e = exprs[i];
        const size_t len = e.length(), n = recnos[i].size();
        const char* base = keys[i].data();
        std::vector<uint32_t> order(n);
        std::iota(order.begin(), order.end(), 0u);
        // Records were scanned in ascending order, so position breaks ties by record number.
        if (e.type() == KeyType::Character) {
            std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
                int c = std::memcmp(base + a * len, base + b * len, len);
                return c < 0 || (c == 0 && a < b);
            });
        } else {
            std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
                int c = compareKeys(e.type(), std::string_view(base + a * len, len),
                                    std::string_view(base + b * len, len));
                return c < 0 || (c == 0 && a < b);
            });
        }
        TagContent& c = out[i];
        c.name = tags[i].name;
        c.expression = tags[i].expression;
        c.type = e.type();
        c.keyLength = e.length();
        c.keys.resize(n * len);
        c.recnos.resize(n);
        for (size_t k = 0; k < n; ++k) {
            std::memcpy(c.keys.data() + k * len, base + size_t(order[k]) * len, len);
            c.recnos[k] = recnos[i][order[k]];
        }
        keys[i].clear();
        keys[i].shrink_to_fit();
    }
    return out;
}

// Where a new index file is written before it takes its name.
fs::path temporaryPathFor(const fs::path& mdx) {
    return mdx.string() + ".tmp";
}

// Written beside the target and renamed over it, so a crash never leaves half a file.
void writeIndexFile(const Table& table, const std::vector<TagDef>& tags,
                    const std::vector<KeyExpression>& exprs, const fs::path& mdx) {
    const fs::path tmp = temporaryPathFor(mdx);
    try {
        MdxFile::write(tmp, table.path().stem().string(), collectKeys(table, tags, exprs));
        fs::rename(tmp, mdx);
    } catch (const std::exception& e) {
        std::error_code ec;
        fs::remove(tmp, ec);
        throw Error("Could not write the index file \"" + mdx.string() + "\": " + e.what());
    }
}

} // namespace

fs::path indexPathFor(const fs::path& dbf) {
    return companionPath(dbf, ".mdx");
}

void buildIndex(const Table& table, const std::vector<TagDef>& tags, const fs::path& mdx) {
    writeIndexFile(table, tags, compileAll(tags, table.fields()), mdx);
}

bool tagsMatch(const MdxFile& mdx, const std::vector<TagDef>& tags,
               const std::vector<Field>& fields) {
    if (mdx.tags().size() != tags.size()) return false;
    for (const auto& def : tags) {
        int i = mdx.tagIndex(def.name);
        if (i < 0) return false;
        const MdxTag& t = mdx.tags()[i];
        if (!KeyExpression::sameText(t.expression, def.expression)) return false;
        try {
            KeyExpression e(def.expression, fields);
            if (e.type() != t.type || e.length() != t.keyLength) return false;
        } catch (const Error&) {
            return false;
        }
    }
    return true;
}

std::vector<std::string> checkIndex(const Table& table, const MdxFile& mdx, bool compareKeys) {
    std::vector<std::string> problems;
    const uint32_t count = table.recordCount();
    std::vector<char> live(size_t(count) + 1, 0);
    uint32_t liveCount = 0;
    for (auto s = table.scan(); s.next();)
        if (!s.deleted()) live[s.recno()] = 1, ++liveCount;

    for (size_t ti = 0; ti < mdx.tags().size(); ++ti) {
        const MdxTag& t = mdx.tags()[ti];
        const std::string where = "tag " + t.name + ": ";
        std::vector<char> seen(size_t(count) + 1, 0);
        std::vector<std::pair<std::string, uint32_t>> entries;
        uint32_t total = 0;
        int bad = 0;
        auto entryProblem = [&](const std::string& s) {
            if (bad++ < 5) problems.push_back(where + s);
        };
        auto structure =
            mdx.verify(static_cast<int>(ti), [&](std::string_view key, uint32_t recno) {
                ++total;
                if (recno == 0 || recno > count)
                    entryProblem("an entry points to record " + std::to_string(recno) +
                                 ", beyond the table");
                else if (!live[recno])
                    entryProblem("an entry points to deleted record " + std::to_string(recno));
                else if (seen[recno]++)
                    entryProblem("record " + std::to_string(recno) + " has several entries");
                if (compareKeys) entries.emplace_back(key, recno);
            });
        for (const auto& p : structure)
            problems.push_back(where + p);
        if (!structure.empty()) continue;
        if (total != liveCount)
            problems.push_back(where + std::to_string(total) + " entries for " +
                               std::to_string(liveCount) + " live records");
        if (!compareKeys || bad) continue;

        std::unique_ptr<KeyExpression> e;
        try {
            e = std::make_unique<KeyExpression>(t.expression, table.fields());
        } catch (const Error& err) {
            problems.push_back(where + err.what());
            continue;
        }
        if (e->type() != t.type || e->length() != t.keyLength) {
            problems.push_back(where + "the expression gives " + std::string(1, char(e->type())) +
                               " keys of " + std::to_string(e->length()) +
                               " bytes, the tag holds " + std::string(1, char(t.type)) +
                               " keys of " + std::to_string(t.keyLength));
            continue;
        }
        std::vector<std::string> expected(size_t(count) + 1);
        for (auto s = table.scan(); s.next();)
            if (!s.deleted()) expected[s.recno()] = e->key(s.record());
        for (const auto& [key, recno] : entries) {
            if (recno == 0 || recno > count || !live[recno]) continue;
            if (dbase::compareKeys(t.type, key, expected[recno]) != 0) {
                entryProblem("the key of record " + std::to_string(recno) +
                             " differs from the record's");
            }
        }
    }
    return problems;
}

// ---------------------------------------------------------------------------

ProductionIndex::ProductionIndex(Table& table, std::vector<TagDef> tags,
                                 std::vector<KeyExpression> exprs, fs::path path)
    : table_(table), tags_(std::move(tags)), exprs_(std::move(exprs)), path_(std::move(path)) {}

ProductionIndex::~ProductionIndex() {
    try {
        applyPending();
        if (stale_) rebuild();
        // The last write to either file is ours: seal the index against the table.
        if (file_ && table_.writable()) file_->sealAgainst(stampOf(table_.path()));
    } catch (...) {
        // The file keeps its "changing" mark and is rebuilt at the next open.
    }
}

namespace {

// Why an index file that opened cleanly cannot be trusted with the table's
// records, or empty. Reads no index page when the file was sealed at a clean
// close: a seal that still matches both files means no one has written either
// since. Without a seal (a file of another program or of an older version),
// a table written after its index, or whose production-index flag another
// program cleared, is stale; otherwise the entries are counted against the
// live records as before. `check` compares the keys themselves.
std::string distrust(const Table& table, const MdxFile& file) {
    const FileStamp tableNow = stampOf(table.path());
    if (const auto& seal = file.seal()) {
        if (seal->index != file.stamp()) return "it was written after it was last closed";
        if (seal->table != tableNow) return "the table was changed after its index was closed";
        return {};
    }
    if (!table.productionIndexFlag()) return "another program cleared the table's index flag";
    if (tableNow.modified > file.stamp().modified) return "the table was written after its index";
    auto p = checkIndex(table, file, false);
    return p.empty() ? std::string() : p.front();
}

} // namespace

ProductionIndex::Attached ProductionIndex::attach(Table& table, std::vector<TagDef> tags) {
    for (auto& t : tags)
        for (auto& c : t.name)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::vector<KeyExpression> exprs;
    try {
        exprs = compileAll(tags, table.fields());
    } catch (const Error& e) {
        return {Outcome::Unavailable, e.what()};
    }
    const fs::path path = indexPathFor(table.path());
    const bool writable = table.writable();
    std::unique_ptr<MdxFile> file;
    Outcome outcome = Outcome::Opened;
    std::string reason;
    std::error_code ec;
    // What a rewrite killed before its rename left behind; no one else writes
    // it while we may write the table.
    if (writable) fs::remove(temporaryPathFor(path), ec);
    if (!fs::exists(path, ec)) {
        outcome = Outcome::Created;
    } else {
        try {
            file = MdxFile::open(path, writable);
            if (file->leftChanging())
                reason = "it was left in the middle of a change";
            else if (table.rolledBackOnOpen())
                reason = "the table's unfinished change was rolled back";
            else if (!tagsMatch(*file, tags, table.fields()))
                reason = "its tags differ from the table's";
            else
                reason = distrust(table, *file);
        } catch (const Error& e) {
            reason = e.what();
        }
        if (!reason.empty()) outcome = Outcome::Rebuilt, file.reset();
    }
    if (!file) {
        if (!writable)
            return {Outcome::Unavailable, reason.empty() ? "the table is read-only" : reason};
        try {
            writeIndexFile(table, tags, exprs, path);
            file = MdxFile::open(path, true);
        } catch (const Error& e) {
            return {Outcome::Unavailable, e.what()};
        }
    }
    if (writable) {
        try {
            table.setProductionIndexFlag(true);
        } catch (const Error&) {
        }
    }
    std::unique_ptr<ProductionIndex> index(
        new ProductionIndex(table, std::move(tags), std::move(exprs), path));
    index->setFile(std::move(file));
    table.attachIndex(std::move(index));
    return {outcome, reason};
}

int ProductionIndex::tagIndex(std::string_view name) const {
    for (size_t i = 0; i < tags_.size(); ++i) {
        const std::string& n = tags_[i].name;
        if (n.size() == name.size() &&
            std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
                return a == std::toupper(static_cast<unsigned char>(b));
            }))
            return static_cast<int>(i);
    }
    return -1;
}

const MdxFile& ProductionIndex::file() {
    applyPending();
    if (stale_) rebuild();
    try {
        file_->writeOut();
    } catch (const std::exception&) {
        // Its changes cannot reach the file: it is written afresh.
        rebuild();
    }
    return *file_;
}

std::vector<uint32_t> ProductionIndex::seekEqual(std::string_view tag, const Value& value) {
    const int i = tagIndex(tag);
    if (i < 0) throw Error("\"" + path_.string() + "\" has no tag " + std::string(tag));
    applyPending();
    if (stale_) rebuild();
    // Reads see the blocks changes hold in memory: nothing to write first.
    const MdxFile& f = *file_;
    const int ft = fileTags_[i];
    std::string key = exprs_[i].leadingKey(value, table_.codePage());
    const bool whole = exprs_[i].termCount() == 1 || exprs_[i].type() != KeyType::Character;
    return whole ? f.seekEqual(ft, key) : f.seekPrefix(ft, key);
}

void ProductionIndex::rebuild() {
    stale_ = true;
    // The new file is made from the records as they are now.
    for (auto& p : pending_)
        p.clear();
    pendingBytes_ = 0;
    // The old file keeps its mark until the new one has taken its name, so a
    // rebuild that fails or is cut short is done again at the next open.
    if (file_) file_->abandon();
    file_.reset();
    try {
        writeIndexFile(table_, tags_, exprs_, path_);
    } catch (const Error&) {
        // No room for both files (a full disk): the old one goes first. The
        // table stops flagging its index until the new one is whole, so that
        // a crash or a second failure leaves a table without an index, which
        // the next open writes, rather than an index that lies.
        table_.setProductionIndexFlag(false);
        std::error_code ec;
        fs::remove(path_, ec);
        writeIndexFile(table_, tags_, exprs_, path_);
        table_.setProductionIndexFlag(true);
    }
    setFile(MdxFile::open(path_, true));
    stale_ = false;
}

void ProductionIndex::setFile(std::unique_ptr<MdxFile> file) {
    file_ = std::move(file);
    // Only this index reads its file while the table is open, and file()
    // writes out what is held before handing it over.
    file_->holdChanges();
    fileTags_.clear();
    for (const auto& t : tags_)
        fileTags_.push_back(file_->tagIndex(t.name));
    pending_.resize(tags_.size());
}

void ProductionIndex::queue(size_t tag, char kind, uint32_t recno, std::string_view key) {
    char head[5] = {kind, char(recno & 0xFF), char((recno >> 8) & 0xFF), char((recno >> 16) & 0xFF),
                    char(recno >> 24)};
    pending_[tag].append(head, 5).append(key);
    pendingBytes_ += 5 + key.size();
}

void ProductionIndex::applyPending() {
    if (pendingBytes_ == 0) return;
    pendingBytes_ = 0;
    try {
        for (size_t i = 0; i < pending_.size() && !stale_; ++i) {
            const std::string& ops = pending_[i];
            const size_t len = size_t(exprs_[i].length()), entry = 5 + len;
            const KeyType type = exprs_[i].type();
            const auto recnoAt = [&](uint32_t k) {
                const auto* p = reinterpret_cast<const unsigned char*>(ops.data() + k * entry + 1);
                return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
            };
            const auto keyAt = [&](uint32_t k) {
                return std::string_view(ops.data() + k * entry + 5, len);
            };
            std::vector<uint32_t> order(ops.size() / entry);
            std::iota(order.begin(), order.end(), 0u);
            // In the order of the tree. Changes to one entry keep their order
            // (taken out, then put back); changes to different entries do
            // not depend on each other.
            std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
                const int c =
                    type == KeyType::Character
                        ? std::memcmp(ops.data() + a * entry + 5, ops.data() + b * entry + 5, len)
                        : compareKeys(type, keyAt(a), keyAt(b));
                return c != 0 ? c < 0 : recnoAt(a) < recnoAt(b);
            });
            const int ft = fileTags_[i];
            for (uint32_t k : order) {
                if (ops[k * entry] == 1) {
                    file_->insert(ft, keyAt(k), recnoAt(k));
                } else if (!file_->remove(ft, keyAt(k), recnoAt(k))) {
                    stale_ = true;
                    break;
                }
            }
        }
    } catch (const std::exception&) {
        // A damaged node: the whole file is written again at the next use.
        stale_ = true;
    }
    for (auto& p : pending_)
        p.clear();
}

void ProductionIndex::changing() {
    if (!file_) return;
    try {
        file_->markChanging();
    } catch (const std::exception&) {
        // A file that cannot take the mark cannot take the change either:
        // changed() finds that out and has it rewritten.
    }
}

void ProductionIndex::changed(uint32_t recno, std::string_view before, std::string_view after) {
    if (stale_) return;
    const bool had = !before.empty() && before[0] != '*';
    const bool has = !after.empty() && after[0] != '*';
    if (!had && !has) return;
    try {
        for (size_t i = 0; i < exprs_.size(); ++i) {
            const KeyExpression& e = exprs_[i];
            // A change to other fields leaves the key as it was.
            if (had && has && e.readsSame(before, after)) continue;
            oldKey_.resize(e.length());
            newKey_.resize(e.length());
            if (had) e.key(before, oldKey_.data());
            if (has) e.key(after, newKey_.data());
            if (had && has && oldKey_ == newKey_) continue;
            if (had) queue(i, 0, recno, oldKey_);
            if (has) queue(i, 1, recno, newKey_);
        }
    } catch (const std::exception&) {
        // A key that cannot be made: the whole file is written again at the next use.
        stale_ = true;
    }
    if (pendingBytes_ > kPendingBytes) applyPending();
}

void ProductionIndex::reset() {
    try {
        rebuild();
    } catch (const Error&) {
        stale_ = true;
    }
}

} // namespace dbase
