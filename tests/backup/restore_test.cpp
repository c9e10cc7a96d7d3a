// A restore is all or nothing: onto a full disk, killed at any step, or refused halfway
// through its swap, the target ends with its old files or with the archive's.

#include "support.h"

#include "backup/archive_internal.h"

#include <csignal>
#include <set>
#include <sys/mount.h>
#include <sys/wait.h>

namespace {

using Files = std::map<std::string, Bytes>;

class Swap : public ArchiveTest {
protected:
    fs::path target = dir / "data";
    Files oldSet, newSet;
    // Leaves with the swap though the archive does not bring it back.
    std::vector<std::string> replaced{"offre.dbt"};

    void SetUp() override {
        ArchiveTest::SetUp();
        TempDir source;
        Files archived{{"compte.dbf", textBytes(40'000)},
                       {"offre.dbf", randomBytes(30'000, 3)},
                       {"offre.mdx", textBytes(5'000, 4)}};
        for (const auto& [name, bytes] : archived)
            writeBytes(source / name, bytes);
        ASSERT_TRUE(backup::BackupFile().backup({source / "*.dbf", source / "*.mdx"}, archive));
        oldSet = {{"compte.dbf", "old accounts"},
                  {"offre.dbf", "old offers"},
                  {"offre.dbt", "old memos"},
                  {"notes.txt", "not in the archive"}};
        newSet = archived;
        newSet["notes.txt"] = oldSet["notes.txt"];
        reset();
    }
    void reset() {
        fs::create_directories(target);
        for (auto& e : fs::directory_iterator(target)) // the folder may be a mount point
            fs::remove_all(e.path());
        for (const auto& [name, bytes] : oldSet)
            writeBytes(target / name, bytes);
    }
    Files files() { return snapshot(target); }
};

// Every block written and every step of the swap is a point where the process dies;
// after recovery the folder holds one set or the other, whole, and nothing else.
TEST_F(Swap, KilledAtAnyStepLeavesTheOldSetOrTheNewOne) {
    // The points of an uninterrupted restore, in order.
    std::vector<std::string> points;
    backup::restoreStepHook = [&](std::string_view step) { points.emplace_back(step); };
    rec.onBlock = [&] { points.emplace_back("block"); };
    ASSERT_TRUE(file.restore(archive, target, replaced));
    backup::restoreStepHook = nullptr;
    rec.onBlock = nullptr;
    ASSERT_TRUE(sameFiles(files(), newSet));
    const auto marked = std::find(points.begin(), points.end(), "marked") - points.begin();
    const auto unmarked = std::find(points.begin(), points.end(), "unmarked") - points.begin();
    ASSERT_LT(marked, unmarked);
    ASSERT_EQ(points.back(), "cleaned");
    EXPECT_EQ(std::set<std::string>(points.begin(), points.end()),
              (std::set<std::string>{"block", "staged", "marked", "aside", "placed", "unmarked",
                                     "cleaned"}));

    for (std::size_t k = 0; k < points.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "killed after point " << k << " (" << points[k] << ")");
        reset();
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::size_t seen = 0;
            auto point = [&] {
                if (seen++ == k) ::kill(::getpid(), SIGKILL);
            };
            backup::restoreStepHook = [&](std::string_view) { point(); };
            backup::BackupFile restorer;
            restorer.events.pendingEvents = point;
            restorer.restore(archive, target, replaced);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        auto recovery = backup::recoverRestore(target);
        auto k_ = std::ptrdiff_t(k);
        if (k_ < marked) {
            EXPECT_EQ(recovery.outcome, backup::Recovery::Discarded);
            EXPECT_TRUE(sameFiles(files(), oldSet));
        } else if (k_ < unmarked) {
            EXPECT_EQ(recovery.outcome, backup::Recovery::Finished);
            EXPECT_TRUE(sameFiles(files(), newSet));
        } else {
            EXPECT_EQ(recovery.outcome, points[k] == "cleaned" ? backup::Recovery::Nothing
                                                               : backup::Recovery::Discarded);
            EXPECT_TRUE(sameFiles(files(), newSet));
        }
        EXPECT_EQ(backup::recoverRestore(target).outcome, backup::Recovery::Nothing);
    }
}

// A restore itself finishes the one interrupted before it, then does its own work.
TEST_F(Swap, ARestoreFinishesTheInterruptedOneFirst) {
    for (const char* at : {"staged", "marked", "placed"}) {
        SCOPED_TRACE(at);
        reset();
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            backup::restoreStepHook = [&](std::string_view step) {
                if (step == at) ::kill(::getpid(), SIGKILL);
            };
            backup::BackupFile().restore(archive, target, replaced);
            ::_exit(0);
        }
        ::waitpid(child, nullptr, 0);
        writeBytes(dir / "other.pvd", ByteBuilder()
                                          .header(5, 1)
                                          .entry("c:\\x\\offre.dbf", 0)
                                          .stored("fifth")
                                          .i32(0)
                                          .i32(0)
                                          .bytes());
        ASSERT_TRUE(file.restore(dir / "other.pvd", target));
        auto expected = std::string(at) == "staged" ? oldSet : newSet;
        expected["offre.dbf"] = "fifth";
        EXPECT_TRUE(sameFiles(files(), expected));
    }
}

// Restored into a small full file system, nothing of the target changes; the error
// says what could not be written and why.
TEST_F(Swap, FullDiskChangesNothing) {
    SmallDisk disk(1 << 20);
    REQUIRE_MOUNTED(disk);
    target = disk.path();
    reset();
    writeBytes(target / "offre.dbf", randomBytes(600'000, 8)); // the disk is now half full
    auto before = files();
    TempDir source;
    writeBytes(source / "compte.dbf", textBytes(100'000));
    writeBytes(source / "offre.dbf", randomBytes(700'000, 9));
    ASSERT_TRUE(file.backup({source / "*.dbf"}, archive));

    EXPECT_FALSE(file.restore(archive, target, replaced));
    ASSERT_EQ(rec.errors.size(), 1u);
    EXPECT_EQ(rec.errors[0].first, backup::ErrorCode::CannotWriteFile);
    EXPECT_EQ(rec.errors[0].second, "Cannot write file offre.dbf: No space left on device");
    EXPECT_TRUE(sameFiles(files(), before));
    EXPECT_EQ(backup::recoverRestore(target).outcome, backup::Recovery::Nothing);
}

// The application passes its table files: an archive lacking one of them takes it away
// (the table comes back empty at reopening), but only when the restore succeeds.
TEST_F(Swap, ReplacedFilesLeaveOnlyWithASuccessfulSwap) {
    writeBytes(dir / "accounts.pvd", ByteBuilder()
                                         .header(3, 1)
                                         .entry("c:\\x\\compte.dbf", 0)
                                         .stored("new")
                                         .i32(0)
                                         .i32(0)
                                         .bytes());
    const std::vector<std::string> tables{"compte.dbf", "compte.mdx",   "offre.dbf",
                                          "offre.mdx",  "offre.dbt",    "offcpt.dbf",
                                          "offcpt.mdx", "bdvaleur.dbf", "bdvaleur.mdx"};
    auto cut = readBytes(dir / "accounts.pvd");
    writeBytes(dir / "cut.pvd", cut.substr(0, cut.size() - 1));
    try {
        EXPECT_FALSE(file.restore(dir / "cut.pvd", target, tables));
    } catch (const backup::ArchiveError&) {
    }
    EXPECT_TRUE(sameFiles(files(), oldSet));

    ASSERT_TRUE(file.restore(dir / "accounts.pvd", target, tables));
    EXPECT_EQ(files(), (Files{{"compte.dbf", "new"}, {"notes.txt", "not in the archive"}}));
}

// A rename the system refuses in the middle of the swap, after the first file was put
// aside and placed: everything moved goes back, and the target is exactly as it was.
// A file that is a mount point cannot be renamed, even by root: one is bound over a
// file the swap must move, either the target's own (refused while put aside) or the
// staged one (refused while placed).
TEST_F(Swap, ARenameRefusedHalfwayPutsEverythingBack) {
    struct Case {
        const char* name;
        bool stagedFile; // the staged offre.dbf, else the target's
    } cases[] = {{"the target's file cannot be put aside", false},
                 {"the staged file cannot be placed", true}};
    const fs::path held = dir / "held";
    writeBytes(held, oldSet["offre.dbf"]);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        const Files before = files();
        const fs::path staged = target / ".palvoritenda-restore" / "new" / "offre.dbf";
        const fs::path point = c.stagedFile ? staged : target / "offre.dbf";
        bool mounted = false;
        std::string why;
        auto bind = [&] {
            if (::mount(held.c_str(), point.c_str(), nullptr, MS_BIND, nullptr) == 0)
                mounted = true;
            else
                why = std::strerror(errno);
        };
        auto unbind = [&] {
            if (mounted) ::umount2(point.c_str(), MNT_DETACH);
            mounted = false;
        };
        std::vector<std::string> steps;
        backup::restoreStepHook = [&](std::string_view step) {
            steps.emplace_back(step);
            if (step == "marked" && c.stagedFile) bind();
            if (step == "unmarked") unbind(); // the staging folder can then go
        };
        if (!c.stagedFile) bind();
        if (!c.stagedFile && !mounted) {
            backup::restoreStepHook = nullptr;
            GTEST_SKIP() << "cannot bind a file here (" << why << "); this case needs root";
        }
        rec.errors.clear();
        const bool restored = file.restore(archive, target, replaced);
        backup::restoreStepHook = nullptr;
        const Files during = files();
        unbind();
        if (!why.empty()) GTEST_SKIP() << "cannot bind a file here (" << why << ")";

        EXPECT_FALSE(restored);
        // The first file was set aside and placed before the refusal.
        const auto marked = std::find(steps.begin(), steps.end(), "marked");
        ASSERT_GE(steps.end() - marked, 3);
        EXPECT_EQ(std::vector<std::string>(marked, marked + 3),
                  (std::vector<std::string>{"marked", "aside", "placed"}));
        EXPECT_EQ(std::find(marked + 3, steps.end(), "aside") != steps.end(), c.stagedFile);
        ASSERT_EQ(rec.errors.size(), 1u);
        EXPECT_EQ(rec.errors[0].first, backup::ErrorCode::OverwritingFileFailed);
        EXPECT_NE(rec.errors[0].second.find("offre.dbf"), std::string::npos)
            << rec.errors[0].second;
        EXPECT_TRUE(sameFiles(during, before));
        EXPECT_TRUE(sameFiles(files(), before));
        EXPECT_EQ(readBytes(target / "compte.dbf"), oldSet["compte.dbf"]);
        EXPECT_EQ(backup::recoverRestore(target).outcome, backup::Recovery::Nothing);
    }
}

// A marker that cannot be read back: the folder is left alone and every restore into
// it refused, so no table is opened over a half-made swap.
TEST_F(Swap, DamagedMarkerStopsEverything) {
    fs::create_directories(target / ".palvoritenda-restore" / "new");
    writeBytes(target / ".palvoritenda-restore" / "swap", "palvoritenda restore swap\nin ../x\n");
    auto before = files();
    auto recovery = backup::recoverRestore(target);
    EXPECT_EQ(recovery.outcome, backup::Recovery::Failed);
    EXPECT_NE(recovery.message.find("interrupted restore"), std::string::npos);
    EXPECT_FALSE(file.restore(archive, target));
    ASSERT_EQ(rec.errors.size(), 1u);
    EXPECT_EQ(rec.errors[0].first, backup::ErrorCode::OverwritingFileFailed);
    EXPECT_TRUE(sameFiles(files(), before));
}

} // namespace
