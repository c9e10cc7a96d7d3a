// A process killed in the middle of writing leaves a table that opens, with
// every record written before it intact.

#include "dbase/error.h"
#include "dbase/table.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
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
