// palvoritenda-demo and palvoritenda-screenshot from a terminal: their help, a
// folder name they would take for an option, a folder that already holds
// tables, and the folder's lock.

#include "dbase/folderlock.h"
#include "dbase/table.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <map>

namespace fs = std::filesystem;
using dbase::FolderLock;
using testsupport::binary;
using testsupport::readFile;
using testsupport::shellQuote;
using testsupport::TempDir;

namespace {

// status stays -1 when the command could not be started.
struct Outcome {
    int status = -1;
    std::string out, err;
};

// Runs `program` with `args` from the folder `cwd`.
Outcome runIn(const fs::path& cwd, const std::string& program, const std::string& args) {
    // Standard error goes to a file in a folder of its own, so the working folder stays untouched;
    // the first test checks that it is still empty.
    TempDir io;
    Outcome o;
    // args is passed as it stands, so callers quote any path in it themselves.
    o.out = testsupport::run("cd " + shellQuote(cwd.string()) + " && " +
                                 shellQuote(binary(program).string()) + " " + args + " 2>" +
                                 shellQuote((io / "err").string()),
                             &o.status);
    o.err = readFile(io / "err");
    return o;
}

// Skips the lock file, so before-and-after comparisons see only the tables.
std::map<std::string, std::string> contents(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename() != dbase::kFolderLockFile)
            files[e.path().filename().string()] = readFile(e.path());
    return files;
}

uint32_t offers(const fs::path& folder) {
    // The offer table's record count tells how many offers the demo wrote.
    return dbase::Table::open(folder / "offre.dbf", {std::nullopt, true})->recordCount();
}

} // namespace

// Each program must exit with the given status. It must write the expected start on the matching
// stream (standard output for 0, standard error otherwise), leave the other stream empty, and
// create nothing. A name starting with a dash counts as an unknown option, never as a folder.
TEST(DemoAndScreenshot, PrintTheirHelpAndTakeNoDashedNameForAFolder) {
    const struct {
        const char* program;
        const char* args;
        int status;
        const char* said; // the start of standard error, or of standard output for 0
    } cases[] = {
        {"palvoritenda-demo", "--help", 0, "usage: palvoritenda-demo DIR "},
        {"palvoritenda-demo", "data -h", 0, "usage: palvoritenda-demo DIR "},
        {"palvoritenda-demo", "", 2, "palvoritenda-demo: the data folder is missing\nusage: "},
        {"palvoritenda-demo", "-data", 2, "palvoritenda-demo: unknown option -data\nusage: "},
        {"palvoritenda-demo", "data --offres 5", 2, "palvoritenda-demo: unknown option --offres"},
        {"palvoritenda-demo", "data --offers lots", 2,
         "palvoritenda-demo: --offers wants a whole number"},
        {"palvoritenda-demo", "data --seed", 2, "palvoritenda-demo: --seed wants a whole number"},
        {"palvoritenda-demo", "data other", 2, "palvoritenda-demo: one folder only: other"},
        {"palvoritenda-screenshot", "--help", 0, "usage: palvoritenda-screenshot OUTPUT_FOLDER"},
        {"palvoritenda-screenshot", "-h", 0, "usage: palvoritenda-screenshot OUTPUT_FOLDER"},
        {"palvoritenda-screenshot", "--out", 2,
         "palvoritenda-screenshot: unknown option --out\nusage: "},
        {"palvoritenda-screenshot", "shots -data", 2,
         "palvoritenda-screenshot: unknown option -data\nusage: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.args);
        TempDir cwd;
        const Outcome o = runIn(cwd.path(), c.program, c.args);
        EXPECT_EQ(o.status, c.status);
        // rfind from position 0 is a starts-with test.
        EXPECT_EQ((c.status == 0 ? o.out : o.err).rfind(c.said, 0), 0u) << o.out << o.err;
        EXPECT_EQ(c.status == 0 ? o.err : o.out, "");
        EXPECT_TRUE(fs::is_empty(cwd.path())) << "no folder made";
    }
}

// Creates 5 offers and 4 purchases first. This gives later runs a folder that already holds
// tables, and a snapshot to compare against.
TEST(Demo, LeavesAFolderWithTablesAloneUnlessToldToReplaceThemAndTakesItsLock) {
    TempDir scratch;
    const fs::path d = scratch / "data";
    const std::string q = shellQuote(d.string());
    ASSERT_EQ(runIn(scratch.path(), "palvoritenda-demo", q + " --offers 5 --purchases 4").status,
              0);
    ASSERT_EQ(offers(d), 5u);
    const auto made = contents(d);

    // Without --replace, a folder that holds tables ends the run with status 1. The message lists
    // every table file found, and nothing is written.
    Outcome o = runIn(scratch.path(), "palvoritenda-demo", q + " --offers 7");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "palvoritenda-demo: " + d.string() +
                         " already holds tables (bdvaleur.dbf, bdvaleur.mdx, compte.dbf, "
                         "compte.mdx, offcpt.dbf, offcpt.mdx, offre.dbf, offre.dbt, offre.mdx); "
                         "nothing was done (--replace writes demo data over them)\n");
    EXPECT_EQ(contents(d), made);

    // One file of another program's making is enough.
    TempDir other;
    // A single memo file with an upper-case name is enough for the refusal, and the file is left
    // as it was.
    testsupport::writeFile(other / "OFFRE.DBT", "memos");
    o = runIn(scratch.path(), "palvoritenda-demo", shellQuote(other.path().string()));
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find(" already holds tables (OFFRE.DBT)"), std::string::npos) << o.err;
    EXPECT_EQ(readFile(other / "OFFRE.DBT"), "memos");

    // A writer like every other: turned away while anyone holds the folder.
    for (const auto mode : {FolderLock::Mode::Exclusive, FolderLock::Mode::Shared}) {
        SCOPED_TRACE(mode == FolderLock::Mode::Shared ? "shared" : "exclusive");
        auto held = FolderLock::tryLock(d, mode, "the test");
        ASSERT_TRUE(held.locked());
        o = runIn(scratch.path(), "palvoritenda-demo", q + " --offers 7 --replace");
        EXPECT_EQ(o.status, 4);
        EXPECT_NE(o.err.find("palvoritenda-demo: the data folder " + d.string() +
                             " is in use by the test (pid "),
                  std::string::npos)
            << o.err;
        EXPECT_EQ(contents(d), made);
    }

    // With no lock held, --replace rewrites the folder: 7 offers now, not 5.
    o = runIn(scratch.path(), "palvoritenda-demo", q + " --offers 7 --replace");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(offers(d), 7u);
}
