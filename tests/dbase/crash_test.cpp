// A process killed in the middle of writing leaves a table that opens, with
// every record written before it intact, and a change group all or nothing.

#include "dbase/error.h"
#include "dbase/journal.h"
#include "dbase/table.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace dbase;
using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

const std::vector<Field> kFields = {{"N", 'N', 8, 0}, {"T", 'C', 40, 0}, {"M", 'M', 10, 0}};

std::vector<Value> recordFor(int i, int version = 0) {
    // Memos of varied length, some spanning several blocks.
    std::string memo = "memo " + std::to_string(i) + " v" + std::to_string(version) + "\r\n" +
                       std::string(size_t(i % 9) * 130, char('a' + i % 26));
    return {Value::integer(i),
            Value::text("RECORD " + std::to_string(i) + " V" + std::to_string(version)),
            Value::text(memo)};
}

// Runs `work` in a child process and kills it `delay` after the work says it
// is under way (through `ready`), so a slow machine still kills it midway.
template <class F> void killedMidway(F work, std::chrono::milliseconds delay) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(fds[0]);
        bool told = false;
        auto ready = [&] {
            if (told) return;
            told = true;
            char c = 1;
            if (::write(fds[1], &c, 1) != 1) ::_exit(1);
        };
        try {
            work(ready);
        } catch (...) {
        }
        ready();
        ::_exit(0);
    }
    ::close(fds[1]);
    char c;
    (void)!::read(fds[0], &c, 1);
    ::close(fds[0]);
    std::this_thread::sleep_for(delay);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

void expectIntact(const fs::path& path, uint32_t atLeast, int version) {
    auto t = Table::open(path, CodePage::Windows1252);
    EXPECT_GE(t->recordCount(), atLeast);
    for (auto s = t->scan(); s.next();) {
        int i = static_cast<int>(t->value(s.record(), 0).toInteger());
        ASSERT_EQ(i, static_cast<int>(s.recno()));
        auto want0 = recordFor(i, 0), want1 = recordFor(i, version);
        std::string text = t->value(s.record(), 1).toText(),
                    memo = t->value(s.record(), 2).toText();
        bool old = text == want0[1].toText() && memo == want0[2].toText();
        bool now = text == want1[1].toText() && memo == want1[2].toText();
        ASSERT_TRUE(old || now) << "record " << i << " is torn: " << text << " / " << memo;
    }
}

} // namespace

TEST(Crash, KilledWhileAppending) {
    for (int delay : {5, 20, 60}) {
        TempDir dir;
        auto path = dir / "c.dbf";
        Table::create(path, kFields, CodePage::Windows1252);
        killedMidway(
            [&](auto ready) {
                auto t = Table::open(path, CodePage::Windows1252);
                for (int i = 1;; ++i) {
                    t->append(recordFor(i));
                    ready();
                }
            },
            std::chrono::milliseconds(delay));
        expectIntact(path, 1, 0);
        // And it goes on working.
        auto t = Table::open(path, CodePage::Windows1252);
        uint32_t n = t->recordCount();
        t->append(recordFor(static_cast<int>(n + 1)));
        t.reset();
        expectIntact(path, n + 1, 0);
    }
}

TEST(Crash, KilledWhileUpdating) {
    TempDir dir;
    auto path = dir / "u.dbf";
    {
        auto t = Table::create(path, kFields, CodePage::Windows1252);
        for (int i = 1; i <= 300; ++i)
            t->append(recordFor(i));
    }
    killedMidway(
        [&](auto ready) {
            auto t = Table::open(path, CodePage::Windows1252);
            for (int round = 1;; ++round)
                for (uint32_t r = 1; r <= 300; ++r) {
                    auto v = recordFor(static_cast<int>(r), 1);
                    t->update(r, {{1, v[1]}, {2, v[2]}});
                    ready();
                }
        },
        std::chrono::milliseconds(30));
    expectIntact(path, 300, 1);
}

TEST(Crash, KilledWhilePacking) {
    for (int delay : {2, 10, 40, 120}) {
        TempDir dir;
        auto path = dir / "k.dbf";
        std::vector<int> live;
        {
            auto t = Table::create(path, kFields, CodePage::Windows1252);
            for (int i = 1; i <= 4000; ++i)
                t->append(recordFor(i));
            for (uint32_t r = 1; r <= 4000; ++r)
                if (r % 3 == 0)
                    t->markDeleted(r);
                else
                    live.push_back(static_cast<int>(r));
        }
        killedMidway(
            [&](auto ready) {
                auto t = Table::open(path, CodePage::Windows1252);
                ready();
                t->pack();
            },
            std::chrono::milliseconds(delay));
        // Whether the pack finished or not, the live records are all there.
        auto t = Table::open(path, CodePage::Windows1252);
        std::vector<int> seen;
        for (auto s = t->scan(); s.next();) {
            int i = static_cast<int>(t->value(s.record(), 0).toInteger());
            seen.push_back(i);
            ASSERT_EQ(t->value(s.record(), 2).toText(), recordFor(i)[2].toText());
        }
        EXPECT_EQ(seen, live);
        EXPECT_FALSE(fs::exists(dir / "k.pack"));
        EXPECT_FALSE(fs::exists(dir / "k.dbf.new"));
        EXPECT_FALSE(fs::exists(dir / "k.dbt.new"));
    }
}

namespace {

// A table of 50 records with the first deleted in `dir`, and in `work` the
// same table packed; its packed .dbf already lies in `dir` as "s.dbf.new".
void tableWithPackedCopy(const TempDir& dir, const TempDir& work) {
    {
        auto t = Table::create(dir / "s.dbf", kFields, CodePage::Windows1252);
        for (int i = 1; i <= 50; ++i)
            t->append(recordFor(i));
        t->markDeleted(1);
    }
    fs::copy(dir / "s.dbf", work / "s.dbf");
    fs::copy(dir / "s.dbt", work / "s.dbt");
    Table::open(work / "s.dbf")->pack();
    fs::copy(work / "s.dbf", dir / "s.dbf.new");
}

void expectOwnMemos(const Table& t) {
    for (auto s = t.scan(); s.next();) {
        int i = static_cast<int>(t.value(s.record(), 0).toInteger());
        ASSERT_EQ(t.value(s.record(), 2).toText(), recordFor(i)[2].toText());
    }
}

} // namespace

TEST(Crash, PackIsFinishedOrUndoneOnTheNextOpen) {
    // The three moments a pack can stop at, rebuilt from a real packed copy.
    enum Stage { NewFilesOnly, MarkerWritten, MemoRenamed };
    for (Stage stage : {NewFilesOnly, MarkerWritten, MemoRenamed}) {
        SCOPED_TRACE(stage);
        TempDir dir, work;
        tableWithPackedCopy(dir, work);
        if (stage == MemoRenamed)
            fs::copy(work / "s.dbt", dir / "s.dbt", fs::copy_options::overwrite_existing);
        else
            fs::copy(work / "s.dbt", dir / "s.dbt.new");
        if (stage != NewFilesOnly) testsupport::writeFile(dir / "s.pack", "");

        auto t = Table::open(dir / "s.dbf", CodePage::Windows1252);
        EXPECT_EQ(t->recordCount(), stage == NewFilesOnly ? 50u : 49u);
        expectOwnMemos(*t);
        EXPECT_FALSE(fs::exists(dir / "s.pack"));
        EXPECT_FALSE(fs::exists(dir / "s.dbf.new"));
        EXPECT_FALSE(fs::exists(dir / "s.dbt.new"));
    }
}

TEST(Crash, APackWhoseRenameFailsKeepsTheTableAndMemoTogether) {
    // The marker is there but the new memo cannot take the memo's name (here
    // a folder stands in its place): the packed table must not go in alone,
    // since its memo numbers belong to the new memo file.
    TempDir dir, work;
    tableWithPackedCopy(dir, work);
    fs::create_directories(dir / "s.dbt.new" / "in the way");
    testsupport::writeFile(dir / "s.pack", "");
    const std::string table = testsupport::readFile(dir / "s.dbf");
    const std::string memo = testsupport::readFile(dir / "s.dbt");

    EXPECT_THROW(Table::open(dir / "s.dbf", CodePage::Windows1252), Error);
    EXPECT_EQ(testsupport::readFile(dir / "s.dbf"), table);
    EXPECT_EQ(testsupport::readFile(dir / "s.dbt"), memo);
    EXPECT_TRUE(fs::exists(dir / "s.pack")); // tried again at the next open

    // Once the way is clear the pack is finished.
    fs::remove_all(dir / "s.dbt.new");
    fs::copy(work / "s.dbt", dir / "s.dbt.new");
    auto t = Table::open(dir / "s.dbf", CodePage::Windows1252);
    EXPECT_EQ(t->recordCount(), 49u);
    expectOwnMemos(*t);
    EXPECT_FALSE(fs::exists(dir / "s.pack"));
}

namespace {

// A change group over 600 records, killed at one step of its commit.
constexpr int kGroupRecords = 600;

CommitStep gKillStep;
uint32_t gKillAt = 0;

void killAtStep(CommitStep step, uint32_t n) {
    if (step == gKillStep && n == gKillAt) ::raise(SIGKILL);
}

// Runs `work` in a child process that dies at the chosen commit step; true
// when it died there (false when the group never reached it).
template <class F> bool killedAt(CommitStep step, uint32_t n, F work) {
    pid_t pid = ::fork();
    if (pid == 0) {
        gKillStep = step;
        gKillAt = n;
        setCommitProbe(killAtStep);
        try {
            work();
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0));
    return WIFSIGNALED(status);
}

void fillGroupTable(const fs::path& path) {
    auto t = Table::create(path, kFields, CodePage::Windows1252);
    for (int i = 1; i <= kGroupRecords; ++i)
        t->append(recordFor(i));
}

// Every record relative to its old self (as `set n = n + 1000` would), new
// texts and memos, and two records added.
void updateAll(Table& t) {
    t.begin();
    for (uint32_t r = 1; r <= kGroupRecords; ++r) {
        auto v = recordFor(static_cast<int>(r), 1);
        int64_t n = t.values(r)[0].toInteger();
        t.update(r, {{0, Value::integer(n + 1000)}, {1, v[1]}, {2, v[2]}});
    }
    t.append(recordFor(kGroupRecords + 1, 1));
    t.append(recordFor(kGroupRecords + 2, 1));
    t.prepareCommit();
    t.commit();
}

void deleteEven(Table& t) {
    t.begin();
    for (uint32_t r = 2; r <= kGroupRecords; r += 2)
        t.markDeleted(r);
    t.prepareCommit();
    t.commit();
}

// The table as it was before the group, or as the whole group left it.
enum class Expect { Before, UpdatedAll, DeletedEven };

void expectGroupOutcome(const fs::path& path, Expect e) {
    auto t = Table::open(path, CodePage::Windows1252);
    EXPECT_FALSE(fs::exists(journalPathFor(path)));
    const uint32_t count = e == Expect::UpdatedAll ? kGroupRecords + 2 : kGroupRecords;
    ASSERT_EQ(t->recordCount(), count);
    // (Records a killed group appended may stay past the count, unseen.)
    EXPECT_GE(fs::file_size(path), t->headerLength() + uint64_t(count) * t->recordLength() + 1);
    for (uint32_t r = 1; r <= count; ++r) {
        SCOPED_TRACE(r);
        const int i = static_cast<int>(r);
        const bool updated = e == Expect::UpdatedAll;
        auto want = recordFor(i, updated ? 1 : 0);
        auto got = t->values(r);
        ASSERT_EQ(t->isDeleted(r), e == Expect::DeletedEven && r % 2 == 0);
        ASSERT_EQ(got[0].toInteger(), updated && r <= kGroupRecords ? i + 1000 : i);
        ASSERT_EQ(got[1].toText(), want[1].toText());
        ASSERT_EQ(got[2].toText(), want[2].toText());
    }
}

struct KillPoint {
    CommitStep step;
    uint32_t n;
    const char* name;
};

const KillPoint kKillPoints[] = {
    {CommitStep::Committing, 1, "before the journal"},
    {CommitStep::JournalPiece, 1, "with the journal half written"},
    {CommitStep::JournalFlushed, 1, "after the journal, before the records"},
    {CommitStep::RecordWritten, 1, "after the first record"},
    {CommitStep::RecordWritten, 299, "halfway through the records"},
    {CommitStep::CountWritten, 1, "after the record count"},
    {CommitStep::TableFlushed, 1, "with the table flushed, the journal still there"},
    {CommitStep::JournalRemoved, 1, "after the journal was removed"},
};

} // namespace

TEST(Crash, AGroupIsAllOrNothingWhereverItsCommitIsKilled) {
    struct Op {
        const char* name;
        void (*run)(Table&);
        Expect done;
    } ops[] = {{"update", updateAll, Expect::UpdatedAll},
               {"delete", deleteEven, Expect::DeletedEven}};
    for (const auto& op : ops) {
        for (const auto& k : kKillPoints) {
            SCOPED_TRACE(std::string(op.name) + " killed " + k.name);
            TempDir dir;
            auto path = dir / "g.dbf";
            fillGroupTable(path);
            bool killed = killedAt(k.step, k.n, [&] {
                auto t = Table::open(path, CodePage::Windows1252);
                op.run(*t);
            });
            // A delete adds no record, so it never writes the count.
            EXPECT_EQ(killed,
                      !(op.done == Expect::DeletedEven && k.step == CommitStep::CountWritten));
            const bool committed = k.step == CommitStep::JournalRemoved || !killed;
            expectGroupOutcome(path, committed ? op.done : Expect::Before);
        }
    }
}

TEST(Crash, GroupsKilledAtAnyMomentLeaveOneWholeRound) {
    // Rounds of a whole-table update in groups, killed at a random moment:
    // every record must come from the same round.
    std::mt19937 rng(7);
    for (int trial = 0; trial < 4; ++trial) {
        TempDir dir;
        auto path = dir / "r.dbf";
        fillGroupTable(path);
        killedMidway(
            [&](auto ready) {
                auto t = Table::open(path, CodePage::Windows1252);
                for (int round = 1;; ++round) {
                    t->begin();
                    for (uint32_t r = 1; r <= kGroupRecords; ++r)
                        t->update(r, {{0, Value::integer(round * 10000 + int(r))}});
                    t->commit();
                    ready();
                }
            },
            std::chrono::milliseconds(std::uniform_int_distribution<int>(1, 60)(rng)));
        auto t = Table::open(path, CodePage::Windows1252);
        const int64_t round = t->values(1)[0].toInteger() / 10000;
        for (uint32_t r = 1; r <= kGroupRecords; ++r)
            ASSERT_EQ(t->values(r)[0].toInteger(), round * 10000 + r) << "record " << r;
    }
}

TEST(Crash, ABrokenJournalLeavesTheTableAsItWas) {
    // A journal complete on disk, the table not yet touched: every way of
    // cutting or damaging the journal means it was never finished.
    TempDir dir;
    auto path = dir / "b.dbf";
    fillGroupTable(path);
    ASSERT_TRUE(killedAt(CommitStep::JournalFlushed, 1, [&] {
        auto t = Table::open(path, CodePage::Windows1252);
        updateAll(*t);
    }));
    const std::string table = testsupport::readFile(path);
    const std::string journal = testsupport::readFile(journalPathFor(path));
    ASSERT_GT(journal.size(), 64u + 2 * 67u);
    std::vector<std::string> broken = {"", journal.substr(0, 40), journal.substr(0, 64),
                                       journal.substr(0, 64 + 67 + 10),
                                       journal.substr(0, journal.size() - 1)};
    for (size_t at : {size_t(20), size_t(70), journal.size() - 30}) {
        std::string b = journal;
        b[at] ^= 0x20;
        broken.push_back(b);
    }
    for (size_t i = 0; i < broken.size(); ++i) {
        SCOPED_TRACE(i);
        testsupport::writeFile(path, table);
        testsupport::writeFile(journalPathFor(path), broken[i]);
        expectGroupOutcome(path, Expect::Before);
        EXPECT_EQ(testsupport::readFile(path), table);
    }
}

TEST(Crash, ATableOpenedForReadingShowsTheRecordsFromBeforeAnUnfinishedGroup) {
    TempDir dir;
    auto path = dir / "v.dbf";
    fillGroupTable(path);
    ASSERT_TRUE(killedAt(CommitStep::RecordWritten, 299, [&] {
        auto t = Table::open(path, CodePage::Windows1252);
        updateAll(*t);
    }));
    const std::string torn = testsupport::readFile(path);
    {
        auto t = Table::open(path, {CodePage::Windows1252, true});
        EXPECT_EQ(t->recordCount(), uint32_t(kGroupRecords));
        int n = 0;
        for (auto s = t->scan(); s.next(); ++n)
            ASSERT_EQ(t->value(s.record(), 0).toInteger(), s.recno());
        EXPECT_EQ(n, kGroupRecords);
        EXPECT_EQ(t->values(5)[1].toText(), recordFor(5)[1].toText());
    }
    // Nothing was written: the next writer rolls the group back.
    EXPECT_EQ(testsupport::readFile(path), torn);
    EXPECT_TRUE(fs::exists(journalPathFor(path)));
    expectGroupOutcome(path, Expect::Before);
}

// A group that added records, rolled back: the table file ends where it ended
// before, byte for byte, whether the group is taken back in the process or by
// the next opening after the process died with its journal written.
TEST(Crash, ARolledBackAppendLeavesTheTableFileAsItWas) {
    struct InProcess {
        const char* name;
        void (*run)(Table&);
    } inProcess[] = {
        {"appends only",
         [](Table& t) {
             t.begin();
             t.append(recordFor(kGroupRecords + 1, 1));
             t.append(recordFor(kGroupRecords + 2, 1));
             t.rollback();
         }},
        {"an update and appends",
         [](Table& t) {
             t.begin();
             t.update(3, {{1, Value::text("CHANGED")}});
             t.append(recordFor(kGroupRecords + 1, 1));
             t.rollback();
         }},
        {"rolled back after its count and records were written",
         [](Table& t) {
             t.begin();
             t.update(3, {{1, Value::text("CHANGED")}});
             t.append(recordFor(kGroupRecords + 1, 1));
             t.append(recordFor(kGroupRecords + 2, 1));
             t.prepareCommit();
             t.rollback();
         }},
        {"left open when the table closes",
         [](Table& t) {
             t.begin();
             t.append(recordFor(kGroupRecords + 1, 1));
         }},
    };
    for (const auto& c : inProcess) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto path = dir / "a.dbf";
        fillGroupTable(path);
        const std::string before = testsupport::readFile(path);
        {
            auto t = Table::open(path, CodePage::Windows1252);
            c.run(*t);
        }
        EXPECT_EQ(fs::file_size(path), before.size());
        EXPECT_TRUE(testsupport::readFile(path) == before);
        expectGroupOutcome(path, Expect::Before);
    }

    // Killed once the journal was whole: the next opening takes the group
    // back, the two records it appended past the count with it.
    for (const auto& k : kKillPoints) {
        if (k.step == CommitStep::Committing || k.step == CommitStep::JournalPiece ||
            k.step == CommitStep::JournalRemoved)
            continue;
        SCOPED_TRACE(std::string("killed ") + k.name);
        TempDir dir;
        auto path = dir / "k.dbf";
        fillGroupTable(path);
        const std::string before = testsupport::readFile(path);
        ASSERT_TRUE(killedAt(k.step, k.n, [&] {
            auto t = Table::open(path, CodePage::Windows1252);
            updateAll(*t);
        }));
        ASSERT_GT(fs::file_size(path), before.size()) << "the group's records reached the file";
        expectGroupOutcome(path, Expect::Before);
        EXPECT_EQ(fs::file_size(path), before.size());
        EXPECT_TRUE(testsupport::readFile(path) == before);
    }
}

// A group larger than its memory seals its journal once a batch, and only the
// first seal writes the header's count. Killed while a later batch's entries
// were being flushed (their records not yet written over), the journal ends
// in entries that are whole, cut short or damaged: the next opening still
// takes back every batch before, whose records were written over, and the
// entries of the last as far as they pass their checks.
TEST(Crash, EntriesSealedAfterTheHeaderAreTakenBackAsFarAsTheyPass) {
    struct SmallGroups {
        SmallGroups() { Table::setGroupMemory(8 << 10); }
        ~SmallGroups() { Table::setGroupMemory(4 << 20); }
    };
    static uint32_t seals;
    seals = 0;
    TempDir dir;
    auto path = dir / "s.dbf";
    fillGroupTable(path);
    const std::string original = testsupport::readFile(path);
    pid_t pid = ::fork();
    if (pid == 0) {
        // Dies once the third batch's entries are flushed, before its records.
        setCommitProbe([](CommitStep step, uint32_t) {
            if (step == CommitStep::JournalFlushed && ++seals == 3) ::raise(SIGKILL);
        });
        SmallGroups small;
        auto t = Table::open(path, CodePage::Windows1252);
        updateAll(*t);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::string written = testsupport::readFile(path);
    ASSERT_NE(written, original) << "two batches were written over";
    const std::string journal = testsupport::readFile(journalPathFor(path));
    const auto* h = reinterpret_cast<const unsigned char*>(journal.data());
    const uint32_t counted = h[20] | h[21] << 8 | h[22] << 16 | uint32_t(h[23]) << 24;
    const size_t entry = 8 + 59, entries = (journal.size() - 64) / entry;
    ASSERT_EQ((journal.size() - 64) % entry, 0u);
    ASSERT_GT(counted, 0u);
    ASSERT_GT(entries, counted + 1) << "later batches' entries lie past the count";

    std::string damaged = journal;
    damaged[journal.size() - entry / 2] ^= 0x20;
    const struct {
        const char* name;
        std::string bytes;
    } ends[] = {
        {"whole", journal},
        {"the last entry cut short", journal.substr(0, journal.size() - entry / 2)},
        {"the last entry damaged", damaged},
    };
    for (const auto& e : ends) {
        SCOPED_TRACE(e.name);
        testsupport::writeFile(path, written);
        testsupport::writeFile(journalPathFor(path), e.bytes);
        expectGroupOutcome(path, Expect::Before);
        EXPECT_TRUE(testsupport::readFile(path) == original);
    }
}

// The journal's checks are the CRC-32 of the zip format, whatever the length
// and alignment of what is checked: journals left by an earlier version must
// pass them, or a complete journal would be taken for a broken one and its
// group never rolled back.
TEST(Journal, ChecksAreTheCrc32OfTheZipFormat) {
    const auto bitwise = [](const unsigned char* p, size_t n, uint32_t crc) {
        crc = ~crc;
        for (size_t i = 0; i < n; ++i) {
            crc ^= p[i];
            for (int k = 0; k < 8; ++k)
                crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
        }
        return ~crc;
    };
    EXPECT_EQ(crc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(crc32("", 0), 0u);
    std::mt19937 rng(5);
    std::string bytes(1300, '\0');
    for (auto& c : bytes)
        c = static_cast<char>(rng());
    const auto* base = reinterpret_cast<const unsigned char*>(bytes.data());
    // Lengths around the steps of 8, 16 and 64 bytes, from every alignment,
    // continued from another check as entries are.
    for (size_t n : {1, 7, 8, 15, 16, 17, 63, 64, 65, 79, 80, 127, 128, 206, 210, 1031, 1280}) {
        for (size_t off = 0; off < 16; ++off) {
            const uint32_t seed = static_cast<uint32_t>(rng());
            ASSERT_EQ(crc32(base + off, n, seed), bitwise(base + off, n, seed))
                << n << " bytes at " << off;
        }
    }
}
