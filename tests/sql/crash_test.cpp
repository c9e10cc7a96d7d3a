// Statements killed at every step of their commit: the next open finds the
// whole statement or none of it, with an index that agrees, and the tool's
// check finds nothing wrong.

#include "dbase/journal.h"
#include "dbase/table.h"
#include "sql/engine.h"
#include "store/schema.h"
#include "support/smalldisk.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

constexpr int kOffers = 500;

struct Folder {
    explicit Folder(const fs::path& dir) {
        for (const auto& s : store::schemas()) {
            tables.push_back(store::openOrCreate(dir, s));
            engine.attach(s.name, *tables.back(), s.keyColumns);
        }
    }
    std::vector<std::unique_ptr<dbase::Table>> tables; // outlive the engine
    sql::Engine engine;
};

void fillOffers(const fs::path& dir) {
    Folder f(dir);
    f.engine.run("begin");
    for (int i = 1; i <= kOffers; ++i)
        f.engine.run("insert into offre (o_nuoffre, o_marque, o_produit, o_nbachat, o_conditi) "
                     "values (" +
                     std::to_string(i) + ", \"MARQUE " + std::to_string(i % 37) + "\", \"PRODUIT " +
                     std::to_string(i) + "\", " + std::to_string(i % 50) + ", \"conditions " +
                     std::to_string(i) + "\")");
    f.engine.run("commit");
}

// o_nuoffre|o_nbachat|o_marque of every live offer, in index order.
std::vector<std::string> offers(const fs::path& dir) {
    Folder f(dir);
    auto rs = f.engine.query("select o_nuoffre, o_nbachat, o_marque from offre order by o_nuoffre");
    std::vector<std::string> out;
    for (size_t r = 0; r < rs->rowCount(); ++r)
        out.push_back(rs->value(r, 0).toText() + "|" + rs->value(r, 1).toText() + "|" +
                      rs->value(r, 2).toText());
    return out;
}

dbase::CommitStep gStep;
uint32_t gAt, gSeen;

// Records and journal pieces count within their table's commit; the other
// steps count each time they come, so that the second table of a group is
// reached by the second one.
void killAtStep(dbase::CommitStep step, uint32_t n) {
    if (step != gStep) return;
    const bool counted =
        step == dbase::CommitStep::RecordWritten || step == dbase::CommitStep::JournalPiece;
    if (counted ? n == gAt : ++gSeen == gAt) ::raise(SIGKILL);
}

// Runs `statement` in a child process that dies at the given commit step.
bool killedAt(const fs::path& dir, const std::string& statement, dbase::CommitStep step,
              uint32_t n) {
    pid_t pid = ::fork();
    if (pid == 0) {
        gStep = step;
        gAt = n;
        gSeen = 0;
        dbase::setCommitProbe(killAtStep);
        try {
            Folder(dir).engine.run(statement);
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status);
}

// Two purchases for every offer whose number is not a multiple of 3.
void fillPurchases(const fs::path& dir) {
    Folder f(dir);
    f.engine.run("begin");
    int n = 0;
    for (int i = 1; i <= kOffers; ++i)
        for (int k = 0; k < (i % 3 ? 2 : 0); ++k)
            f.engine.run("insert into offcpt (oc_nu, oc_nuoffre, oc_nucpt, oc_mtp, oc_topremb) "
                         "values (" +
                         std::to_string(++n) + ", " + std::to_string(i) + ", " +
                         std::to_string(k + 1) + ", " + std::to_string(100 * i + k) + ", \"O\")");
    f.engine.run("commit");
}

// oc_nu|oc_nuoffre|oc_mtp of every live purchase, in number order.
std::vector<std::string> purchases(const fs::path& dir) {
    Folder f(dir);
    auto rs = f.engine.query("select oc_nu, oc_nuoffre, oc_mtp from offcpt order by oc_nu");
    std::vector<std::string> out;
    for (size_t r = 0; r < rs->rowCount(); ++r)
        out.push_back(rs->value(r, 0).toText() + "|" + rs->value(r, 1).toText() + "|" +
                      rs->value(r, 2).toText());
    return out;
}

// Runs `work` in a child process that dies at the given commit step.
template <class Work>
bool killedDuring(const fs::path& dir, dbase::CommitStep step, uint32_t n, Work work) {
    pid_t pid = ::fork();
    if (pid == 0) {
        gStep = step;
        gAt = n;
        gSeen = 0;
        dbase::setCommitProbe(killAtStep);
        try {
            Folder f(dir);
            work(f.engine);
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status);
}

// The tool's check finds nothing; `allowed`, when given, is the one note it
// may make.
void expectClean(const fs::path& dir, const std::string& allowed = {}) {
    int code = -1;
    std::string report = run(shellQuote(binary("palvoritenda-db").string()) + " check " +
                                 shellQuote(dir.string()) + " 2>&1",
                             &code);
    EXPECT_EQ(code, 0) << report;
    std::string rest = report;
    if (!allowed.empty())
        for (size_t at; (at = rest.find(allowed)) != std::string::npos;)
            rest.erase(at, allowed.size());
    EXPECT_EQ(rest.find("note"), std::string::npos) << report;
}

} // namespace

TEST(StatementCrash, AMassChangeKilledAtAnyStepIsAllOrNothing) {
    using S = dbase::CommitStep;
    const struct {
        S step;
        uint32_t n;
        const char* name;
    } points[] = {
        {S::Committing, 1, "before the journal"},
        {S::JournalPiece, 1, "with the journal half written"},
        {S::JournalFlushed, 1, "after the journal"},
        {S::RecordWritten, 1, "after the first record"},
        {S::RecordWritten, 150, "among the records"},
        {S::TableFlushed, 1, "before the journal was removed"},
        {S::JournalRemoved, 1, "after the commit"},
    };
    const char* statements[] = {
        "update offre set o_nbachat = o_nbachat + 1",
        "update offre set o_nbachat = o_nbachat + 1, o_marque = \"NOUVELLE\" where o_nuoffre > 100",
        "delete from offre where o_nuoffre > 200",
    };
    TempDir base;
    fillOffers(base.path());
    const auto before = offers(base.path());
    for (const char* st : statements) {
        // What the statement does when nothing stops it.
        TempDir whole;
        fs::copy(base.path(), whole.path(), fs::copy_options::recursive);
        Folder(whole.path()).engine.run(st);
        const auto after = offers(whole.path());
        ASSERT_NE(after, before);
        for (const auto& p : points) {
            SCOPED_TRACE(std::string(st) + ", killed " + p.name);
            TempDir dir;
            fs::copy(base.path(), dir.path(), fs::copy_options::recursive);
            ASSERT_TRUE(killedAt(dir.path(), st, p.step, p.n));
            EXPECT_EQ(offers(dir.path()), p.step == S::JournalRemoved ? after : before);
            EXPECT_FALSE(fs::exists(dir / "offre.jrn"));
            expectClean(dir.path());
        }
    }
}

// A group of statements over two tables (offers deleted with their
// purchases, counts rewritten, a purchase added) killed at each step of its
// commit: both tables come back as before the group, or both as after it.
TEST(StatementCrash, AGroupOverTwoTablesKilledAtAnyStepIsAllOrNothing) {
    using S = dbase::CommitStep;
    const struct {
        S step;
        uint32_t n;
        const char* name;
        bool done;
    } points[] = {
        {S::Committing, 1, "before any journal", false},
        {S::JournalFlushed, 1, "after the first table's journal", false},
        {S::RecordWritten, 1, "among the first table's records", false},
        {S::TableFlushed, 1, "with one table written", false},
        {S::JournalFlushed, 2, "after the second table's journal", false},
        {S::TableFlushed, 2, "with both tables written, before the mark", false},
        {S::GroupMarked, 1, "right after the mark", true},
        {S::JournalRemoved, 1, "with one journal removed", true},
        {S::JournalRemoved, 2, "with both journals removed", true},
    };
    const auto group = [](sql::Engine& e) {
        e.beginGroup();
        e.run("delete from offre where o_nuoffre > 400");
        e.run("delete from offcpt where oc_nuoffre > 400");
        e.run("update offre set o_nbachat = 0 where o_nuoffre <= 100");
        e.run("insert into offcpt (oc_nu, oc_nuoffre, oc_nucpt, oc_mtp) values (9999, 7, 3, 1)");
        e.commitGroup();
    };
    TempDir base;
    fillOffers(base.path());
    fillPurchases(base.path());
    const auto before = std::make_pair(offers(base.path()), purchases(base.path()));

    TempDir whole;
    fs::copy(base.path(), whole.path(), fs::copy_options::recursive);
    {
        Folder f(whole.path());
        group(f.engine);
    }
    const auto after = std::make_pair(offers(whole.path()), purchases(whole.path()));
    ASSERT_NE(after.first, before.first);
    ASSERT_NE(after.second, before.second);

    for (const auto& p : points) {
        SCOPED_TRACE(std::string("killed ") + p.name);
        TempDir dir;
        fs::copy(base.path(), dir.path(), fs::copy_options::recursive);
        ASSERT_TRUE(killedDuring(dir.path(), p.step, p.n, group));
        const auto found = std::make_pair(offers(dir.path()), purchases(dir.path()));
        EXPECT_EQ(found, p.done ? after : before);
        EXPECT_FALSE(fs::exists(dir / "offre.jrn"));
        EXPECT_FALSE(fs::exists(dir / "offcpt.jrn"));
        // The purchase added lies past the count until a journal covers it,
        // as an insert killed before its commit leaves it.
        expectClean(dir.path(),
                    p.step == S::Committing ? "note: 203 bytes after the last record" : "");
    }
}

// A statement changing more than a group holds in memory sends its first
// images to the journal and its records to the table as it goes: killed at
// any step, early sends included, the table comes back whole as it was or as
// the statement left it; a statement failing after sends is rolled back from
// the journal, and reads inside the group see the records sent on.
TEST(StatementCrash, AChangeLargerThanItsMemoryIsAllOrNothing) {
    using S = dbase::CommitStep;
    struct Memory {
        Memory() { dbase::Table::setGroupMemory(16 << 10); }
        ~Memory() { dbase::Table::setGroupMemory(4 << 20); }
    };
    const struct {
        S step;
        uint32_t n;
        const char* name;
        bool done;
    } points[] = {
        {S::JournalPiece, 1, "with the first images half written", false},
        {S::JournalFlushed, 1, "after the first send", false},
        {S::RecordWritten, 20, "among the first records sent", false},
        {S::JournalFlushed, 4, "after a later send", false},
        {S::RecordWritten, 30, "among the records of a later send", false},
        {S::TableFlushed, 1, "before the journal was removed", false},
        {S::JournalRemoved, 1, "after the commit", true},
    };
    const std::string statement = "update offre set o_nbachat = o_nbachat + 1, o_marque = "
                                  "\"NOUVELLE\" where o_nuoffre > 20";
    TempDir base;
    fillOffers(base.path());
    const auto before = offers(base.path());
    TempDir whole;
    fs::copy(base.path(), whole.path(), fs::copy_options::recursive);
    {
        Memory small;
        Folder f(whole.path());
        f.engine.beginGroup();
        f.engine.run(statement);
        // Sent on already, and read back as the group made them.
        EXPECT_EQ(f.engine.query("select count(*) from offre where o_marque = \"NOUVELLE\"")
                      ->value(0, 0)
                      .toInteger(),
                  kOffers - 20);
        f.engine.commitGroup();
    }
    const auto after = offers(whole.path());
    ASSERT_NE(after, before);
    for (const auto& p : points) {
        SCOPED_TRACE(std::string("killed ") + p.name);
        TempDir dir;
        fs::copy(base.path(), dir.path(), fs::copy_options::recursive);
        ASSERT_TRUE(killedDuring(dir.path(), p.step, p.n, [&](sql::Engine& e) {
            Memory small;
            e.run(statement);
        }));
        EXPECT_EQ(offers(dir.path()), p.done ? after : before);
        EXPECT_FALSE(fs::exists(dir / "offre.jrn"));
        expectClean(dir.path());
    }

    TempDir failing;
    fs::copy(base.path(), failing.path(), fs::copy_options::recursive);
    {
        Memory small;
        Folder f(failing.path());
        EXPECT_THROW(f.engine.run("update offre set o_nbachat = o_nbachat + 1, o_datefin = case "
                                  "when o_nuoffre = 480 then \"pas une date\" else o_datefin "
                                  "end"),
                     std::exception);
        EXPECT_EQ(f.engine.query("select count(*) from offre where o_nbachat = 0")
                      ->value(0, 0)
                      .toInteger(),
                  kOffers / 50);
    }
    EXPECT_EQ(offers(failing.path()), before);
    expectClean(failing.path());
}

// A statement that fails inside a group takes the whole group with it, the
// tables it changed before the failure included; the group's changes are
// seen by its own statements until then.
TEST(StatementCrash, AFailedStatementRollsTheWholeGroupBack) {
    TempDir dir;
    fillOffers(dir.path());
    fillPurchases(dir.path());
    const auto before = std::make_pair(offers(dir.path()), purchases(dir.path()));
    {
        Folder f(dir.path());
        f.engine.beginGroup();
        f.engine.run("delete from offcpt where oc_nuoffre = 1");
        f.engine.run("delete from offre where o_nuoffre = 1");
        EXPECT_TRUE(f.engine.query("select * from offre where o_nuoffre = 1")->isEmpty());
        EXPECT_THROW(
            f.engine.run("update offre set o_datefin = \"pas une date\" where o_nuoffre = 2"),
            std::exception);
        EXPECT_THROW(f.engine.commitGroup(), std::exception);
        EXPECT_FALSE(f.engine.inGroup());
        EXPECT_FALSE(f.engine.query("select * from offre where o_nuoffre = 1")->isEmpty());
    }
    EXPECT_EQ(std::make_pair(offers(dir.path()), purchases(dir.path())), before);
    expectClean(dir.path());
}

// Statements refused because the disk is full (their journal cannot be
// written) leave every file as the tool's check accepts it, the index files
// included, whose keys went out and came back in memory and on disk; once
// there is room again the same statement goes through.
TEST(StatementCrash, ARefusalOnAFullDiskLeavesEveryFileWhole) {
    const struct {
        const char* name;
        std::vector<std::string> statements; // one group
    } cases[] = {
        {"every purchase deleted", {"delete from offcpt"}},
        {"every offer rewritten", {"update offre set o_marque = \"AUTRE\", o_nbachat = 1"}},
        {"offers deleted with their purchases",
         {"delete from offre where o_nuoffre > 10", "delete from offcpt where oc_nuoffre > 10"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SmallDisk disk(6 << 20);
        REQUIRE_MOUNTED(disk);
        fillOffers(disk.path());
        {
            Folder f(disk.path());
            f.engine.run("begin");
            for (int n = 1; n <= 6000; ++n)
                f.engine.run("insert into offcpt (oc_nu, oc_nuoffre, oc_nucpt, oc_mtp) values (" +
                             std::to_string(n) + ", " + std::to_string(n % kOffers + 1) + ", " +
                             std::to_string(n % 7) + ", " + std::to_string(n) + ")");
            f.engine.run("commit");
        }
        const auto before = std::make_pair(offers(disk.path()), purchases(disk.path()));
        disk.fill();
        {
            Folder f(disk.path());
            f.engine.beginGroup();
            for (const auto& st : c.statements)
                f.engine.run(st);
            EXPECT_THROW(f.engine.commitGroup(), std::exception);
            EXPECT_EQ(f.engine.query("select count(*) from offcpt")->value(0, 0).toInteger(), 6000);
        }
        expectClean(disk.path());
        fs::remove(disk / "remplissage");
        EXPECT_EQ(std::make_pair(offers(disk.path()), purchases(disk.path())), before);
        {
            Folder f(disk.path());
            f.engine.beginGroup();
            for (const auto& st : c.statements)
                f.engine.run(st);
            EXPECT_NO_THROW(f.engine.commitGroup());
        }
        EXPECT_NE(std::make_pair(offers(disk.path()), purchases(disk.path())), before);
        expectClean(disk.path());
    }
}

TEST(StatementCrash, AnIndexThatLooksFinishedIsRebuiltAfterARollBack) {
    // The index took the statement's keys and (here, by hand) lost its
    // mid-change mark: it must not be trusted once the records are rolled back.
    TempDir dir;
    fillOffers(dir.path());
    const auto before = offers(dir.path());
    ASSERT_TRUE(killedAt(dir.path(), "update offre set o_marque = \"AUTRE\"",
                         dbase::CommitStep::TableFlushed, 1));
    std::string mdx = readFile(dir / "offre.mdx");
    mdx.replace(48, 8, std::string(8, '\0'));
    writeFile(dir / "offre.mdx", mdx);
    EXPECT_EQ(offers(dir.path()), before);
    expectClean(dir.path());
}

// After a crash the tool's check tells a change waiting to be undone from
// damage, with a status of its own, and names what undoes it; reading the
// folder changes nothing, and once the command it names has run all is clean.
TEST(StatementCrash, CheckTellsAnInterruptedChangeFromDamage) {
    using S = dbase::CommitStep;
    const std::string tool = shellQuote(binary("palvoritenda-db").string());
    const struct {
        S step;
        const char* name;
        const char* said;
        bool undone; // the statement does not survive
    } points[] = {
        {S::Committing, "before the journal",
         "offre.dbf: index: a change was interrupted while under way; the index will be written "
         "afresh the next time the table is opened for writing\n",
         true},
        {S::RecordWritten, "among the records",
         "offre.dbf: an interrupted change is waiting; it will be undone the next time the table "
         "is opened for writing\n",
         true},
        {S::JournalRemoved, "after the commit",
         "offre.dbf: index: a change was interrupted while under way; the index will be written "
         "afresh the next time the table is opened for writing\n",
         false},
    };
    const char* statement = "update offre set o_nbachat = o_nbachat + 1, o_marque = \"NOUVELLE\"";
    TempDir base;
    fillOffers(base.path());
    const auto before = offers(base.path());
    for (const auto& p : points) {
        SCOPED_TRACE(p.name);
        TempDir dir;
        fs::copy(base.path(), dir.path(), fs::copy_options::recursive);
        ASSERT_TRUE(killedAt(dir.path(), statement, p.step, 1));
        const std::string folder = shellQuote(dir.path().string());
        const auto files = [&] {
            std::map<std::string, std::string> m;
            for (const auto& e : fs::directory_iterator(dir.path()))
                m[e.path().filename().string()] = readFile(e.path());
            return m;
        };
        const auto crashed = files();

        int code = -1;
        const std::string err = (dir / "err").string();
        std::string report = run(tool + " check " + folder + " 2>" + shellQuote(err), &code);
        fs::remove(err);
        EXPECT_EQ(code, 5) << report;
        EXPECT_NE(report.find(p.said), std::string::npos) << report;
        EXPECT_EQ(report.find("index tag"), std::string::npos) << "no damage: " << report;
        for (const char* other : {"bdvaleur", "compte", "offcpt"})
            EXPECT_NE(report.find(std::string(other) + ".dbf: ok\n"), std::string::npos);
        EXPECT_EQ(files(), crashed);

        // Damage elsewhere still counts as damage.
        writeFile(dir / "b.dbf", readFile(fixture("dbase/TEST.DBF")).substr(0, 200));
        run(tool + " check " + folder + " >/dev/null 2>&1", &code);
        EXPECT_EQ(code, 1);
        fs::remove(dir / "b.dbf");

        // What the message names puts the folder right.
        report = run(tool + " check " + folder + " 2>&1 >/dev/null");
        EXPECT_NE(report.find("\"palvoritenda-db reindex " + dir.path().string() + "\""),
                  std::string::npos)
            << report;
        run(tool + " reindex " + folder + " >/dev/null 2>&1", &code);
        EXPECT_EQ(code, 0);
        expectClean(dir.path());
        if (p.undone)
            EXPECT_EQ(offers(dir.path()), before);
        else
            EXPECT_NE(offers(dir.path()), before);
    }
}
