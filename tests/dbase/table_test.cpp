/*
 * Tests the Table class against real files in a temporary directory. The tests cover creating and
 * reopening tables, the exact bytes of headers, records and memo blocks, reading fixture files,
 * deleting and packing, change groups with begin, commit and rollback, record hooks, errors, code
 * pages, and how numbers and dates are parsed. Most tests write through Table and then check the
 * result in one of two ways: with values and rawField, or by reading the file with readFile and
 * checking byte offsets by hand. Several tests patch the bytes of a closed file and reopen it, so
 * the Table is reset before the file is rewritten.
 */
#include "dbase/error.h"
#include "dbase/table.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <sys/stat.h>

using namespace dbase;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;
namespace fs = std::filesystem;

namespace {

std::vector<Field> sampleFields() {
    return {{"name", 'C', 10, 0}, {"qty", 'N', 8, 0},    {"price", 'N', 10, 2},
            {"day", 'D', 8, 0},   {"notes", 'M', 10, 0}, {"ok", 'L', 1, 0}};
}

// Returns the stored bytes of one field (field index from 0, record number from 1) as an owning
// string, because the view from rawField points into the local buffer r, which ends at return.
std::string raw(const Table& t, uint32_t rec, int field) {
    std::string r;
    t.readRecord(rec, r);
    return std::string(t.rawField(r, field));
}

} // namespace

// Each case gives the field's width and decimals, the value written, the exact stored bytes and
// the value read back. A number that does not fit fills the field with '*' and reads back as 0.
// For example, 123456 needs 6 characters in a width of 5, and -1234567890 needs 11 in a width of
// 10. -0.001 rounds to "0.00" with no sign. A field with decimals reads back as a real even when
// an integer was written, and the text " 17" is parsed to 17.
TEST(Table, NumbersAreStoredRightAlignedAndOverflowAsStars) {
    struct Case {
        int width, decimals;
        Value in;
        std::string stored;
        Value back;
    } cases[] = {
        {5, 0, Value::integer(42), "   42", Value::integer(42)},
        {5, 0, Value::integer(-42), "  -42", Value::integer(-42)},
        {5, 0, Value::integer(123456), "*****", Value::integer(0)},
        {1, 0, Value::integer(10), "*", Value::integer(0)},
        {3, 0, Value::integer(999), "999", Value::integer(999)},
        {10, 2, Value::real(12.5), "     12.50", Value::real(12.5)},
        {10, 2, Value::integer(3), "      3.00", Value::real(3)},
        {6, 2, Value::real(-0.001), "  0.00", Value::real(0)},
        {8, 0, Value(), "        ", Value()},
        {8, 0, Value::text(" 17"), "      17", Value::integer(17)},
        {10, 0, Value::integer(1234567890), "1234567890", Value::integer(1234567890)},
        {10, 0, Value::integer(-123456789), "-123456789", Value::integer(-123456789)},
        {10, 0, Value::integer(-1234567890), "**********", Value::integer(0)},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        auto path = dir / "n.dbf";
        // Each pass creates the same path again, and the checks on record 1 show that create
        // starts from an empty table rather than adding to the last one.
        auto t = Table::create(path, {{"N", 'N', c.width, c.decimals}}, CodePage::Windows1252);
        t->append({c.in});
        EXPECT_EQ(raw(*t, 1, 0), c.stored);
        EXPECT_EQ(t->values(1)[0], c.back);
    }
}

// Shows which kinds keep their bytes and which are cut or blanked when written and read back.
TEST(Table, EveryTypeRoundTrips) {
    TempDir dir;
    auto t = Table::create(dir / "all.dbf", sampleFields(), CodePage::Windows1252);
    // CRLF, a bare LF, a tab and trailing blanks inside a memo must all survive, so memo text is
    // stored and read without trimming.
    const std::string memo = "line one\r\nline two  \n\tend with blanks   ";
    t->append({Value::text("  lead"), Value::integer(7), Value::real(1.25),
               Value::date({2004, 3, 5}), Value::text(memo), Value::logical(true)});
    // Text longer than the width of 10 is cut to its first 10 bytes. Empty values are stored as
    // blanks and read back as empty.
    t->append({Value::text("much too long for ten"), Value(), Value(), Value(), Value::text(""),
               Value::logical(false)});
    // A record with no values at all: its character field reads as an empty text, while its
    // logical field reads as empty.
    t->append({});
    // Closes the table so that the reopen below sees what was written.
    t.reset();

    auto r = Table::open(dir / "all.dbf", CodePage::Windows1252);
    ASSERT_EQ(r->recordCount(), 3u);
    auto v1 = r->values(1);
    EXPECT_EQ(v1[0], Value::text("  lead"));
    EXPECT_EQ(v1[1], Value::integer(7));
    EXPECT_EQ(v1[2], Value::real(1.25));
    EXPECT_EQ(v1[3], Value::date({2004, 3, 5}));
    EXPECT_EQ(v1[4], Value::text(memo));
    EXPECT_EQ(v1[5], Value::logical(true));
    // Dates are stored as the eight digits YYYYMMDD.
    EXPECT_EQ(raw(*r, 1, 3), "20040305");

    auto v2 = r->values(2);
    EXPECT_EQ(v2[0], Value::text("much too l"));
    EXPECT_TRUE(v2[1].isEmpty());
    EXPECT_TRUE(v2[3].isEmpty());
    EXPECT_EQ(v2[4], Value::text(""));
    // An empty memo is stored as ten blanks instead of a block pointer.
    EXPECT_EQ(raw(*r, 2, 4), "          ") << "an empty memo takes no block";
    EXPECT_EQ(v2[5], Value::logical(false));

    auto v3 = r->values(3);
    EXPECT_EQ(v3[0], Value::text(""));
    EXPECT_TRUE(v3[5].isEmpty());
}

// Checks the raw header of a new table with memos and of one without.
TEST(Table, HeaderBytesOfANewTable) {
    TempDir dir;
    Table::create(dir / "m.dbf", sampleFields(), CodePage::Windows1252);
    Table::create(dir / "o.dbf", {{"b_libelle", 'C', 30, 0}}, CodePage::Cp850);

    std::string m = readFile(dir / "m.dbf");
    // 32 header bytes, six 32-byte field descriptors, one 0x0D terminator and one 0x1A end mark,
    // with no records yet.
    ASSERT_EQ(m.size(), 32u + 6 * 32 + 1 + 1);
    EXPECT_EQ(uint8_t(m[0]), 0x8B);
    EXPECT_EQ(uint8_t(m[29]), 0x57);
    // Header length, stored little-endian in bytes 8 and 9: 32 + 192 + 1 = 225.
    EXPECT_EQ(uint8_t(m[8]) | uint8_t(m[9]) << 8, 32 + 6 * 32 + 1);
    EXPECT_EQ(uint8_t(m[10]) | uint8_t(m[11]) << 8, 1 + 10 + 8 + 10 + 8 + 10 + 1);
    // Field names are stored upper-cased and padded with zero bytes to 11.
    EXPECT_EQ(m.substr(32, 11), std::string("NAME\0\0\0\0\0\0\0", 11));
    EXPECT_EQ(uint8_t(m[32 + 6 * 32]), 0x0D);
    EXPECT_EQ(uint8_t(m.back()), 0x1A);

    // A new memo file is a single 512-byte header block. Its first four bytes hold the next free
    // block, 1, little-endian.
    std::string dbt = readFile(dir / "m.dbt");
    ASSERT_EQ(dbt.size(), 512u);
    EXPECT_EQ(dbt.substr(0, 4), std::string("\1\0\0\0", 4));
    EXPECT_EQ(dbt.substr(8, 2), std::string("M\0", 2));
    EXPECT_EQ(dbt.substr(18, 4), std::string("\x02\x01\x00\x02", 4));

    std::string o = readFile(dir / "o.dbf");
    EXPECT_EQ(uint8_t(o[0]), 0x03);
    EXPECT_EQ(uint8_t(o[29]), 0x0E);
    // A table without a memo field gets no memo file.
    EXPECT_FALSE(fs::exists(dir / "o.dbt"));
}

// Memo 1 takes block 1. The 600-byte memo plus its 8 header bytes makes 608 bytes, which needs 2
// blocks (2 and 3), so the third memo starts at block 4. With header block 0, the file ends at 5
// blocks.
TEST(Table, MemoBlocksAreDBaseFourBlocks) {
    TempDir dir;
    auto t = Table::create(dir / "m.dbf", {{"M", 'M', 10, 0}}, CodePage::Windows1252);
    t->append({Value::text("First memo\r\n")});
    t->append({Value::text(std::string(600, 'x'))}); // two blocks
    t->append({Value::text("third")});
    // The block number is stored right-aligned in the 10-byte memo field.
    EXPECT_EQ(raw(*t, 1, 0), "         1");
    EXPECT_EQ(raw(*t, 2, 0), "         2");
    EXPECT_EQ(raw(*t, 3, 0), "         4");
    std::string dbt = readFile(dir / "m.dbt");
    EXPECT_EQ(dbt.size(), 5u * 512);
    // Each memo block begins with 8 bytes: four fixed bytes that the test pins, then a
    // little-endian length of 0x14 = 20, which is the 12 text bytes plus the 8 header bytes.
    EXPECT_EQ(dbt.substr(512, 20), std::string("\xFF\xFF\x08\x00\x14\x00\x00\x00"
                                               "First memo\r\n",
                                               20));
    EXPECT_EQ(uint8_t(dbt[0]), 5) << "next free block after the last memo";
}

// Reads a fixture written by another program: 10 records with text, numeric, date, logical, 'F'
// and memo fields.
TEST(Table, ReadsTheDBaseFourMemoFixture) {
    auto t = Table::open(testsupport::fixture("dbase/dbase_8b.dbf"));
    ASSERT_EQ(t->recordCount(), 10u);
    ASSERT_EQ(t->fields().size(), 6u);
    EXPECT_EQ(t->fields()[4].type, 'F');
    const char* memos[] = {
        "First memo\r\n", "Second memo",  "Thierd memo", "Fourth memo", "Fifth memo",
        "Sixth memo",     "Seventh memo", "Eigth memo",  "Nineth memo", ""};
    const int dates[] = {19700101, 19701231, 19800101, 19000101,
                         19001231, 19010101, 19991231, 19191231};
    const char* names[] = {"One", "Two",   "Three", "Four", "Five",
                           "Six", "Seven", "Eight", "Nine", "Ten records stored in this database"};
    for (uint32_t i = 1; i <= 10; ++i) {
        SCOPED_TRACE(i);
        auto v = t->values(i);
        EXPECT_EQ(v[0].toText(), names[i - 1]);
        // The numeric field reads as a real even for whole numbers.
        EXPECT_EQ(v[1], Value::real(i));
        if (i <= 8)
            EXPECT_EQ(v[2].date().ymd(), dates[i - 1]);
        else
            EXPECT_TRUE(v[2].isEmpty());
        if (i == 1 || i == 2)
            EXPECT_EQ(v[3], Value::logical(true));
        else
            EXPECT_TRUE(v[3].isEmpty());
        EXPECT_EQ(v[5].toText(), memos[i - 1]);
    }
    EXPECT_DOUBLE_EQ(t->values(1)[4].toDouble(), 1.23456789012346);
    // A blank 'F' field reads as empty, like a blank 'N'.
    EXPECT_TRUE(t->values(9)[4].isEmpty());
}

TEST(Table, ToleratesAMissingEndMarkAndAddsOneOnAppend) {
    TempDir dir;
    // fs::copy carries the fixture's permissions over, so owner write is granted before opening,
    // or the append below would fail.
    fs::copy(testsupport::fixture("dbase/TEST.DBF"), dir / "TEST.DBF");
    fs::permissions(dir / "TEST.DBF", fs::perms::owner_read | fs::perms::owner_write);
    auto t = Table::open(dir / "TEST.DBF");
    ASSERT_EQ(t->recordCount(), 3u);
    EXPECT_EQ(t->values(3)[0].toText(), "0test3");
    EXPECT_EQ(t->values(3)[1], Value::integer(15));
    t->append({Value::text("test4"), Value::integer(40)});
    t.reset();
    std::string bytes = readFile(dir / "TEST.DBF");
    // The fixture's header is 97 bytes and its records are 61 bytes. The size shows four records
    // followed by exactly one end mark.
    EXPECT_EQ(bytes.size(), 97u + 4 * 61 + 1);
    EXPECT_EQ(uint8_t(bytes.back()), 0x1A);
    // Byte 4 holds the record count, now 4.
    EXPECT_EQ(uint8_t(bytes[4]), 4);
}

TEST(Table, NamesAreFoundWithoutRegardToCase) {
    TempDir dir;
    // The file names on disk differ in case from the path opened, yet the table and its memo file
    // are both found.
    fs::copy(testsupport::fixture("dbase/dbase_8b.dbf"), dir / "DBASE_8B.DBF");
    fs::copy(testsupport::fixture("dbase/dbase_8b.dbt"), dir / "Dbase_8b.Dbt");
    auto t = Table::open(dir / "dbase_8b.dbf");
    EXPECT_EQ(t->values(2)[5].toText(), "Second memo");
    // fieldIndex ignores case and returns -1 for an unknown name.
    EXPECT_EQ(t->fieldIndex("numerical"), 1);
    EXPECT_EQ(t->fieldIndex("Memo"), 5);
    EXPECT_EQ(t->fieldIndex("nothing"), -1);
}

TEST(Table, ReadsAndWritesDBaseThreeMemos) {
    // A dBASE III table (0x83) and memo file, written here byte by byte.
    TempDir dir;
    std::string dbf(32, '\0');
    // Header bytes: the type byte 0x83, a record count of 1 at byte 4, a header length of 65 = 32
    // + 32 + 1, and a record length of 11 = 1 flag + 10.
    dbf[0] = '\x83';
    dbf[4] = 1;
    dbf[8] = 65, dbf[10] = 11;
    std::string desc(32, '\0');
    desc.replace(0, 4, "TEXT");
    // The descriptor gives the field type 'M' at byte 11 and a width of 10 at byte 16.
    desc[11] = 'M', desc[16] = 10;
    // One record: a blank deletion flag and the block pointer 1, then the terminator and the end
    // mark.
    dbf += desc + "\x0D" + " 0000000001" + "\x1A";
    std::string dbt(512, '\0');
    // Bytes 0 to 3 of this memo file give the next free block, 2.
    dbt[0] = 2, dbt[16] = 3;
    // In this layout the memo text has no length header and ends at two 0x1A bytes, which the read
    // stops at.
    dbt += std::string("Old style memo\r\nsecond line\x1A\x1A");
    dbt.resize(1024, '\0');
    writeFile(dir / "old.dbf", dbf);
    writeFile(dir / "old.dbt", dbt);

    auto t = Table::open(dir / "old.dbf", CodePage::Cp437);
    EXPECT_EQ(t->values(1)[0].toText(), "Old style memo\r\nsecond line");
    t->append({Value::text("new one")});
    EXPECT_EQ(t->values(2)[0].toText(), "new one");
    std::string after = readFile(dir / "old.dbt");
    // The new memo goes to block 2 (offset 1024) in the same layout, ending with two 0x1A bytes.
    EXPECT_EQ(after.substr(1024, 9), "new one\x1A\x1A");
}

TEST(Table, DeletedRecordsAreHiddenAndPackRemovesThemWithTheirMemos) {
    TempDir dir;
    auto t = Table::create(dir / "p.dbf", sampleFields(), CodePage::Windows1252);
    // Record i gets a memo of i*100 copies of one letter, so record 2's memo is 200 'c' bytes.
    for (int i = 1; i <= 20; ++i)
        t->append({Value::text("R" + std::to_string(i)), Value::integer(i), Value(), Value(),
                   Value::text(std::string(size_t(i) * 100, char('a' + i % 26)))});
    // Changed memos leave dead blocks behind; unchanged ones do not.
    auto before = fs::file_size(dir / "p.dbt");
    // The same 200 'c' bytes that record 2 already holds, so no memo blocks are written.
    t->update(2, {{4, Value::text(std::string(200, 'c'))}});
    EXPECT_EQ(fs::file_size(dir / "p.dbt"), before);
    // Different text is written to new blocks at the end of the memo file, and the old blocks stay
    // behind unused.
    t->update(2, {{4, Value::text("shorter now")}});
    EXPECT_GT(fs::file_size(dir / "p.dbt"), before);
    // Deletes records 1, 4, 7, 10, 13, 16 and 19, which leaves 13 live records.
    for (uint32_t r = 1; r <= 20; r += 3)
        t->markDeleted(r);

    std::vector<std::string> live;
    // scan skips deleted records. s.record() gives the record's bytes, and value reads a field
    // from them.
    for (auto s = t->scan(); s.next();)
        live.push_back(t->value(s.record(), 0).toText());
    EXPECT_EQ(live.size(), 13u);
    EXPECT_EQ(live.front(), "R2");
    EXPECT_TRUE(t->isDeleted(1));

    t->pack();
    EXPECT_EQ(t->recordCount(), 13u);
    // Starts at 1 for the header block. Each memo then adds ceil((length + 8) / 512) blocks. For
    // example, "shorter now" takes 19 bytes and 1 block, and a 2000-byte memo takes 2008 bytes and
    // 4 blocks.
    uint64_t blocks = 1;
    for (uint32_t r = 1; r <= 13; ++r) {
        auto v = t->values(r);
        EXPECT_EQ(v[0].toText(), live[r - 1]);
        blocks += (v[4].toText().size() + 8 + 511) / 512;
    }
    // After the pack, record 1 is the old record 2, with its updated memo.
    EXPECT_EQ(t->values(1)[4].toText(), "shorter now");
    EXPECT_EQ(fs::file_size(dir / "p.dbt"), blocks * 512) << "no dead blocks after a pack";
    EXPECT_EQ(fs::file_size(dir / "p.dbf"), t->headerLength() + 13u * t->recordLength() + 1);
    // The temporary files used by pack must be gone once it finishes.
    EXPECT_FALSE(fs::exists(dir / "p.pack"));
    EXPECT_FALSE(fs::exists(dir / "p.dbf.new"));
}

// A memo file larger than the pack writes at once: every memo comes back, and
// a memo added after the pack goes after the last one, not over it.
TEST(Table, PackKeepsEveryMemoOfALargeMemoFile) {
    TempDir dir;
    auto t = Table::create(dir / "m.dbf", sampleFields(), CodePage::Windows1252);
    // Each memo is a little over 100 KB and begins with the digits of i, so no two memos are
    // alike. Every tenth record gets an empty memo, which takes no block.
    auto memoOf = [](int i) {
        std::string text(size_t(100000 + i * 37), char('a' + i % 26));
        text.replace(0, std::to_string(i).size(), std::to_string(i));
        return text;
    };
    for (int i = 1; i <= 90; ++i)
        t->append({Value::text("R" + std::to_string(i)), Value::integer(i), Value(), Value(),
                   Value::text(i % 10 == 0 ? std::string() : memoOf(i))});
    // Deletes every record with i % 4 == 3, which is 22 of the 90 and leaves 68.
    for (uint32_t r = 3; r <= 90; r += 4)
        t->markDeleted(r);

    t->pack();
    t->append({Value::text("new"), Value::integer(0), Value(), Value(), Value::text("added")});
    t.reset();
    auto u = Table::open(dir / "m.dbf");
    std::vector<int> kept;
    for (int i = 1; i <= 90; ++i)
        if (i % 4 != 3) kept.push_back(i);
    ASSERT_EQ(u->recordCount(), kept.size() + 1);
    uint64_t blocks = 1;
    for (size_t r = 1; r <= kept.size(); ++r) {
        const int i = kept[r - 1];
        SCOPED_TRACE(i);
        auto v = u->values(uint32_t(r));
        EXPECT_EQ(v[0].toText(), "R" + std::to_string(i));
        const std::string want = i % 10 == 0 ? std::string() : memoOf(i);
        // Compared with == inside EXPECT_TRUE so that a failure does not print two strings of 100
        // KB.
        EXPECT_TRUE(v[4].toText() == want);
        if (!want.empty()) blocks += (want.size() + 8 + 511) / 512;
    }
    EXPECT_EQ(u->values(uint32_t(kept.size() + 1))[4].toText(), "added");
    EXPECT_EQ(fs::file_size(dir / "m.dbt"), (blocks + 1) * 512);
}

TEST(Table, AChangeGroupIsAllOrNothing) {
    TempDir dir;
    auto t = Table::create(dir / "g.dbf", sampleFields(), CodePage::Windows1252);
    for (int i = 1; i <= 3; ++i)
        t->append({Value::text("R" + std::to_string(i)), Value::integer(i)});
    auto original = readFile(dir / "g.dbf");

    // Within a group, changes are seen at once through the Table, while the file's header count
    // stays as it was.
    t->begin();
    t->update(1, {{0, Value::text("changed")}});
    t->update(1, {{0, Value::text("twice")}});
    t->markDeleted(2);
    t->append({Value::text("R4")});
    EXPECT_EQ(t->recordCount(), 4u);
    EXPECT_EQ(uint8_t(readFile(dir / "g.dbf")[4]), 3) << "the file's count moves only at commit";
    // Rollback restores the count and every byte from offset 32 onward, meaning the descriptors,
    // the records and the end mark.
    t->rollback();
    EXPECT_EQ(t->recordCount(), 3u);
    auto now = readFile(dir / "g.dbf");
    EXPECT_EQ(now.substr(32), original.substr(32)) << "records and end mark as they were";

    t->begin();
    t->append({Value::text("R4")});
    t->commit();
    t.reset();
    EXPECT_EQ(Table::open(dir / "g.dbf")->recordCount(), 4u);

    // Never committed: the group is taken back when the table closes.
    auto u = Table::open(dir / "g.dbf");
    u->begin();
    u->append({Value::text("R5")});
    // Closing a table with its group still open rolls the group back, so the record R5 is lost.
    u.reset();
    EXPECT_EQ(Table::open(dir / "g.dbf")->recordCount(), 4u);
}

// A group changing thousands of records here and there, some several times,
// some deleted: every way of reading sees the group's bytes while it lasts,
// whether it holds them all or sends batches on, and the group then goes
// back byte for byte, or stays as a whole once committed.
TEST(Table, AGroupOverManyRecordsReadsItsOwnBytesAndStandsOrFallsWhole) {
    // Each record is 1 + 8 + 60 = 69 bytes, and 6000 records make 414000 bytes. That fits in the
    // 64 MiB limit but not in 64 KiB, so the two settings hold the group in memory and send it on
    // in batches.
    constexpr uint32_t kRecords = 6000;
    const struct {
        const char* name;
        size_t memory;
    } sizes[] = {{"held in memory", 64u << 20}, {"sent on in batches", 64u << 10}};
    for (const auto& size : sizes) {
        for (bool keep : {false, true}) {
            SCOPED_TRACE(std::string(size.name) + (keep ? ", committed" : ", rolled back"));
            TempDir dir;
            const fs::path path = dir / "many.dbf";
            {
                auto t = Table::create(path, {{"N", 'N', 8, 0}, {"T", 'C', 60, 0}},
                                       CodePage::Windows1252);
                // The records are appended in one group so that they reach the file in a single
                // commit.
                t->begin();
                for (uint32_t i = 1; i <= kRecords; ++i)
                    t->append({Value::integer(i), Value::text("first " + std::to_string(i))});
                t->commit();
            }
            const std::string original = readFile(path);
            std::map<uint32_t, std::string> want; // text by record; "*" when deleted
            for (uint32_t i = 1; i <= kRecords; ++i)
                want[i] = "first " + std::to_string(i);
            // setGroupMemory is static and applies to the tables opened after it. It is set to 4
            // MiB after each pass so later tests are not affected.
            Table::setGroupMemory(size.memory);
            {
                auto t = Table::open(path, CodePage::Windows1252);
                // A fixed seed gives the same 9000 steps on every run.
                std::mt19937 rng(3);
                t->begin();
                for (int k = 0; k < 9000; ++k) {
                    const uint32_t r = rng() % kRecords + 1;
                    // Every seventh step deletes a record, which may already be deleted. Updates
                    // skip records that want shows as deleted.
                    if (k % 7 == 0) {
                        t->markDeleted(r);
                        want[r] = "*";
                    } else if (want[r] != "*") {
                        want[r] = "change " + std::to_string(k);
                        t->update(r, {{1, Value::text(want[r])}});
                    }
                }
                std::string scratch;
                uint32_t seen = 0;
                // scanAll also visits deleted records, so seen must reach all 6000.
                for (auto s = t->scanAll(); s.next(); ++seen) {
                    const uint32_t r = s.recno();
                    ASSERT_EQ(s.deleted(), want[r] == "*") << r;
                    const std::string_view viewed = t->recordView(r);
                    // scan, recordView and recordAt must give the same bytes for every record
                    // while the group is open.
                    ASSERT_EQ(t->recordAt(r, scratch), s.record()) << r;
                    ASSERT_EQ(viewed, s.record()) << r;
                    if (want[r] != "*") ASSERT_EQ(t->value(s.record(), 1).toText(), want[r]);
                }
                ASSERT_EQ(seen, kRecords);
                if (keep)
                    t->commit();
                else
                    t->rollback();
            }
            Table::setGroupMemory(4u << 20);
            if (!keep) {
                // A rolled-back group must leave the file equal byte for byte to the copy taken
                // before it.
                EXPECT_TRUE(readFile(path) == original);
                continue;
            }
            auto t = Table::open(path, CodePage::Windows1252);
            for (uint32_t r = 1; r <= kRecords; ++r) {
                ASSERT_EQ(t->isDeleted(r), want[r] == "*") << r;
                if (want[r] != "*") ASSERT_EQ(t->values(r)[1].toText(), want[r]) << r;
                // The N field is never changed, so it must still equal the record number.
                ASSERT_EQ(t->values(r)[0].toInteger(), r);
            }
        }
    }
}

TEST(Table, HooksSeeEveryChangeIncludingRollback) {
    struct Log : RecordHook {
        std::vector<std::string> events;
        // before is empty for an append and after is empty for a removal. An after starting with
        // '*' is a deletion, and anything else is an update.
        void changed(uint32_t r, std::string_view b, std::string_view a) override {
            events.push_back(std::to_string(r) + (b.empty()     ? "+"
                                                  : a.empty()   ? "-"
                                                  : a[0] == '*' ? "x"
                                                                : "~"));
        }
        void reset() override { events.push_back("reset"); }
    } log;
    TempDir dir;
    auto t = Table::create(dir / "h.dbf", {{"A", 'C', 4, 0}}, CodePage::Windows1252);
    t->addHook(&log);
    t->append({Value::text("a")});
    t->begin();
    t->update(1, {{0, Value::text("b")}});
    t->append({Value::text("c")});
    t->rollback();
    t->markDeleted(1);
    t->pack();
    // Trace: append gives 1+, then update 1~ and append 2+ inside the group. Rollback undoes the
    // latest change first, giving 2- and then 1~ for record 1's old bytes. markDeleted gives 1x,
    // and pack reports reset.
    EXPECT_EQ(log.events, (std::vector<std::string>{"1+", "1~", "2+", "2-", "1~", "1x", "reset"}));
}

TEST(Table, Errors) {
    TempDir dir;
    try {
        // The parent directory does not exist, so create throws with the quoted path in its
        // message.
        Table::create(dir / "missing" / "x.dbf", {{"A", 'C', 4, 0}}, CodePage::Windows1252);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Could not create \"" + (dir / "missing" / "x.dbf").string() + "\"");
    }
    writeFile(dir / "junk.dbf", "this is not a table at all, just text of some length");
    EXPECT_THROW(Table::open(dir / "junk.dbf"), Error);
    EXPECT_THROW(Table::open(dir / "absent.dbf"), Error);

    auto t = Table::create(dir / "r.dbf", {{"A", 'C', 4, 0}}, CodePage::Windows1252);
    // Reading a record of an empty table throws.
    EXPECT_THROW(t->values(1), Error);
    t->append({Value::text("a")});
    t.reset();
    // The owner-only read permission has no effect on root, so this part runs only for other
    // users.
    if (::geteuid() != 0) { // root writes anyway
        ::chmod((dir / "r.dbf").c_str(), 0444);
        auto ro = Table::open(dir / "r.dbf");
        EXPECT_FALSE(ro->writable());
        EXPECT_EQ(ro->values(1)[0].toText(), "a");
        EXPECT_THROW(ro->append({Value::text("b")}), Error);
    }
    // The readOnly option refuses writes even when the file's permissions would allow them.
    auto ro = Table::open(dir / "r.dbf", {.readOnly = true});
    EXPECT_THROW(ro->append({Value::text("b")}), Error);
}

// Another program's table whose logical field claims no width: its last record
// ends exactly where the file (and a page) ends, with no end mark after it.
TEST(Table, AZeroWidthFieldReadsEmptyWithoutReadingPastTheRecord) {
    TempDir dir;
    // The header is 4096 - 600*6 = 496 bytes. Each record is 1 flag + 5 for the 'C' field + 0 for
    // the 'L' field = 6 bytes. So the records end exactly at byte 4096, with no end mark.
    const uint32_t records = 600, recordLength = 6, headerLength = 4096 - records * recordLength;
    std::string b(headerLength, '\0');
    b[0] = 0x03;
    // The record count is 600, stored little-endian in bytes 4 and 5.
    b[4] = char(records & 0xFF), b[5] = char(records >> 8);
    b[8] = char(headerLength & 0xFF), b[9] = char(headerLength >> 8);
    b[10] = char(recordLength);
    // Two descriptors, at 32 and 64, with widths 5 and 0 at byte 16, and the terminator at 96. The
    // rest of the header is zero bytes.
    b.replace(32, 1, "N"), b[32 + 11] = 'C', b[32 + 16] = 5;
    b.replace(64, 1, "L"), b[64 + 11] = 'L', b[64 + 16] = 0;
    b[96] = 0x0D;
    for (uint32_t r = 1; r <= records; ++r) {
        char rec[8];
        // A blank flag and then the number left-aligned in 5 characters. snprintf writes 6
        // characters and a NUL into the 8 bytes, and only the 6 are appended.
        std::snprintf(rec, sizeof rec, " %-5u", r);
        b.append(rec, recordLength);
    }
    ASSERT_EQ(b.size(), 4096u);
    writeFile(dir / "f.dbf", b);

    auto t = Table::open(dir / "f.dbf", CodePage::Windows1252);
    ASSERT_EQ(t->fields().size(), 2u);
    uint32_t seen = 0;
    for (auto s = t->scan(); s.next(); ++seen) {
        EXPECT_EQ(t->value(s.record(), 0).toText(), std::to_string(s.recno()));
        // The zero-width field reads as empty on every record, including the last one at the very
        // end of the file.
        EXPECT_TRUE(t->value(s.record(), 1).isEmpty());
    }
    EXPECT_EQ(seen, records);
}

TEST(Table, AccentedTextIsStoredInTheTablesCodePage) {
    TempDir dir;
    // 18 characters. Each is one byte in the table's code page, so the field is padded with 12
    // blanks to 30.
    const std::string text = "CRÈME BRÛLÉE à 5 €";
    auto a =
        Table::create(dir / "a.dbf", {{"T", 'C', 30, 0}, {"M", 'M', 10, 0}}, CodePage::Windows1252);
    auto o = Table::create(dir / "o.dbf", {{"T", 'C', 30, 0}}, CodePage::Cp850);
    a->append({Value::text(text), Value::text(text)});
    o->append({Value::text(text)});
    EXPECT_EQ(raw(*a, 1, 0), "CR\xC8ME BR\xDBL\xC9"
                             "E \xE0 5 \x80" +
                                 std::string(12, ' '));
    // The euro sign has no byte in Cp850 and is stored as '?', so it reads back as '?'.
    EXPECT_EQ(raw(*o, 1, 0), "CR\xD4ME BR\xEAL\x90"
                             "E \x85 5 ?" +
                                 std::string(12, ' '));
    EXPECT_EQ(a->values(1)[0].toText(), text);
    // Memo text is converted to the table's code page as well.
    EXPECT_EQ(a->values(1)[1].toText(), text);
    EXPECT_EQ(o->values(1)[0].toText(), "CRÈME BRÛLÉE à 5 ?");
}

TEST(Table, AGroupRolledBackAfterItsCountWasWrittenPutsTheCountBack) {
    TempDir dir;
    auto t = Table::create(dir / "c.dbf", {{"A", 'C', 4, 0}}, CodePage::Windows1252);
    t->append({Value::text("a")});
    t->begin();
    t->append({Value::text("b")});
    t->append({Value::text("c")});
    // prepareCommit writes the new count (3) to the header before the commit.
    t->prepareCommit();
    EXPECT_EQ(uint8_t(readFile(dir / "c.dbf")[4]), 3);
    t->rollback();
    // Rollback after prepareCommit puts the count back to 1 and cuts the file to one record plus
    // the end mark.
    EXPECT_EQ(uint8_t(readFile(dir / "c.dbf")[4]), 1);
    EXPECT_EQ(t->recordCount(), 1u);
    EXPECT_EQ(fs::file_size(dir / "c.dbf"), t->headerLength() + t->recordLength() + 1);
}

TEST(Table, ALostMemoFileNeverLendsOldPointersNewTexts) {
    TempDir dir;
    {
        auto t = Table::create(dir / "m.dbf", {{"N", 'N', 4, 0}, {"M", 'M', 10, 0}},
                               CodePage::Windows1252);
        // Each 700-byte memo plus its 8 header bytes takes 2 blocks, so the records point to
        // blocks 1, 3 and 5.
        for (int i = 1; i <= 3; ++i)
            t->append({Value::integer(i), Value::text(std::string(700, char('a' + i)))});
    }
    fs::remove(dir / "m.dbt");
    auto t = Table::open(dir / "m.dbf", CodePage::Windows1252);
    for (uint32_t r = 1; r <= 3; ++r)
        EXPECT_EQ(t->values(r)[1], Value::text("")) << r;
    // Memos written after the loss may get block numbers that the old pointers name. Those
    // pointers must still read as empty and not pick up the new text.
    t->append({Value::integer(4), Value::text("new text")});
    t->update(1, {{1, Value::text("first again")}});
    EXPECT_EQ(t->values(2)[1], Value::text("")) << "an old pointer reads empty, not a new memo";
    EXPECT_EQ(t->values(3)[1], Value::text(""));
    EXPECT_EQ(t->values(4)[1], Value::text("new text"));
    EXPECT_EQ(t->values(1)[1], Value::text("first again"));
}

TEST(Table, AMemoFileLeftWithoutItsTableIsPutAside) {
    TempDir dir;
    {
        auto t = Table::create(dir / "m.dbf", {{"M", 'M', 10, 0}}, CodePage::Windows1252);
        t->append({Value::text("keep me")});
    }
    const std::string old = readFile(dir / "m.dbt");
    fs::remove(dir / "m.dbf");
    // Create finds a memo file with no table and renames it to ".orphan" before writing a fresh
    // memo file of one header block.
    auto t = Table::create(dir / "m.dbf", {{"M", 'M', 10, 0}}, CodePage::Windows1252);
    EXPECT_EQ(t->recordCount(), 0u);
    EXPECT_EQ(readFile(dir / "m.dbt.orphan"), old);
    EXPECT_EQ(fs::file_size(dir / "m.dbt"), 512u);
}

// Memos read here and there in a memo file too large to map for such reads
// come back as the mapping shows them: short ones, ones longer than a read,
// neighbours of the last read, and memos written after it.
TEST(Table, MemosReadAtRandomFromALargeFileAreWhole) {
    TempDir dir;
    auto t =
        Table::create(dir / "m.dbf", {{"n", 'N', 4, 0}, {"m", 'M', 10, 0}}, CodePage::Windows1252);
    // A 9 MiB first memo makes the file too large for the reads checked below to map it. Records 2
    // to 11 then hold memos of the lengths listed, each followed by "\r\nfin".
    t->append({Value::integer(0), Value::text(std::string(9u << 20, 'p'))}); // past 8 MiB
    const std::vector<size_t> lengths = {1, 5, 503, 504, 505, 1100, 2040, 2041, 5000, 70000};
    for (size_t i = 0; i < lengths.size(); ++i)
        t->append({Value::integer(int64_t(i) + 1),
                   Value::text(std::string(lengths[i], char('a' + i)) + "\r\nfin")});
    auto check = [&](uint32_t recno) {
        std::string rec, viewScratch, atScratch;
        t->readRecord(recno, rec);
        const std::string_view raw = t->rawField(rec, 1);
        // memoAt and memoBytes are two ways of reading the same memo, and they must agree on every
        // byte.
        EXPECT_EQ(t->memoAt(raw, atScratch), t->memoBytes(raw, viewScratch)) << recno;
    };
    // The order jumps back and forth, so each read comes after one that may have been near it or
    // far from it.
    for (uint32_t r : {2u, 3u, 4u, 11u, 5u, 6u, 7u, 10u, 8u, 9u, 2u, 1u, 11u})
        check(r);
    // A memo written after a read near the end of the file.
    t->append({Value::integer(99), Value::text("written after")});
    check(11);
    check(12);
    // The changed memo is written at the end of the file, after the last read. Record 4 is its
    // neighbour.
    t->update(3, {{1, Value::text("changed")}});
    check(3);
    check(4);
}

// A memo takes ceil((8 + length) / 512) blocks: the 8 bytes before its text
// count. Lengths on each side of a block's end, each memo followed by another
// one written right after it, so a block too few would lend the next memo's
// first bytes to this one's end (and a size check would still pass).
TEST(Table, MemosEndingAtABlocksEdgeKeepEveryByte) {
    struct Case {
        size_t length;
        uint32_t blocks;
    } cases[] = {{503, 1}, {504, 1}, {505, 2}, {511, 2}, {512, 2}, {1016, 2}, {1017, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        TempDir dir;
        std::string text;
        for (size_t i = 0; i < c.length; ++i)
            text.push_back(char('a' + i % 26));
        text.back() = 'Z'; // the very last byte is the one a short count loses
        {
            auto t = Table::create(dir / "e.dbf", {{"M", 'M', 10, 0}}, CodePage::Windows1252);
            t->append({Value::text(text)});
            t->append({Value::text("next memo")});
        }
        auto t = Table::open(dir / "e.dbf", CodePage::Windows1252);
        EXPECT_EQ(t->values(1)[0].toText(), text);
        EXPECT_EQ(t->values(2)[0].toText(), "next memo");
        // memoBlock is a static method that parses the block number from a memo field's bytes.
        EXPECT_EQ(Table::memoBlock(raw(*t, 1, 0)), 1u);
        EXPECT_EQ(Table::memoBlock(raw(*t, 2, 0)), 1 + c.blocks);
        const std::string dbt = readFile(dir / "e.dbt");
        // Header block, the first memo's blocks, and one block for "next memo".
        const uint32_t total = 1 + c.blocks + 1;
        EXPECT_EQ(dbt.size(), total * 512u);
        EXPECT_EQ(uint8_t(dbt[0]) | uint8_t(dbt[1]) << 8, total) << "next free block";
        // The memo's length word counts its 8 header bytes.
        const uint32_t stored = uint8_t(dbt[516]) | uint8_t(dbt[517]) << 8;
        EXPECT_EQ(stored, c.length + 8);
        // The text starts at byte 520, right after the 8-byte header of block 1.
        EXPECT_EQ(dbt.substr(512 + 8, c.length), text);
    }
}

// Numbers another program stored with a plus sign, and a "+5" typed into a
// number field, are the numbers they say, never 0.
TEST(Table, APlusSignInANumberFieldIsTheNumber) {
    struct Stored {
        int width, decimals;
        std::string raw;
        Value read;
    } stored[] = {
        {6, 0, "    +5", Value::integer(5)},   {6, 0, "+5    ", Value::integer(5)},
        {6, 0, "  +120", Value::integer(120)}, {6, 0, "    +0", Value::integer(0)},
        {8, 2, "   +5.50", Value::real(5.5)},  {8, 2, "   -5.50", Value::real(-5.5)},
    };
    TempDir dir;
    for (const auto& c : stored) {
        SCOPED_TRACE(c.raw);
        auto t =
            Table::create(dir / "p.dbf", {{"N", 'N', c.width, c.decimals}}, CodePage::Windows1252);
        t->append({Value::integer(1)});
        t.reset();
        std::string bytes = readFile(dir / "p.dbf");
        // Offset 66 is the first byte of record 1's only field.
        const size_t at = 32 + 32 + 1 + 1; // header, one field, terminator, deletion flag
        // Overwrites the stored number with bytes in the form another program might write, then
        // reopens the table.
        bytes.replace(at, size_t(c.width), c.raw);
        writeFile(dir / "p.dbf", bytes);
        auto r = Table::open(dir / "p.dbf", CodePage::Windows1252);
        EXPECT_EQ(r->values(1)[0], c.read);
        EXPECT_EQ(r->values(1)[0].toDouble(), c.read.toDouble());
    }

    struct Typed {
        int width, decimals;
        std::string text, stored;
    } typed[] = {
        {6, 0, "+5", "     5"},
        {6, 0, " +5 ", "     5"},
        {8, 2, "+5", "    5.00"},
        {8, 2, "+0.25", "    0.25"},
    };
    for (const auto& c : typed) {
        SCOPED_TRACE(c.text);
        auto t =
            Table::create(dir / "q.dbf", {{"N", 'N', c.width, c.decimals}}, CodePage::Windows1252);
        t->append({Value::text(c.text)});
        EXPECT_EQ(raw(*t, 1, 0), c.stored);
        // Parsing the typed text alone must give the same number as reading back what was stored.
        EXPECT_DOUBLE_EQ(Value::text(c.text).toDouble(), t->values(1)[0].toDouble());
    }
    EXPECT_DOUBLE_EQ(Value::text("+5").toDouble(), 5);
}

// Every fourth year is a leap year, except centuries, except every fourth
// century: 29 February 2000 exists, 1900's and 2100's do not.
TEST(Table, DatesFollowTheLeapYearRule) {
    struct Case {
        int y, m, d;
        bool exists;
    } cases[] = {
        {2000, 2, 29, true}, {1900, 2, 29, false}, {2100, 2, 29, false}, {2400, 2, 29, true},
        {2004, 2, 29, true}, {2023, 2, 29, false}, {1600, 2, 29, true},  {2000, 2, 30, false},
        {1900, 2, 28, true}, {2100, 3, 1, true},   {2024, 4, 31, false}, {2024, 12, 31, true},
    };
    TempDir dir;
    auto t = Table::create(dir / "d.dbf", {{"D", 'D', 8, 0}}, CodePage::Windows1252);
    uint32_t rec = 0;
    for (const auto& c : cases) {
        char text[9];
        std::snprintf(text, sizeof text, "%04d%02d%02d", c.y, c.m, c.d);
        SCOPED_TRACE(text);
        // Feb 29 is valid in 2000, 2400 and 1600 but not in 1900 or 2100. Other cases check the
        // ends of months.
        EXPECT_EQ(Date::isValid(c.y, c.m, c.d), c.exists);
        // Written: a date that does not exist is refused.
        if (c.exists) {
            t->append({Value::text(text)});
            EXPECT_EQ(t->values(++rec)[0], Value::date({c.y, c.m, c.d}));
        } else {
            // A date that does not exist is refused both as text and as a date value, and nothing
            // is appended.
            EXPECT_THROW(t->append({Value::text(text)}), Error);
            EXPECT_THROW(t->append({Value::date({c.y, c.m, c.d})}), Error);
        }
        // Read from another program's file: one that does not exist reads empty.
        t->append({});
        ++rec;
        // The offset of the date field: the header, the earlier records, then 1 byte for the
        // deletion flag.
        const uint64_t at = t->headerLength() + uint64_t(rec - 1) * t->recordLength() + 1;
        t.reset();
        std::string bytes = readFile(dir / "d.dbf");
        bytes.replace(at, 8, text);
        writeFile(dir / "d.dbf", bytes);
        t = Table::open(dir / "d.dbf", CodePage::Windows1252);
        if (c.exists)
            EXPECT_EQ(t->values(rec)[0], Value::date({c.y, c.m, c.d}));
        else
            EXPECT_TRUE(t->values(rec)[0].isEmpty());
    }
}
