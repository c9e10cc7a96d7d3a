// palvoritenda-db and the data folder's lock: commands that change files wait
// for no one and touch nothing when the folder is held; readers share it.

#include "dbase/folderlock.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;
using dbase::FolderLock;
using testsupport::binary;
using testsupport::readFile;
using testsupport::run;
using testsupport::shellQuote;
using testsupport::TempDir;

namespace {

std::string tool() {
    // Quoted once here, so every command line can append arguments directly.
    return shellQuote(binary("palvoritenda-db").string());
}

struct Outcome {
    int status = -1;
    std::string out, err;
};

// stdout comes back from run, and stderr goes to one file in scratch that is read back; each call
// overwrites that file.
Outcome runTool(const std::string& args, const TempDir& scratch) {
    Outcome o;
    const std::string err = (scratch / "stderr").string();
    o.out = run(tool() + " " + args + " 2>" + shellQuote(err), &o.status);
    o.err = readFile(err);
    return o;
}

// Every file of the folder but the lock file, by name.
std::map<std::string, std::string> contents(const fs::path& folder) {
    // Only the top level is read, not subfolders; the lock file is left out because holders write
    // their names into it.
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename() != dbase::kFolderLockFile)
            files[e.path().filename().string()] = readFile(e.path());
    return files;
}

TEST(ToolLock, EachCommandMeetsAHeldFolderAsItsKindAllows) {
    TempDir scratch;
    const fs::path d = scratch / "data";
    const std::string q = shellQuote(d.string());
    // Set-up: create the folder, insert row 1, then write archive a.pvd for the restore case.
    ASSERT_EQ(runTool("create " + q, scratch).status, 0);
    ASSERT_EQ(runTool("sql " + q + " \"insert into offcpt (oc_nu, oc_nuoffre, oc_nucpt) " +
                          "values (1, 1, 1)\"",
                      scratch)
                  .status,
              0);
    const std::string archive = shellQuote((scratch / "a.pvd").string());
    ASSERT_EQ(runTool("backup " + q + " " + archive + " --yes", scratch).status, 0);

    struct Case {
        std::string args;
        bool changes;
    };
    // Cases marked true change files and are turned away under either mode. The others only read
    // and are turned away only by an exclusive hold. A select with leading spaces and mixed case
    // still counts as a read, and backup counts as a read of the folder.
    const Case cases[] = {
        {"sql " + q + " \"insert into offcpt (oc_nu, oc_nuoffre, oc_nucpt) values (2, 1, 1)\"",
         true},
        {"sql " + q + " \"  Select count(*) as n from offcpt\"", false},
        {"sql " + q + " \"delete from offcpt\"", true},
        {"create " + q, true},
        {"pack " + q, true},
        {"reindex " + shellQuote((d / "offcpt.dbf").string()), true},
        {"restore " + archive + " " + q + " --yes", true},
        {"dump " + shellQuote((d / "offcpt.dbf").string()), false},
        {"check " + q, false},
        {"keys " + shellQuote((d / "offcpt.mdx").string()) + " NU", false},
        {"backup " + q + " " + shellQuote((scratch / "b.pvd").string()) + " --yes", false},
    };
    const std::string me = std::to_string(::getpid());
    // held ends with each iteration, so the shared pass starts on a folder with only the test as
    // holder.
    for (const auto mode : {FolderLock::Mode::Exclusive, FolderLock::Mode::Shared}) {
        auto held = FolderLock::tryLock(d, mode, "the test");
        ASSERT_TRUE(held.locked());
        for (const auto& c : cases) {
            SCOPED_TRACE(c.args + (mode == FolderLock::Mode::Shared ? " (shared)" : ""));
            const auto before = contents(d);
            // Removing b.pvd first makes the check below show whether this very run wrote the
            // archive.
            fs::remove(scratch / "b.pvd");
            const Outcome o = runTool(c.args, scratch);
            if (mode == FolderLock::Mode::Shared && !c.changes) {
                EXPECT_EQ(o.status, 0) << o.err;
                continue;
            }
            // A turned-away command exits with 4, prints nothing on stdout and names the folder,
            // the holder and this pid on stderr.
            EXPECT_EQ(o.status, 4);
            EXPECT_EQ(o.out, "");
            EXPECT_NE(o.err.find(": the data folder " + d.string() +
                                 " is in use by the test (pid " + me + "); nothing was done"),
                      std::string::npos)
                << o.err;
            // The files must be unchanged byte for byte, so nothing was done before the lock was
            // refused.
            EXPECT_EQ(contents(d), before);
            EXPECT_FALSE(fs::exists(scratch / "b.pvd"));
        }
    }
    // Nothing above got through, and the folder is free again for every command.
    EXPECT_EQ(runTool("sql " + q + " \"select oc_nu from offcpt\"", scratch).out, "oc_nu\n1\n");
    // Run in table order on the free folder, each case exits 0.
    for (const auto& c : cases)
        EXPECT_EQ(runTool(c.args, scratch).status, 0) << c.args;
}

// Two scripts inserting one row per command into one folder, while a third
// checks it: a command either does its work or is turned away, never both
// acknowledged and lost, and no reader sees a change half-written.
TEST(ToolLock, RacingCommandLinesLoseNoAcknowledgedRow) {
    TempDir scratch;
    const fs::path d = scratch / "data";
    ASSERT_EQ(runTool("create " + shellQuote(d.string()), scratch).status, 0);
    // Two loops insert keys 1 to 150 and 1001 to 1150 while a third runs 60 checks, all at once.
    // $? after msg=$(...) is the tool's exit status, so each line holds the key, the status and
    // the message.
    const std::string script = R"sh(
tool=$1; d=$2; out=$3
inserts() {
  for ((i = $1; i < $1 + 150; i++)); do
    msg=$("$tool" sql "$d" "insert into offcpt (oc_nu, oc_nuoffre, oc_nucpt) values ($i, 1, 1)" 2>&1)
    echo "$i $? $msg" >> "$out/$2"
  done
}
checks() {
  for ((i = 0; i < 60; i++)); do
    msg=$("$tool" check "$d" 2>&1); st=$?
    echo "$i $st $(echo "$msg" | grep -v ': ok$' | tr '\n' ' ')" >> "$out/checks"
  done
}
inserts 1 a & inserts 1001 b & checks & wait
)sh";
    testsupport::writeFile(scratch / "race.sh", script);
    run("bash " + shellQuote((scratch / "race.sh").string()) + " " + tool() + " " +
        shellQuote(d.string()) + " " + shellQuote(scratch.path().string()));

    // Status 0 must print "changed 1" and marks the key acknowledged; any other status must be 4
    // with one of the two refusals.
    std::set<int> acknowledged;
    int turnedAway = 0;
    for (const char* name : {"a", "b"}) {
        std::istringstream lines(readFile(scratch / name));
        std::string line;
        int count = 0;
        while (std::getline(lines, line)) {
            ++count;
            std::istringstream fields(line);
            int key = 0, status = -1;
            std::string rest;
            fields >> key >> status;
            std::getline(fields, rest);
            if (status == 0) {
                EXPECT_EQ(rest, " changed 1") << line;
                acknowledged.insert(key);
            } else {
                ++turnedAway;
                EXPECT_EQ(status, 4) << line;
                // Named, unless the holder was a reader whose name went with it
                // while another reader still held the folder.
                EXPECT_TRUE(rest.starts_with(" palvoritenda-db sql: the data folder " + d.string() +
                                             " is in use by palvoritenda-db ") ||
                            rest.ends_with(" is in use by another program; nothing was done, "
                                           "try again once it ends"))
                    << line;
            }
        }
        // 150 lines each: every command reported exactly once.
        EXPECT_EQ(count, 150);
    }
    std::string line;
    std::istringstream checks(readFile(scratch / "checks"));
    while (std::getline(checks, line)) {
        std::istringstream fields(line);
        int i = 0, status = -1;
        fields >> i >> status;
        // A check either passes or is turned away; any other status fails the test.
        EXPECT_TRUE(status == 0 || status == 4) << line;
    }

    std::set<int> stored;
    std::istringstream rows(
        runTool("sql " + shellQuote(d.string()) + " \"select oc_nu from offcpt\"", scratch).out);
    // sql prints the column's name first, then one value per line.
    std::getline(rows, line); // the column's name
    while (std::getline(rows, line))
        stored.insert(std::stoi(line));
    // Equal sets: every acknowledged row is stored, and no turned-away insert left one.
    EXPECT_EQ(stored, acknowledged);
    const Outcome check = runTool("check " + shellQuote(d.string()), scratch);
    EXPECT_EQ(check.status, 0) << check.out;
    // RecordProperty puts both counts in the test report, showing how much racing actually
    // happened.
    RecordProperty("acknowledged", int(acknowledged.size()));
    RecordProperty("turned_away", turnedAway);
}

} // namespace
