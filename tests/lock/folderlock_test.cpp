// The data folder's lock: who gets in, who is named, and what frees it.

#include "dbase/folderlock.h"
#include "support/tempdir.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using dbase::FolderLock;
using testsupport::readFile;
using testsupport::TempDir;
using Mode = FolderLock::Mode;
using Status = FolderLock::Status;

namespace {

// A folder whose lock file exists, as after any writer's first run.
void makeLockFile(const TempDir& dir) {
    // The lock is taken and released as the temporary ends, leaving only the file; a shared
    // attempt on a folder without one is Unavailable.
    ASSERT_TRUE(FolderLock::tryLock(dir.path(), Mode::Exclusive, "setup").locked());
}

// Of the four mode pairs, only two shared holders coexist.
TEST(FolderLock, ASecondHolderGetsInOnlyWhenBothShare) {
    struct Case {
        Mode first, second;
        bool secondGetsIn;
    };
    for (const Case c :
         {Case{Mode::Shared, Mode::Shared, true}, Case{Mode::Shared, Mode::Exclusive, false},
          Case{Mode::Exclusive, Mode::Shared, false},
          Case{Mode::Exclusive, Mode::Exclusive, false}}) {
        // The modes print as their int values, which is enough to tell the cases apart.
        SCOPED_TRACE(std::to_string(int(c.first)) + " then " + std::to_string(int(c.second)));
        TempDir dir;
        // Each case gets a fresh folder, so no lock or name carries over between cases.
        makeLockFile(dir);
        auto first = FolderLock::tryLock(dir.path(), c.first, "palvoritenda-db check");
        ASSERT_TRUE(first.locked()) << first.error();
        auto second = FolderLock::tryLock(dir.path(), c.second, "palvoritenda-db sql");
        if (c.secondGetsIn) {
            EXPECT_TRUE(second.locked());
            continue;
        }
        // Two descriptors of one process conflict like two processes: flock, not fcntl.
        ASSERT_EQ(second.status(), Status::Held);
        // The holder is read from the lock file: the first holder's program, this process's pid
        // and host. describe leaves the host out when it matches this machine.
        EXPECT_EQ(second.holder().program, "palvoritenda-db check");
        EXPECT_EQ(second.holder().pid, ::getpid());
        EXPECT_EQ(second.holder().host, FolderLock::hostName());
        EXPECT_EQ(second.holder().describe(),
                  "palvoritenda-db check (pid " + std::to_string(::getpid()) + ")");
    }
}

TEST(FolderLock, ReleaseLetsTheNextWriterInOnceAndClearsTheName) {
    TempDir dir;
    auto first = FolderLock::tryLock(dir.path(), Mode::Exclusive, "Palvoritenda");
    ASSERT_TRUE(first.locked());
    // The file starts with the program name followed by a tab; the pid and host follow,
    // tab-separated.
    EXPECT_EQ(readFile(first.path()).substr(0, 13), "Palvoritenda\t");
    EXPECT_EQ(FolderLock::tryLock(dir.path(), Mode::Exclusive, "x").status(), Status::Held);

    // A moved lock is held by its new owner only: the old one's end frees nothing.
    FolderLock moved;
    {
        // After two moves, old ends with the scope without unlocking, because moved holds the
        // lock; first is left unlocked.
        FolderLock old = std::move(first);
        moved = std::move(old);
    }
    EXPECT_FALSE(first.locked());
    EXPECT_EQ(FolderLock::tryLock(dir.path(), Mode::Shared, "x").status(), Status::Held);

    // release empties the lock file's text instead of deleting it, and frees the folder.
    moved.release();
    EXPECT_EQ(readFile(dir / std::string(dbase::kFolderLockFile)), "");
    auto next = FolderLock::tryLock(dir.path(), Mode::Exclusive, "palvoritenda-db pack");
    EXPECT_TRUE(next.locked());
    moved.release(); // twice is harmless and must not drop the next holder's lock
    EXPECT_EQ(FolderLock::tryLock(dir.path(), Mode::Exclusive, "x").status(), Status::Held);
}

// The child exits at once and is reaped, giving a pid whose process has ended.
TEST(FolderLock, NameInTheFileIsReadAsFarAsItsFirstLine) {
    struct Case {
        std::string text, described;
    };
    pid_t dead = ::fork();
    if (dead == 0) ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    const std::string me = std::to_string(::getpid()), here = FolderLock::hostName();
    // A live pid on this host is named, and one whose process has ended reads as "another
    // program". Only the first line counts, an empty file gives "another program", and a line
    // without tabs is taken whole as the name.
    const Case cases[] = {
        {"palvoritenda-db sql\t" + me + "\t" + here + "\n", "palvoritenda-db sql (pid " + me + ")"},
        // A reader that has gone left its name behind.
        {"palvoritenda-db dump\t" + std::to_string(dead) + "\t" + here + "\n", "another program"},
        // Shared holders write over each other; the end of a longer name stays behind.
        {"Palvoritenda\t7\tthere\nb\t123456\tsomewhere-else\n", "Palvoritenda (pid 7 on there)"},
        {"", "another program"},
        {"old program\n", "old program"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TempDir dir;
        // The shared holder keeps the lock while its text is overwritten; the exclusive attempt
        // reads that text as the holder.
        makeLockFile(dir);
        auto holder = FolderLock::tryLock(dir.path(), Mode::Shared, "x");
        ASSERT_TRUE(holder.locked());
        testsupport::writeFile(holder.path(), c.text);
        auto turned = FolderLock::tryLock(dir.path(), Mode::Exclusive, "y");
        ASSERT_EQ(turned.status(), Status::Held);
        EXPECT_EQ(turned.holder().describe(), c.described);
    }
}

TEST(FolderLock, AReaderLeavesAFolderWithoutLockFileAsItIs) {
    TempDir dir;
    auto reader = FolderLock::tryLock(dir.path(), Mode::Shared, "palvoritenda-db dump");
    // Readers never create the lock file: the attempt is Unavailable and the folder stays
    // unchanged.
    EXPECT_EQ(reader.status(), Status::Unavailable);
    EXPECT_FALSE(std::filesystem::exists(dir / std::string(dbase::kFolderLockFile)));

    // The error names the lock file's path, so a missing folder can be told from a held one.
    auto writer = FolderLock::tryLock(dir / "missing", Mode::Exclusive, "palvoritenda-db sql");
    EXPECT_EQ(writer.status(), Status::Unavailable);
    EXPECT_NE(writer.error().find("missing/palvoritenda.lck"), std::string::npos) << writer.error();
}

// A program the holder starts (a browser, a viewer) outlives it without the lock.
TEST(FolderLock, ProgramsStartedByTheHolderDoNotKeepTheLock) {
    TempDir dir;
    auto lock = FolderLock::tryLock(dir.path(), Mode::Exclusive, "Palvoritenda");
    ASSERT_TRUE(lock.locked());
    int started[2]; // closed by the child's exec: until then the child shares the descriptor
    ASSERT_EQ(::pipe2(started, O_CLOEXEC), 0);
    pid_t child = ::fork();
    if (child == 0) {
        ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(child, 0);
    ::close(started[1]);
    char c;
    // read returns 0 only after every write end closes: the parent's by close above, the child's
    // by exec. From here on, sleep is running.
    EXPECT_EQ(::read(started[0], &c, 1), 0);
    ::close(started[0]);
    lock.release();
    // The folder is free again, so sleep holding the process's descriptors past exec did not keep
    // the lock.
    EXPECT_TRUE(FolderLock::tryLock(dir.path(), Mode::Exclusive, "next").locked());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

TEST(FolderLock, AHolderKilledOutrightFreesTheFolderAtOnce) {
    TempDir dir;
    // The parent blocks on read until the child reports, so the check below runs only while the
    // child holds, or failed to take, the lock.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    if (child == 0) {
        auto lock = FolderLock::tryLock(dir.path(), Mode::Exclusive, "palvoritenda-db pack");
        char c = lock.locked() ? 'y' : 'n';
        if (::write(ready[1], &c, 1) != 1) ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    auto turned = FolderLock::tryLock(dir.path(), Mode::Exclusive, "Palvoritenda");
    ASSERT_EQ(turned.status(), Status::Held);
    // The recorded holder is the child, not the parent that forked it.
    EXPECT_EQ(turned.holder().pid, child);

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // Free right after the reap: no wait or timeout, because the lock ends with its holder's
    // process.
    EXPECT_TRUE(FolderLock::tryLock(dir.path(), Mode::Exclusive, "Palvoritenda").locked());
    ::close(ready[0]);
    ::close(ready[1]);
}

} // namespace
