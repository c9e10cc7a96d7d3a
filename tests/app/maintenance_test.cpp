// "Opérations Diverses": purge, pack, index rebuild, purchase recount and the
// wipe of all data, through the real buttons, read back from the tables.

#include "backup/archive.h"
#include "offers/offerspage.h"
#include "sql/engine.h"
#include "support/appfixture.h"
#include "ui/checkeddateedit.h"

#include <QDir>
#include <QFile>
#include <QTableView>

namespace {

using Kind = ui::ScriptedPrompts::Kind;

// Helpers write rows straight into the tables with run(), so each test builds its state without
// going through the forms, then drives one operation and reads the tables back.
class Maintenance : public testsupport::AppFixture {
protected:
    void SetUp() override { start(); }
    // Inserts offer n with brand "M" plus its number and end date `end` as day/month/year. Its
    // purchase count is always 9, so a recount has something to correct. For example, offer(2,
    // "01/01/2004") gives o_nuoffre 2, o_marque "M2" and o_datefin 01/01/2004.
    void offer(int n, const char* end) {
        run(QString("INSERT INTO offre (o_nuoffre,o_marque,o_datefin,o_nbachat) VALUES "
                    "(%1,\"M%1\",#%2#,9)")
                .arg(n)
                .arg(end));
    }
    // Inserts purchase n on `offer`, always on account 1, with the refunded flag "O" or "N" as
    // given.
    void purchase(int n, int offer, const char* refunded) {
        run(QString("INSERT INTO offcpt (oc_nu,oc_nuoffre,oc_nucpt,oc_topremb) VALUES "
                    "(%1,%2,1,\"%3\")")
                .arg(n)
                .arg(offer)
                .arg(refunded));
    }
    // One field of every row the statement returns, in the order returned.
    QStringList column(const QString& statement, const char* field) {
        return tableRows(statement, {field});
    }
};

// The cutoff is 1 January 2004. An offer goes only if it ended strictly before the cutoff and
// every one of its purchases is flagged "O". Here offers 1 and 3 go, and purchases 1 and 2 go with
// offer 1. Offers 2, 4 and 5 stay, as do purchases 3 and 4.
TEST_F(Maintenance, PurgeDeletesEndedOffersWhosePurchasesAreAllRefunded) {
    offer(1, "31/12/2003"); // ended, refunded: goes with its purchases
    purchase(1, 1, "O");
    purchase(2, 1, "O");
    offer(2, "01/01/2004"); // ends on the date itself: stays
    offer(3, "15/06/2003"); // ended, no purchase: goes
    offer(4, "01/01/1990"); // no end date: not ended, stays
    offer(5, "01/01/2003"); // ended, one purchase not refunded: stays, all of it
    purchase(3, 5, "O");
    purchase(4, 5, "N");
    find<ui::CheckedDateEdit>("edateperimee")->setDate(QDate(2004, 1, 1));

    // A No to the confirmation must leave all five offers in place.
    prompts.answerYesNo(false);
    click("BitBtn1");
    EXPECT_EQ(column("select * from offre order by o_nuoffre", "o_nuoffre").size(), 5);

    // Cleared, so the recorded calls hold only this run: the question, then the count of deleted
    // offers.
    prompts.clear();
    prompts.answerYesNo(true);
    click("BitBtn1");
    EXPECT_EQ(column("select * from offre order by o_nuoffre", "o_nuoffre"),
              QStringList({"2", "4", "5"}));
    EXPECT_EQ(column("select * from offcpt order by oc_nu", "oc_nu"), QStringList({"3", "4"}));
    ASSERT_EQ(prompts.calls().size(), 2);
    EXPECT_EQ(prompts.calls()[0].text,
              QString("Etes vous bien sur de vouloir lancer la suppression ?"));
    EXPECT_EQ(prompts.calls()[1].caption, QString::fromUtf8("Operation Terminée"));
    EXPECT_EQ(prompts.calls()[1].text, QString::fromUtf8("2 offres ont ete supprimées"));
    // Three rows in the offers grid show that the list was read again after the purge.
    EXPECT_EQ(principal()->offersPage()->grid()->model()->rowCount(), 3) << "the list ran again";
    EXPECT_TRUE(find<QWidget>("grprogression")->isHidden());
}

// Deleting offers 4 to 6 leaves them in offre.dbf until the pack, so the file must shrink once it
// runs.
TEST_F(Maintenance, PackRemovesDeletedRecordsAndRecountFixesDriftedCounts) {
    for (int i = 1; i <= 6; ++i)
        offer(i, "01/01/2030");
    purchase(1, 2, "N");
    purchase(2, 2, "N");
    run("delete from offre where o_nuoffre > 3");
    const auto before = QFileInfo(folder + "offre.dbf").size();

    click("bcompressebase");
    EXPECT_LT(QFileInfo(folder + "offre.dbf").size(), before);
    ASSERT_EQ(prompts.calls().size(), 1);
    EXPECT_EQ(prompts.calls()[0].text, QString::fromUtf8("Le compactage a été effectué"));
    EXPECT_EQ(column("select * from offre order by o_nuoffre", "o_nuoffre"),
              QStringList({"1", "2", "3"}));

    // Each recount ends by telling how many counts were wrong: first all three.
    const QString done = QString::fromUtf8("Le nombre d'achats de chaque offre a été recalculé : ");
    // Every recount must end with counts 0, 2, 0, since offer 2 has two purchases. The first run
    // corrects all three offers seeded with 9. The second finds nothing wrong. The third first
    // sets offer 2 to 5, so only that one is corrected.
    const std::pair<const char*, const char*> runs[] = {
        {nullptr, "3 offres ont été corrigées."},
        {nullptr, "aucun n'était faux."},
        {"update offre set o_nbachat=5 where o_nuoffre=2", "1 offre a été corrigée."},
    };
    for (const auto& [drift, said] : runs) {
        SCOPED_TRACE(said);
        if (drift) run(drift);
        prompts.clear();
        click("bregenerernbachat");
        EXPECT_EQ(column("select * from offre order by o_nuoffre", "o_nbachat"),
                  QStringList({"0", "2", "0"}));
        ASSERT_EQ(prompts.calls().size(), 1) << "no question, one message";
        EXPECT_EQ(prompts.calls()[0].kind, Kind::Information);
        EXPECT_EQ(prompts.calls()[0].caption, QString::fromUtf8("Operation terminée"));
        EXPECT_EQ(prompts.calls()[0].text, done + QString::fromUtf8(said));
    }
}

// A purge or recount that cannot read the offers says why in its box: the
// reason of that read, not that of an earlier refused change.
TEST_F(Maintenance, AnOperationThatCannotReadTheOffersSaysWhy) {
    // The refused update leaves a failure reason behind. Detaching offre then makes the next read
    // fail with "no such table: offre". Each box must carry that second reason, not the first.
    offer(1, "31/12/2003");
    EXPECT_FALSE(db().runStatement("update offre set nosuch=1"));
    db().engine().detach("offre");
    const std::pair<const char*, const char*> buttons[] = {
        {"BitBtn1", "Les offres terminées n'ont pas pu être lues : rien n'a été supprimé."},
        {"bregenerernbachat",
         "Le nombre d'achats n'a pas pu être recalculé pour toutes les offres."},
    };
    for (const auto& [button, sentence] : buttons) {
        SCOPED_TRACE(button);
        prompts.clear();
        prompts.answerYesNo(true);
        click(button);
        const auto& box = prompts.calls().back();
        EXPECT_EQ(box.caption, QString::fromUtf8("Opération Impossible"));
        EXPECT_TRUE(box.text.startsWith(QString::fromUtf8(sentence))) << box.text.toStdString();
        EXPECT_TRUE(box.text.contains("no such table: offre")) << box.text.toStdString();
    }
}

// After the rebuild, each of the four tables must have its index file, and offer 7 must still be
// read back.
TEST_F(Maintenance, IndexRebuildWritesTheIndexFilesAgain) {
    offer(7, "01/01/2030");
    click("Sregenereindex");
    for (const char* f : {"compte.mdx", "offre.mdx", "offcpt.mdx", "bdvaleur.mdx"})
        EXPECT_TRUE(QFile::exists(folder + f)) << f;
    EXPECT_EQ(column("select max(o_nuoffre) as nb from offre", "nb"), QStringList{"7"});
    ASSERT_EQ(prompts.calls().size(), 1) << "no question, one message";
    EXPECT_EQ(prompts.calls()[0].kind, Kind::Information);
    EXPECT_EQ(prompts.calls()[0].caption, QString::fromUtf8("Operation terminée"));
    EXPECT_EQ(prompts.calls()[0].text,
              QString::fromUtf8("Les fichiers index (MDX) des quatre tables ont été regénérés."));
}

// Answers are queued in the order the questions come. Yes then No stops the wipe at the second
// question, so the offer is still there.
TEST_F(Maintenance, WipeAsksTwiceKeepsABackupAndEmptiesEveryTable) {
    offer(1, "01/01/2030");
    purchase(1, 1, "O");
    run(R"(INSERT INTO compte (co_nucpte,co_intit) VALUES (1,"JOINT"))");
    prompts.answerYesNo(true);
    prompts.answerYesNo(false);
    click("sdetruiretoutedonnee");
    EXPECT_EQ(column("select * from offre", "o_nuoffre"), QStringList{"1"});

    prompts.clear();
    prompts.answerYesNo(true);
    prompts.answerYesNo(true);
    click("sdetruiretoutedonnee");
    for (const char* table : {"compte", "offre", "offcpt", "bdvaleur"})
        EXPECT_TRUE(db().select(QString("select * from ") + table).isEmpty()) << table;
    // The three calls are the first question, the second confirmation, and the closing message
    // that names the backup.
    ASSERT_EQ(prompts.calls().size(), 3);
    EXPECT_EQ(prompts.calls()[1].caption, QString("Nouvelle demande de confirmation"));
    EXPECT_EQ(prompts.calls()[2].kind, Kind::Information);

    // The backup named in the message holds what was there.
    const QStringList backups = QDir(folder + "sauv").entryList({"*.pvd"});
    // Exactly one .pvd file must appear in sauv. Its name must be in the message, and its listing
    // must be readable with at least nine entries.
    ASSERT_EQ(backups.size(), 1);
    EXPECT_TRUE(prompts.calls()[2].text.contains(backups[0]));
    backup::BackupFile reader;
    backup::Listing listing;
    ASSERT_TRUE(reader.list((folder + "sauv/" + backups[0]).toStdString(), listing));
    EXPECT_GE(listing.files.size(), 9u);
    EXPECT_EQ(principal()->offersPage()->grid()->model()->rowCount(), 0);
}

} // namespace
