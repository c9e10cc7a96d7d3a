// Long operations killed while they run: a purge and an import write their
// work in change groups, so the folder holds whole batches (an offer always
// with its purchases, a record whole), and the tool's check finds nothing.

#include "app/maintenance.h"
#include "dbase/journal.h"
#include "import/offer_import.h"
#include "import/record.h"
#include "store/database.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QStringList>

#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

dbase::CommitStep gStep;
uint32_t gAt, gSeen;

// Dies the gAt-th time the commit reaches gStep, whatever group it is in.
void killAtOccurrence(dbase::CommitStep step, uint32_t n) {
    // Records and journal pieces count within their group; the rest once each.
    if (step == gStep && (step == dbase::CommitStep::RecordWritten ? n == gAt : ++gSeen == gAt))
        ::raise(SIGKILL);
}

// Runs `work` on the folder in a child process killed at that point; true
// when it was killed there.
bool killedDuring(const QString& folder, dbase::CommitStep step, uint32_t at,
                  const std::function<void(store::Database&)>& work) {
    pid_t pid = ::fork();
    if (pid == 0) {
        gStep = step, gAt = at, gSeen = 0;
        dbase::setCommitProbe(killAtOccurrence);
        try {
            store::Database db(folder);
            db.reopenTables();
            work(db);
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status);
}

// The tool's check finds nothing, but for records a group had added past
// the count when it was killed before its commit (as a killed insert leaves).
void expectClean(const fs::path& dir) {
    int code = -1;
    std::string report = run(shellQuote(binary("palvoritenda-db").string()) + " check " +
                                 shellQuote(dir.string()) + " 2>&1",
                             &code);
    EXPECT_EQ(code, 0) << report;
    std::string rest;
    for (size_t at = 0, end; at < report.size(); at = end + 1) {
        end = report.find('\n', at);
        if (end == std::string::npos) end = report.size();
        const std::string line = report.substr(at, end - at);
        if (line.find("bytes after the last record (left by an interrupted write)") ==
            std::string::npos)
            rest += line + "\n";
    }
    EXPECT_EQ(rest.find("note"), std::string::npos) << report;
}

std::vector<qint64> numbers(store::Database& db, const QString& statement, const char* column) {
    auto rs = db.select(statement);
    std::vector<qint64> out;
    for (size_t r = 0; r < rs.rowCount(); ++r)
        out.push_back(rs.value(r, rs.columnIndex(column)).toInteger());
    return out;
}

// ---------------------------------------------------------------------------
// The purge

constexpr int kEnded = 1300; // three batches, the last one short

// Offer i ends in 2003; every fifth has no purchase, every seventh keeps one
// purchase waiting for its refund (and stays).
void fillForPurge(const QString& folder) {
    store::Database db(folder);
    db.reopenTables();
    store::ChangeGroup group(db);
    int purchase = 0;
    for (int i = 1; i <= kEnded; ++i) {
        ASSERT_TRUE(db.runStatement(QStringLiteral("INSERT INTO offre (o_nuoffre, o_marque, "
                                                   "o_datefin) VALUES (%1, \"M%1\", #15/06/2003#)")
                                        .arg(i)));
        for (int k = 0; k < (i % 5 ? 2 : 0); ++k)
            ASSERT_TRUE(db.runStatement(
                QStringLiteral("INSERT INTO offcpt (oc_nu, oc_nuoffre, oc_nucpt, oc_topremb) "
                               "VALUES (%1, %2, 1, \"%3\")")
                    .arg(++purchase)
                    .arg(i)
                    .arg(i % 7 == 0 && k == 1 ? "N" : "O")));
    }
    ASSERT_TRUE(group.commit());
}

bool purgeable(int offer) {
    return offer % 7 != 0 || offer % 5 == 0; // no purchase waits for its refund
}

// Which whole batches the folder shows as purged: the offers left are those
// of a purge stopped after that many batches, each with all its purchases;
// -1 when it is anything else.
int wholeBatches(const QString& folder) {
    store::Database db(folder);
    db.reopenTables();
    const auto left = numbers(db, "select * from offre order by o_nuoffre", "o_nuoffre");
    const auto bought = numbers(db, "select * from offcpt order by oc_nu", "oc_nuoffre");
    for (int batches = 0; batches * app::kMaintenanceBatch < kEnded + app::kMaintenanceBatch;
         ++batches) {
        std::vector<qint64> offers, purchases;
        for (int i = 1; i <= kEnded; ++i) {
            if (i <= batches * app::kMaintenanceBatch && purgeable(i)) continue;
            offers.push_back(i);
            for (int k = 0; k < (i % 5 ? 2 : 0); ++k)
                purchases.push_back(i);
        }
        if (offers == left && purchases == bought) return batches;
    }
    return -1;
}

TEST(BatchCrash, APurgeKilledLeavesWholeBatches) {
    using S = dbase::CommitStep;
    // Two tables a batch: two journals, one mark, two removals.
    const struct {
        S step;
        uint32_t at;
        int batches;
        const char* name;
    } points[] = {
        {S::Committing, 1, 0, "as the first batch starts its commit"},
        {S::TableFlushed, 3, 1, "with the second batch's first table written"},
        {S::RecordWritten, 300, -1, "among a batch's records"},
        {S::GroupMarked, 2, 2, "right after the second batch's mark"},
        {S::JournalRemoved, 5, 3, "with the third batch's second journal left"},
    };
    const auto purge = [](store::Database& db) {
        (void)app::purgeOffers(db, QDate(2004, 1, 1), {});
    };
    TempDir base;
    fillForPurge(QString::fromStdString(base.path().string()));
    for (const auto& p : points) {
        SCOPED_TRACE(p.name);
        TempDir dir;
        fs::copy(base.path(), dir.path(), fs::copy_options::recursive);
        const QString folder = QString::fromStdString(dir.path().string());
        ASSERT_TRUE(killedDuring(folder, p.step, p.at, purge));
        const int found = wholeBatches(folder);
        if (p.batches >= 0)
            EXPECT_EQ(found, p.batches);
        else
            EXPECT_GE(found, 0) << "offers or purchases of a batch half purged";
        EXPECT_FALSE(fs::exists(dir / "offre.jrn"));
        EXPECT_FALSE(fs::exists(dir / "offcpt.jrn"));
        expectClean(dir.path());
    }
}

// "Annuler" stops the purge: the offers already handled are purged, each
// with its purchases, and the progress told how many were on disk.
TEST(BatchCrash, AStoppedPurgeKeepsWhatItHandled) {
    TempDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    fillForPurge(folder);
    std::vector<int> saved;
    {
        store::Database db(folder);
        db.reopenTables();
        const auto deleted =
            app::purgeOffers(db, QDate(2004, 1, 1), [&](int done, int, int onDisk) {
                saved.push_back(onDisk);
                return done <= 700;
            });
        int expected = 0;
        for (int i = 1; i <= 700; ++i)
            expected += purgeable(i);
        ASSERT_TRUE(deleted);
        EXPECT_EQ(*deleted, expected);
        const auto left = numbers(db, "select * from offre order by o_nuoffre", "o_nuoffre");
        EXPECT_EQ(left.size(), size_t(kEnded - expected));
        for (qint64 o : numbers(db, "select * from offcpt", "oc_nuoffre"))
            EXPECT_TRUE(std::binary_search(left.begin(), left.end(), o)) << o;
    }
    ASSERT_EQ(saved.size(), 701u);
    int firstBatch = 0;
    for (int i = 1; i <= app::kMaintenanceBatch; ++i)
        firstBatch += purgeable(i);
    EXPECT_EQ(saved[app::kMaintenanceBatch - 1], 0);
    EXPECT_EQ(saved[app::kMaintenanceBatch], firstBatch);
    expectClean(dir.path());
}

// ---------------------------------------------------------------------------
// The import

import::RecordFields offerRecord(int site, const QString& brand){
    QStringList f = {QString::number(site), "x", "2031-12-31", brand,
                     "PRODUIT " + QString::number(site), "RAYON", "ODR", "x",
                     "SOGEC ADRESSE " + QString::number(site), "3017620422003", "Oui",
                     "conditions " + QString::number(site), "1", "suite"};
return import::RecordFields::fromBytes(f.join('#').toUtf8() + "\r\n");
} // namespace

// site|brand|address|shelf of every offer, by site number.
QStringList importedOffers(const QString& folder) {
    store::Database db(folder);
    db.reopenTables();
    auto rs = db.select("select * from offre order by o_numzelt");
    QStringList out;
    for (size_t r = 0; r < rs.rowCount(); ++r) {
        rs.setCurrentRow(r);
        out << store::fieldText(rs, "o_numzelt") + "|" + store::fieldText(rs, "o_marque") + "|" +
                   store::fieldText(rs, "o_adresse") + "|" + store::fieldText(rs, "o_rayon");
    }
    return out;
}

// Records killed at each step of a group's commit, new offers and offers
// already there alike, one record a group and in batches: every offer is
// wholly as one record left it, and a batch is there whole or not at all.
TEST(BatchCrash, AnImportKilledLeavesWholeRecords) {
    using S = dbase::CommitStep;
    int batch = 1;
    const auto importAll = [&batch](store::Database& db) {
        import::OfferImporter importer(db, {});
        importer.setBatch(batch, 60000);
        for (int site = 1; site <= 6; ++site)
            importer.importRecord(offerRecord(site, "NOUVELLE"));
    };
    TempDir base;
    const QString baseFolder = QString::fromStdString(base.path().string());
    {
        // Sites 2 and 4 are there already, from an earlier run.
        store::Database db(baseFolder);
        db.reopenTables();
        import::OfferImporter importer(db, {});
        importer.importRecord(offerRecord(2, "ANCIENNE"));
        importer.importRecord(offerRecord(4, "ANCIENNE"));
    }
    const QStringList before = importedOffers(baseFolder);
    TempDir whole;
    fs::copy(base.path(), whole.path(), fs::copy_options::recursive);
    const QString wholeFolder = QString::fromStdString(whole.path().string());
    {
        store::Database db(wholeFolder);
        db.reopenTables();
        importAll(db);
    }
    const QStringList after = importedOffers(wholeFolder);
    ASSERT_EQ(after.size(), 6);

    const struct {
        int batch;
        S step;
        uint32_t at;
        const char* name;
    } points[] = {
        {1, S::Committing, 1, "as the first record commits"},
        {1, S::Committing, 3, "as the third record commits"},
        {1, S::JournalFlushed, 1, "with the journal of an offer already there"},
        {1, S::RecordWritten, 1, "with an offer already there written over"},
        {1, S::TableFlushed, 2, "before the second journal is removed"},
        {1, S::CountWritten, 4, "once the fourth count is written"},
        {4, S::Committing, 1, "as the first batch commits"},
        {4, S::RecordWritten, 1, "among the first batch's records"},
        {4, S::TableFlushed, 1, "before the first batch's journal is removed"},
        {4, S::Committing, 2, "as the second batch commits"},
        {4, S::CountWritten, 2, "once the second batch's count is written"},
    };
    for (const auto& p : points) {
        batch = p.batch;
        SCOPED_TRACE(std::string(p.name) + ", batches of " + std::to_string(p.batch));
        TempDir dir;
        fs::copy(base.path(), dir.path(), fs::copy_options::recursive);
        const QString folder = QString::fromStdString(dir.path().string());
        ASSERT_TRUE(killedDuring(folder, p.step, p.at, importAll));
        const QStringList found = importedOffers(folder);
        int imported = 0;
        for (const auto& l : found)
            imported += after.contains(l);
        EXPECT_TRUE(imported % p.batch == 0 || imported == 6) << imported << " records";
        // Each site is either as before the run or as the run leaves it,
        // never a mix, and the records reached the table in order.
        bool stillOld = false;
        for (int site = 1; site <= 6; ++site) {
            const auto prefix = QString::number(site) + "|";
            QString now, old, done;
            for (const auto& l : found)
                if (l.startsWith(prefix)) now = l;
            for (const auto& l : before)
                if (l.startsWith(prefix)) old = l;
            for (const auto& l : after)
                if (l.startsWith(prefix)) done = l;
            EXPECT_TRUE(now == old || now == done) << now.toStdString();
            if (now != done) stillOld = true;
            if (stillOld) EXPECT_EQ(now, old) << "site " << site << " after a site not imported";
        }
        expectClean(dir.path());
    }
}

} // namespace
