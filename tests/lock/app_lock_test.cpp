// The application holds its data folder for the whole run: a second start is
// told and touches nothing, the tool is turned away, and a killed run frees it.

#include "app/datafolder.h"
#include "app/datalock.h"
#include "dbase/folderlock.h"
#include "support/tempdir.h"
#include "ui/scripted.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;
using dbase::FolderLock;
using testsupport::binary;
using testsupport::readFile;
using testsupport::run;
using testsupport::shellQuote;
using testsupport::TempDir;

namespace {

// The test locks dir.path() while the app is given the path derived by dataFolderPath, so both
// must name the same folder for the conflict to appear.
TEST(AppLock, ASecondRunIsToldWhoHoldsTheFolder) {
    TempDir dir;
    const QString folder = app::dataFolderPath(QString::fromStdString(dir.path().string()));
    ui::ScriptedPrompts prompts;
    {
        // The test holds the folder exclusively under a tool's name, so the message names that
        // program and the test's own pid.
        auto pack =
            FolderLock::tryLock(dir.path(), FolderLock::Mode::Exclusive, "palvoritenda-db pack");
        ASSERT_TRUE(pack.locked());
        // No value means the run must stop; exactly one Information prompt must explain who holds
        // the folder, with its pid and the folder filled in.
        EXPECT_FALSE(app::lockDataFolder(folder, prompts).has_value());
        ASSERT_EQ(prompts.calls().size(), 1);
        EXPECT_EQ(prompts.calls()[0].kind, ui::ScriptedPrompts::Kind::Information);
        EXPECT_EQ(prompts.calls()[0].caption, "Palvoritenda");
        EXPECT_EQ(prompts.calls()[0].text,
                  QString("Palvoritenda est déjà ouvert sur ce dossier de données.\n"
                          "Il est utilisé par palvoritenda-db pack (processus %1).\n\n"
                          "Dossier : %2")
                      .arg(::getpid())
                      .arg(folder));
    }
    // The pack lock ended with its scope, so this attempt succeeds with no prompt.
    prompts.clear();
    auto run = app::lockDataFolder(folder, prompts);
    ASSERT_TRUE(run.has_value());
    EXPECT_TRUE(run->locked());
    EXPECT_TRUE(prompts.calls().isEmpty());
    // While run holds the lock, a shared probe is turned away and reads the holder's name from the
    // lock file.
    EXPECT_EQ(FolderLock::tryLock(dir.path(), FolderLock::Mode::Shared, "x").holder().program,
              "Palvoritenda");

    // A folder that cannot take a lock file cannot be written either: the run goes on.
    auto readOnly = app::lockDataFolder(folder + "missing/", prompts);
    // A folder that cannot take a lock file still yields a value, unlocked, with nothing shown.
    ASSERT_TRUE(readOnly.has_value());
    EXPECT_FALSE(readOnly->locked());
    EXPECT_TRUE(prompts.calls().isEmpty());
}

// The program run from `folder`, which makes it its data folder; killed at the
// end of the test whatever happens, so no run outlives a failed check.
class AppRun {
public:
    // The binary is linked into the folder so the run uses it as its data folder. If linking fails
    // the file is copied, and copy_file without an error_code throws when that fails too.
    AppRun(const fs::path& folder, const fs::path& stderrFile) {
        const fs::path exe = folder / "palvoritenda";
        std::error_code ec;
        if (!fs::exists(exe, ec)) {
            fs::create_hard_link(binary("palvoritenda"), exe, ec);
            if (ec) fs::copy_file(binary("palvoritenda"), exe);
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            // In the child, stderr goes to stderrFile so the test can read the message; the
            // offscreen platform lets Qt start without a display. If execl returns, _exit(127)
            // ends the child without running the test process's exit handlers.
            int err = ::open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err >= 0) ::dup2(err, 2);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    // Killing in the destructor means a failed ASSERT never leaves a run behind.
    ~AppRun() { kill(); }
    AppRun(const AppRun&) = delete;
    AppRun& operator=(const AppRun&) = delete;

    pid_t pid() const { return pid_; }
    // waitpid reaps the child after SIGKILL; resetting pid_ makes a second kill, or the destructor
    // after an explicit kill, do nothing. pid_ <= 0 also covers a failed fork.
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

// Polls every 50 ms until done is true and returns false once the deadline passes; 30 seconds
// allows about 600 polls.
bool waitFor(const std::function<bool()>& done, int seconds = 30) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// Recursive and includes the lock file, so a holder's name written there also changes the map.
std::map<std::string, std::string> contents(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) files[e.path().string()] = readFile(e.path());
    return files;
}

struct Tool {
    int status = -1;
    std::string output;
};

// 2>&1 folds stderr into output, so messages and results are checked together.
Tool tool(const std::string& args) {
    Tool t;
    t.output =
        run(shellQuote(binary("palvoritenda-db").string()) + " " + args + " 2>&1", &t.status);
    return t;
}

TEST(AppLock, ASecondApplicationLeavesARunningOneAloneAndAKilledOneFreesTheFolder) {
    TempDir data, scratch;
    const std::string d = shellQuote(data.path().string());
    // The tool creates the data files before any run starts.
    ASSERT_EQ(tool("create " + d).status, 0);
    const std::string insert =
        "sql " + d + " \"insert into offcpt (oc_nu, oc_nuoffre, oc_nucpt) values (5, 1, 1)\"";

    AppRun firstRun(data.path(), scratch / "first");
    const pid_t first = firstRun.pid();
    ASSERT_GT(first, 0);
    // Ready only once a shared probe is turned away and names this run's pid; on timeout the first
    // run's stderr is printed.
    ASSERT_TRUE(waitFor([&] {
        auto probe = FolderLock::tryLock(data.path(), FolderLock::Mode::Shared, "the test");
        return probe.status() == FolderLock::Status::Held && probe.holder().pid == first;
    })) << readFile(scratch / "first");
    // The start-up pass has run once the folder stays as it is.
    auto before = contents(data.path());
    // Each round sleeps 700 ms, then compares a new snapshot with the last one; std::exchange
    // stores the new one and yields the old. The wait ends when two snapshots 700 ms apart match.
    ASSERT_TRUE(waitFor([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        auto now = contents(data.path());
        return std::exchange(before, now) == now;
    }));

    AppRun second(data.path(), scratch / "second");
    ASSERT_GT(second.pid(), 0);
    const std::string told = "Palvoritenda est déjà ouvert sur ce dossier de données.\n"
                             "Il est utilisé par Palvoritenda (processus " +
                             std::to_string(first) + ").";
    // The second run's stderr must carry the message naming the first run's pid.
    EXPECT_TRUE(waitFor([&] {
        return readFile(scratch / "second").find(told) != std::string::npos;
    })) << readFile(scratch / "second");
    // The second run waits on its message box; it has written nothing.
    EXPECT_EQ(contents(data.path()), before);

    // The tool exits with 4 and names the running app and its pid.
    const Tool turned = tool(insert);
    EXPECT_EQ(turned.status, 4);
    EXPECT_NE(turned.output.find("is in use by Palvoritenda (pid " + std::to_string(first) + ")"),
              std::string::npos)
        << turned.output;

    // Both runs end by SIGKILL with no clean shutdown, yet the same insert then succeeds and check
    // finds the files sound.
    second.kill();
    firstRun.kill();
    const Tool after = tool(insert);
    EXPECT_EQ(after.status, 0);
    EXPECT_EQ(after.output, "changed 1\n");
    const Tool check = tool("check " + d);
    EXPECT_EQ(check.status, 0) << check.output;
}

} // namespace
