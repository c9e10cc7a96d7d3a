// The .mdx file on its own: a file written by dBASE IV, and entry maintenance
// checked against a plain sorted model.

#include "support/tempdir.h"

#include "dbase/error.h"
#include "dbase/mdx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <unistd.h>

using namespace dbase;
namespace fs = std::filesystem;

namespace {

using testsupport::TempDir;

const fs::path kFixtures = fs::path(PALVORITENDA_FIXTURES) / "dbase";

// Fixture folder under the build-supplied PALVORITENDA_FIXTURES path. TEST.MDX is only read here;
// the damage test edits a copy of its bytes held in memory.
std::vector<std::pair<std::string, uint32_t>> walk(const MdxFile& f, int tag) {
    // Lists every entry of a tag in cursor order as key bytes and record number. Keys keep their
    // stored padding or encoding, so callers trim or decode them before comparing.
    std::vector<std::pair<std::string, uint32_t>> out;
    for (auto c = f.first(tag); c.valid(); c.next())
        out.emplace_back(c.key(), c.recno());
    return out;
}

// The same walk from the largest key down, put back in ascending order.
std::vector<std::pair<std::string, uint32_t>> walkBack(const MdxFile& f, int tag) {
    std::vector<std::pair<std::string, uint32_t>> out;
    for (auto c = f.last(tag); c.valid(); c.prev())
        out.emplace_back(c.key(), c.recno());
    // Reversing makes the result comparable with walk's, so a broken backward link shows up as a
    // mismatch.
    std::reverse(out.begin(), out.end());
    return out;
}

std::string rtrim(std::string_view s) {
    // Strips only trailing spaces, which pad character keys; a key of all spaces becomes empty.
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return std::string(s);
}

// Levels from the root down to the left-most leaf.
int depth(const MdxFile& f, int tag) {
    const MdxTag& t = f.tags()[tag];
    // Opens its own read-only handle and reads raw pages, so the count comes from the bytes on
    // disk rather than from the MdxFile's cursors.
    File file(f.path(), File::Mode::ReadOnly);
    std::string b(f.blockSize(), '\0');
    uint32_t page = t.root;
    for (int levels = 1;; ++levels) {
        // Page numbers count 512-byte units whatever the block size, so the byte offset is page *
        // 512, and blockSize bytes are read from there.
        file.readExact(uint64_t(page) * 512, b.data(), b.size());
        auto word = [&](size_t at) {
            auto u = reinterpret_cast<const unsigned char*>(b.data() + at);
            // Little-endian 32-bit word. The top byte is widened to uint32_t before the shift, so
            // shifting it by 24 cannot overflow the int that unsigned char promotes to.
            return u[0] | (u[1] << 8) | (u[2] << 16) | (uint32_t(u[3]) << 24);
        };
        // The first word holds the node's entry count n. Entries of itemLength bytes start at
        // offset 8.
        uint32_t n = word(0);
        // A zero word just past the last entry marks a leaf. For example, with itemLength 56 and n
        // = 3, the word at 8 + 168 = 176 is read.
        if (word(8 + n * t.itemLength) == 0) return levels;
        // Otherwise the first entry's first word is taken as the child page, so the descent always
        // follows the left edge.
        page = word(8);
    }
}

} // namespace

TEST(MdxFile, ReadsTheTagsOfAFileWrittenByDBase) {
    auto f = MdxFile::open(kFixtures / "TEST.MDX");
    ASSERT_EQ(f->tags().size(), 2u);
    const MdxTag& t1 = f->tags()[0];
    const MdxTag& t2 = f->tags()[1];
    EXPECT_EQ(t1.name, "TEST1");
    EXPECT_EQ(t1.expression, "TEST1");
    EXPECT_EQ(t1.type, KeyType::Character);
    EXPECT_EQ(t1.keyLength, 50);
    EXPECT_EQ(t1.itemLength, 56);
    EXPECT_EQ(t1.root, 6u);
    EXPECT_EQ(t2.name, "TEST2");
    EXPECT_EQ(t2.expression, "test2");
    EXPECT_EQ(t2.type, KeyType::Numeric);
    // A lower-case name finds the tag stored as TEST2.
    EXPECT_EQ(f->tagIndex("test2"), 1);
    EXPECT_FALSE(f->leftChanging());

    std::vector<std::pair<std::string, uint32_t>> text;
    // Character keys come back padded to keyLength 50, so they are trimmed first.
    for (auto& [k, r] : walk(*f, 0))
        text.emplace_back(rtrim(k), r);
    EXPECT_EQ(text, (std::vector<std::pair<std::string, uint32_t>>{
                        {"0test3", 3}, {"test1", 1}, {"test2", 2}}));
    std::vector<std::pair<std::string, uint32_t>> numbers;
    for (auto& [k, r] : walk(*f, 1))
        numbers.emplace_back(numericKeyText(k), r);
    EXPECT_EQ(numbers,
              (std::vector<std::pair<std::string, uint32_t>>{{"10", 1}, {"15", 3}, {"20", 2}}));

    EXPECT_EQ(f->seekEqual(0, "test2"), std::vector<uint32_t>{2});
    EXPECT_EQ(f->seekEqual(1, numericKey(int64_t(15))), std::vector<uint32_t>{3});
    EXPECT_TRUE(f->seekEqual(1, numericKey(int64_t(16))).empty());
    // Matches keys starting with "test" but not "0test3", and returns records in key order.
    EXPECT_EQ(f->seekPrefix(0, "test"), (std::vector<uint32_t>{1, 2}));
    // seek lands on the first key not below the one given: 11 has no entry, so the cursor stops at
    // 15, record 3.
    auto c = f->seek(1, numericKey(int64_t(11)));
    ASSERT_TRUE(c.valid());
    EXPECT_EQ(c.recno(), 3u);
    // verify returns a list of problems; an empty list means the tree passed.
    EXPECT_TRUE(f->verify(0, {}).empty());
    EXPECT_TRUE(f->verify(1, {}).empty());
}

// Random inserts and removals, many equal keys, long keys so that nodes hold
// few entries and the tree grows several levels; after each round the walk,
// the seeks and the structure agree with a sorted model.
TEST(MdxFile, KeepsEntriesInOrderThroughSplitsAndRemovals) {
    TempDir dir;
    const fs::path p = dir.path() / "T.mdx";
    // Keys of 100 bytes leave few entries per node, so 1500 inserts build several levels.
    TagContent text{"TXT", "txt", KeyType::Character, 100, {}, {}};
    TagContent num{"NUM", "num", KeyType::Numeric, 12, {}, {}};
    MdxFile::write(p, "T", {text, num});
    // The second argument opens the file for changes.
    auto f = MdxFile::open(p, true);
    EXPECT_TRUE(f->leftChanging() == false);

    // A fixed seed makes any failure repeat.
    std::mt19937 rng(7);
    using Entry = std::pair<std::string, uint32_t>;
    std::set<Entry> textModel;
    std::set<std::pair<int64_t, uint32_t>> numModel;
    auto textKey = [](int v) {
        std::string k = "key " + std::to_string(v);
        // Padded with spaces to the tag's key length, so model keys equal the walked keys byte for
        // byte.
        k.resize(100, ' ');
        return k;
    };
    auto check = [&] {
        std::vector<Entry> want(textModel.begin(), textModel.end());
        ASSERT_EQ(walk(*f, 0), want);
        ASSERT_EQ(walkBack(*f, 0), want);
        std::vector<Entry> numWant;
        for (auto& [v, r] : numModel)
            numWant.emplace_back(numericKey(v), r);
        ASSERT_EQ(walk(*f, 1), numWant);
        ASSERT_EQ(walkBack(*f, 1), numWant);
        ASSERT_EQ(f->verify(0, {}), std::vector<std::string>{});
        ASSERT_EQ(f->verify(1, {}), std::vector<std::string>{});
        // Values are drawn from 0 to 49, so after removals some may be absent, and empty seek
        // results get checked too.
        for (int v : {0, 3, 17, 45}) {
            std::vector<uint32_t> recs;
            // Record numbers start at 1, so pairing the key with record 0 puts lower_bound on the
            // key's first entry. The set's record order is the order seekEqual must return.
            for (auto it = textModel.lower_bound({textKey(v), 0});
                 it != textModel.end() && it->first == textKey(v); ++it)
                recs.push_back(it->second);
            ASSERT_EQ(f->seekEqual(0, textKey(v)), recs) << v;
        }
    };

    uint32_t next = 1;
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < 1500; ++i) {
            int v = int(rng() % 50); // few distinct keys: long runs of equal keys across leaves
            // Odd rounds draw random record numbers, which can repeat a pair already in the model.
            uint32_t r = round % 2 ? uint32_t(rng() % 100000 + 1) : next++;
            // The index is only told of pairs the set accepted, so a duplicate never reaches it.
            if (textModel.insert({textKey(v), r}).second) f->insert(0, textKey(v), r);
            // Values run from -1000 to 1000 inclusive.
            int64_t n = int64_t(rng() % 2001) - 1000;
            if (numModel.insert({n, r}).second) f->insert(1, numericKey(n), r);
        }
        check();
        if (round == 0) {
            // Three levels after the first round means inner nodes have split, not just leaves.
            EXPECT_GE(depth(*f, 0), 3);
        }
        // Remove most entries, some absent ones too.
        std::vector<Entry> all(textModel.begin(), textModel.end());
        std::shuffle(all.begin(), all.end(), rng);
        for (size_t i = 0; i < all.size() * 3 / 4; ++i) {
            ASSERT_TRUE(f->remove(0, all[i].first, all[i].second));
            textModel.erase(all[i]);
        }
        // Only rounds 0 and 2 use next, so it ends at 3001, and random records stay within 100000.
        // Record 999999 is therefore never present, and remove must return false.
        EXPECT_FALSE(f->remove(0, textKey(3), 999999));
        std::vector<std::pair<int64_t, uint32_t>> nums(numModel.begin(), numModel.end());
        std::shuffle(nums.begin(), nums.end(), rng);
        for (size_t i = 0; i < nums.size() / 2; ++i) {
            ASSERT_TRUE(f->remove(1, numericKey(nums[i].first), nums[i].second));
            numModel.erase(nums[i]);
        }
        check();
    }
    // Everything out: the trees shrink back to an empty root.
    for (auto& e : std::set<Entry>(textModel))
        ASSERT_TRUE(f->remove(0, e.first, e.second));
    textModel.clear();
    check();
    // Back to one level: the root is a leaf again.
    EXPECT_EQ(depth(*f, 0), 1);

    // The changes leave a mark until they end, and the file opens again as it was left.
    EXPECT_TRUE(MdxFile::open(p)->leftChanging());
    f->flush();
    auto again = MdxFile::open(p);
    EXPECT_FALSE(again->leftChanging());
    // The numeric entries that were never removed survive the reopen.
    EXPECT_EQ(walk(*again, 1).size(), numModel.size());
}

TEST(MdxFile, RefusesDamagedHeadersAndReportsDamagedTrees) {
    TempDir dir;
    const std::string good = [] {
        std::ifstream in(kFixtures / "TEST.MDX", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    auto write = [&](const std::string& bytes) {
        fs::path p = dir.path() / "X.mdx";
        // Truncating means each case fully replaces the previous case's file.
        std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
        return p;
    };
    // what labels the trace, at is the byte offset patched, bytes is the replacement, and opens
    // says whether open must succeed.
    struct Case {
        const char* what;
        size_t at;
        std::string bytes;
        bool opens;
    } cases[] = {
        {"block size", 22, std::string("\x00\x03", 2), false},
        {"tag count", 28, std::string("\x40\x00", 2), false},
        {"tag header page", 544, std::string("\xFF\x00\x00\x00", 4), false},
        {"key type", 4 * 512 + 9, "X", false},
        {"root outside the file", 4 * 512, std::string("\x00\x01\x00\x00", 4), true},
        {"node count", 6 * 512, std::string("\xFF\x00\x00\x00", 4), true},
        {"key order", 6 * 512 + 8 + 4, "z", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = good;
        // Replacing the same number of bytes keeps the file size unchanged.
        bytes.replace(c.at, c.bytes.size(), c.bytes);
        fs::path p = write(bytes);
        if (!c.opens) {
            EXPECT_THROW(MdxFile::open(p), Error);
            continue;
        }
        auto f = MdxFile::open(p);
        // Cases that open must still fail the structure check of tag 0.
        EXPECT_FALSE(f->verify(0, {}).empty());
    }
    // A file cut to 3000 bytes must be refused at open.
    EXPECT_THROW(MdxFile::open(write(good.substr(0, 3000))), Error);
}

// Another program left the free list pointing at a page of the tree: a split
// that would take it says the file is damaged instead of writing over a node
// it is walking through (the table then rebuilds its index).
TEST(MdxFile, AFreeListLeadingIntoTheTreeIsReportedNotFollowed) {
    TempDir dir;
    const fs::path p = dir.path() / "T.mdx";
    MdxFile::write(p, "T", {TagContent{"TXT", "txt", KeyType::Character, 100, {}, {}}});
    auto key = [](uint32_t v) {
        std::string k = "key " + std::to_string(v);
        k.resize(100, ' ');
        return k;
    };
    uint32_t root = 0;
    {
        auto f = MdxFile::open(p, true);
        // 200 long keys give the tree a root above its leaves.
        for (uint32_t r = 1; r <= 200; ++r)
            f->insert(0, key(r), r);
        // The root is read while f is open; the block's end destroys f before the header is
        // patched.
        root = f->tags()[0].root;
    }
    {
        // The free list's head, header bytes 36-39, at the root.
        std::fstream io(p, std::ios::binary | std::ios::in | std::ios::out);
        // The root page number split into little-endian bytes for the header.
        const char head[4] = {char(root), char(root >> 8), char(root >> 16), char(root >> 24)};
        io.seekp(36);
        io.write(head, 4);
    }
    auto f = MdxFile::open(p, true);
    // The extra inserts force splits that take a page from the free list, and taking the root must
    // throw Error.
    EXPECT_THROW(
        {
            for (uint32_t r = 201; r <= 400; ++r)
                f->insert(0, key(r), r);
        },
        Error);
}
