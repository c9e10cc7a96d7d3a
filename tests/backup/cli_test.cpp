// palvoritenda-db backup, restore and list, run as a real process.

#include "support.h"

#include "backup/archive_internal.h"

#include <csignal>
#include <sys/wait.h>

namespace {

// Runs the palvoritenda-db executable as a child process through the shell and checks its exit
// code, standard output and standard error for the backup, list, restore and create commands.
// Cli::run writes the given input to a file in a fresh temporary folder, points the tool's three
// streams at files there and reads them back into an Outcome; q single-quotes a path for the
// shell. Each test builds its data folder under the fixture's own TempDir. One test forks a
// restore in-process and kills it midway, then checks that the next command finishes it first.
struct Outcome {
    int code;
    std::string out, err;
};

class Cli : public ::testing::Test {
protected:
    TempDir dir;
    fs::path data = dir / "data";

    // The tool's path is quoted here but args are pasted in raw, so callers quote every path with
    // q. The exit code is -1 when the process did not exit normally, as when a signal killed it,
    // because WEXITSTATUS only means something after WIFEXITED.
    Outcome run(const std::string& args, const std::string& input = "") {
        TempDir io;
        writeBytes(io / "in", input);
        auto tool = fs::path(PALVORITENDA_BIN) / "palvoritenda-db";
        auto command = "'" + tool.string() + "' " + args + " <'" + (io / "in").string() + "' >'" +
                       (io / "out").string() + "' 2>'" + (io / "err").string() + "'";
        // std::system runs the line through the shell, so the redirections apply to the tool alone
        // and the test process keeps its own streams.
        int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readBytes(io / "out"),
                readBytes(io / "err")};
    }
    std::string q(const fs::path& p) { return "'" + p.string() + "'"; }
};

TEST_F(Cli, BacksUpListsAndRestoresTheTables) {
    // Patterns match whatever the case of the extension.
    writeBytes(data / "COMPTE.DBF", textBytes(30000));
    writeBytes(data / "Offre.Mdx", randomBytes(1000));
    writeBytes(data / "offre.dbt", textBytes(70000, 4));
    writeBytes(data / "notes.txt", "not a table");
    // A folder whose name matches the .dbf pattern; the backup must still exit 0.
    fs::create_directories(data / "sub.dbf");

    auto b = run("backup " + q(data) + " " + q(dir / "s.pvd"));
    ASSERT_EQ(b.code, 0) << b.err;

    auto l = run("list " + q(dir / "s.pvd"));
    ASSERT_EQ(l.code, 0) << l.err;
    // Position of a name in the listing, or npos when absent; comparing positions checks order:
    // compte before offre.mdx before offre.dbt, each listed in lower case.
    auto at = [&](const char* name) { return l.out.find(name); };
    EXPECT_NE(at("30000"), std::string::npos);
    EXPECT_NE(at("70000"), std::string::npos);
    EXPECT_LT(at("/compte.dbf"), at("/offre.mdx"));
    EXPECT_LT(at("/offre.mdx"), at("/offre.dbt"));
    // notes.txt matches no table pattern, so it is never archived and never restored.
    EXPECT_EQ(at("notes.txt"), std::string::npos);

    auto r = run("restore " + q(dir / "s.pvd") + " " + q(dir / "back"));
    ASSERT_EQ(r.code, 0) << r.err;
    // The restored names are lower case even though the sources were COMPTE.DBF and Offre.Mdx.
    EXPECT_TRUE(sameBytes(readBytes(dir / "back" / "compte.dbf"), readBytes(data / "COMPTE.DBF")));
    EXPECT_TRUE(sameBytes(readBytes(dir / "back" / "offre.mdx"), readBytes(data / "Offre.Mdx")));
    EXPECT_TRUE(sameBytes(readBytes(dir / "back" / "offre.dbt"), readBytes(data / "offre.dbt")));
    EXPECT_FALSE(fs::exists(dir / "back" / "notes.txt"));
}

// An archive that holds the folder's lock file, the settings and a file named like the
// program: the tables come back, the rest is left as it is and named at the end.
TEST_F(Cli, RestoreWritesOnlyTablesAndNamesWhatItLeftOut) {
    // Hand-built archive of four entries, each with a DOS path, one stored block and a zero length
    // ending its blocks; the extra zero at the end closes the archive.
    ByteBuilder archive;
    archive.header(0, 4);
    for (const char* name : {"compte.dbf", "palvoritenda.lck", "PALVORITENDA.PAR", "palvoritenda"})
        archive.entry(std::string("c:\\donnees\\") + name, 0)
            .stored(std::string("archived ") + name)
            .i32(0);
    writeBytes(dir / "h.pvd", archive.i32(0).bytes());
    fs::create_directories(data);
    // create makes the folder a data folder, which writes the lock file read below, so the test
    // can prove the restore leaves it as it was.
    ASSERT_EQ(run("create " + q(data)).code, 0);
    writeBytes(data / "PALVORITENDA.PAR", "our settings");
    writeBytes(data / "palvoritenda", "our program");
    const auto lock = readBytes(data / "palvoritenda.lck");

    auto r = run("restore " + q(dir / "h.pvd") + " " + q(data));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // The left-out names appear in archive order, on standard error, while the exit code stays 0.
    EXPECT_EQ(r.err, "palvoritenda-db restore: left out of the restore, as a backup holds only "
                     "tables, indexes and memos (.dbf, .mdx, .dbt): palvoritenda.lck, "
                     "PALVORITENDA.PAR, palvoritenda\n");
    EXPECT_EQ(readBytes(data / "compte.dbf"), "archived compte.dbf");
    EXPECT_EQ(readBytes(data / "PALVORITENDA.PAR"), "our settings");
    EXPECT_EQ(readBytes(data / "palvoritenda"), "our program");
    EXPECT_EQ(readBytes(data / "palvoritenda.lck"), lock);
}

TEST_F(Cli, AsksAtEachVolume) {
    // Two million random bytes against --max-size 1300000 force a second volume, so every run
    // reaches the disk 2 prompt.
    writeBytes(data / "offre.dbf", randomBytes(2'000'000));
    struct Case {
        const char* flags;
        const char* input;
        int code;
    };
    const Case cases[] = {
        {"--yes", "", 0},
        {"", "ok\n", 0},
        {"", "\n", 0},
        {"", "", 3}, // end of input answers Cancel
        {"", "maybe\ncancel\n", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flags << " input " << testing::PrintToString(c.input));
        // Removing s.002 first lets each case show whether this run wrote the second volume
        // itself.
        fs::remove(dir / "s.002");
        auto b =
            run("backup " + q(data) + " " + q(dir / "s.pvd") + " --max-size 1300000 " + c.flags,
                c.input);
        EXPECT_EQ(b.code, c.code) << b.err;
        EXPECT_NE(b.err.find("Please insert disk 2 and click OK to continue."), std::string::npos);
        // Only an accepted prompt (--yes, "ok" or an empty line) writes s.002; Cancel exits 3.
        // "maybe" is not taken as an answer, so the prompt comes again and "cancel" ends it.
        EXPECT_EQ(fs::exists(dir / "s.002"), c.code == 0);
    }

    ASSERT_EQ(run("backup " + q(data) + " " + q(dir / "s.pvd") + " --max-size 1300000 --yes").code,
              0);
    // Without --yes and with empty input, the disk 2 prompt reads end of input as Cancel: exit 3
    // and no table written.
    auto cancelled = run("restore " + q(dir / "s.pvd") + " " + q(dir / "back"));
    EXPECT_EQ(cancelled.code, 3);
    EXPECT_FALSE(fs::exists(dir / "back" / "offre.dbf"));
    auto r = run("restore " + q(dir / "s.pvd") + " " + q(dir / "back") + " --yes");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(sameBytes(readBytes(dir / "back" / "offre.dbf"), readBytes(data / "offre.dbf")));
    // --yes does not wait forever for a volume that is not there.
    fs::remove(dir / "s.002");
    // With s.002 gone, --yes still gives up with exit 3 rather than asking again forever.
    EXPECT_EQ(run("restore " + q(dir / "s.pvd") + " " + q(dir / "back") + " --yes").code, 3);
}

TEST_F(Cli, FailuresExitNonZeroWithTheMessage) {
    // One entry whose block mark is EC3, which restore reports as "Cannot read file"; short.pvd,
    // three bytes, is too short for a header.
    writeBytes(dir / "ec3.pvd", ByteBuilder()
                                    .header(1, 1)
                                    .text("c:\\compte.dbf")
                                    .i32(0)
                                    .raw(Bytes("EC3\0", 4))
                                    .i32(0)
                                    .i32(0)
                                    .bytes());
    writeBytes(dir / "short.pvd", "abc");
    fs::create_directories(data);
    struct Case {
        std::string args;
        int code;
        const char* message;
    };
    // Runtime failures exit 1 and bad arguments exit 2, each with a message on standard error.
    const Case cases[] = {
        {"restore " + q(dir / "ec3.pvd") + " " + q(dir / "back"), 1, "Cannot read file"},
        {"restore " + q(dir / "short.pvd") + " " + q(dir / "back"), 1, "Cannot read archive"},
        {"list " + q(dir / "short.pvd"), 1, "Cannot read archive"},
        {"restore " + q(dir / "none.pvd") + " " + q(dir / "back"), 1, "no such archive"},
        {"backup " + q(data) + " " + q(dir / "no" / "s.pvd"), 1, "Cannot write to archive"},
        {"backup " + q(dir / "nowhere") + " " + q(dir / "s.pvd"), 1, "no such folder"},
        {"backup " + q(data), 2, "usage"},
        {"backup " + q(data) + " " + q(dir / "s.pvd") + " --max-size lots", 2, "--max-size"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        auto o = run(c.args);
        EXPECT_EQ(o.code, c.code);
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    }
}

// The review's reproducers: a truncated archive and a full disk leave the folder as it
// was, and the message names the cause.
TEST_F(Cli, FailedRestoresChangeNothing) {
    writeBytes(data / "compte.dbf", textBytes(60'000));
    writeBytes(data / "offcpt.dbf", textBytes(90'000, 3));
    writeBytes(data / "offre.dbt", randomBytes(200'000, 4));
    ASSERT_EQ(run("backup " + q(data) + " " + q(dir / "big.pvd") + " --yes").code, 0);
    auto big = readBytes(dir / "big.pvd");

    fs::create_directories(dir / "tt");
    writeBytes(dir / "tt" / "compte.dbf", "old accounts");
    writeBytes(dir / "tt" / "offre.dbt", "old memos");
    auto before = snapshot(dir / "tt");
    // Cuts at 14 bytes, a third, 150 bytes before the end and one byte short; each must fail with
    // "Cannot read archive" and leave tt byte for byte as before.
    for (std::size_t size : {std::size_t(14), big.size() / 3, big.size() - 150, big.size() - 1}) {
        SCOPED_TRACE(size);
        writeBytes(dir / "trunc.pvd", big.substr(0, size));
        auto r = run("restore " + q(dir / "trunc.pvd") + " " + q(dir / "tt") + " --yes");
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find("Cannot read archive"), std::string::npos) << r.err;
        EXPECT_TRUE(snapshot(dir / "tt") == before);
    }

    // The disk holds 250000 bytes, less than the 350000 the archive restores, so a write fails
    // partway.
    SmallDisk disk(250'000); // less than the archive's files
    REQUIRE_MOUNTED(disk);
    writeBytes(disk / "compte.dbf", "old accounts");
    before = snapshot(disk.path());
    auto r = run("restore " + q(dir / "big.pvd") + " " + q(disk.path()) + " --yes");
    EXPECT_EQ(r.code, 1);
    // The failing file is named, with the system's reason, and the disk keeps its old compte.dbf.
    EXPECT_NE(r.err.find("Cannot write file offre.dbt: No space left on device"), std::string::npos)
        << r.err;
    EXPECT_TRUE(snapshot(disk.path()) == before);
}

// A restore killed during its swap is finished by the next command on the folder; a
// marker that cannot be read stops every command there.
TEST_F(Cli, CommandsFinishAnInterruptedRestoreFirst) {
    writeBytes(data / "compte.dbf", "new accounts");
    writeBytes(data / "offre.dbf", "new offers");
    ASSERT_EQ(run("backup " + q(data) + " " + q(dir / "s.pvd")).code, 0);
    writeBytes(dir / "tt" / "compte.dbf", "old accounts");
    writeBytes(dir / "tt" / "offre.dbf", "old offers");
    // The child runs the restore in-process so the step hook can kill it right after the first
    // table is placed in the target.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        backup::restoreStepHook = [](std::string_view step) {
            if (step == "placed") ::kill(::getpid(), SIGKILL); // one table in, one not
        };
        // _exit skips destructors and atexit handlers, so the child does not tear down the test
        // state it shares with the parent.
        backup::BackupFile().restore(dir / "s.pvd", dir / "tt");
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    // The half-done swap: compte.dbf is already the new table, offre.dbf still the old one.
    EXPECT_EQ(readBytes(dir / "tt" / "compte.dbf"), "new accounts");
    EXPECT_EQ(readBytes(dir / "tt" / "offre.dbf"), "old offers");

    // The backup first completes the pending restore, says so on standard error, then backs up the
    // finished folder.
    auto b = run("backup " + q(dir / "tt") + " " + q(dir / "again.pvd"));
    EXPECT_EQ(b.code, 0);
    EXPECT_NE(b.err.find("an interrupted restore was finished"), std::string::npos) << b.err;
    EXPECT_EQ(snapshot(dir / "tt"), (std::map<std::string, Bytes>{{"compte.dbf", "new accounts"},
                                                                  {"offre.dbf", "new offers"}}));

    // A swap marker in the staging folder that cannot be read makes both backup and restore exit
    // 1; the backup never writes third.pvd.
    writeBytes(dir / "tt" / ".palvoritenda-restore" / "swap", "damaged");
    for (const auto& args : {"backup " + q(dir / "tt") + " " + q(dir / "third.pvd"),
                             "restore " + q(dir / "s.pvd") + " " + q(dir / "tt")}) {
        SCOPED_TRACE(args);
        auto r = run(args);
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find("Cannot finish an interrupted restore"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(dir / "third.pvd"));
}

} // namespace
