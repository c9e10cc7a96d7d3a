// Backup and restore through the main window: a restore is all or nothing, a
// damaged or cancelled one leaves the tables as they were and open, and one
// killed halfway leaves the next start the old tables or the new ones, whole.

#include "accounts/accountspage.h"
#include "app/backupcommands.h"
#include "app/backups.h"
#include "app/settings.h"
#include "app/tfprogression.h"
#include "backup/archive.h"
#include "backup/archive_internal.h"
#include "dbase/folderlock.h"
#include "offers/offerspage.h"
#include "purchases/purchasespage.h"
#include "support/appfixture.h"
#include "support/result.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTableView>
#include <QTimer>

#include <csignal>
#include <map>
#include <sys/wait.h>

namespace {

using Kind = ui::ScriptedPrompts::Kind;
namespace fs = std::filesystem;

class Backups : public testsupport::AppFixture {
protected:
    // Accounts, then offers with their purchases; each text varies so that the
    // archive spans several blocks and volumes.
    void addData(int accounts, int offers, const QString& tag) {
        auto run = [this](const QString& s) {
            ASSERT_TRUE(testsupport::ok(db().runStatement(s))) << s.toStdString();
        };
        for (int a = 1; a <= accounts; ++a)
            run(QString(R"(INSERT INTO compte (co_nucpte,co_intit) VALUES (%1,"%2 %1"))")
                    .arg(a)
                    .arg(tag));
        for (int o = 1; o <= offers; ++o) {
            run(QString(R"(INSERT INTO offre (o_nuoffre,o_type,o_marque,o_produit,o_datefin) )"
                        R"(VALUES (%1,"ODR","%2%1","PRODUIT %3",#30/06/2024#))")
                    .arg(o)
                    .arg(tag)
                    .arg(o * 7919 % 100003));
            run(QString("INSERT INTO offcpt (oc_nu,oc_nuoffre,oc_nucpt,oc_datea,oc_mtp) VALUES "
                        "(%1,%1,1,#05/03/2004#,%2)")
                    .arg(o)
                    .arg(o * 31 % 997));
        }
    }

    // The table, index, memo and journal files as bytes.
    std::map<QString, std::string> tableBytes() {
        std::map<QString, std::string> out;
        for (const QString& name : app::restoreReplacedFiles())
            if (QFile::exists(folder + name))
                out[name] = testsupport::readFile(dir / name.toStdString());
        return out;
    }

    // The names of the files that differ between two snapshots.
    static QStringList differing(const std::map<QString, std::string>& a,
                                 const std::map<QString, std::string>& b) {
        QStringList out;
        for (const auto& [name, bytes] : a)
            if (!b.count(name) || b.at(name) != bytes) out << name;
        for (const auto& [name, bytes] : b)
            if (!a.count(name)) out << name;
        return out;
    }

    void refill() {
        principal()->accountsPage()->fillAccountList();
        principal()->offersPage()->reloadOfferList({});
        principal()->purchasesPage()->fillPurchaseList();
    }

    // Accounts, offers, purchases as the three lists show them (purchases of an
    // offer that is gone are not listed).
    std::array<int, 3> listed() {
        return {principal()->accountsPage()->grid()->model()->rowCount(),
                principal()->offersPage()->grid()->model()->rowCount(),
                principal()->purchasesPage()->grid()->model()->rowCount()};
    }
    std::array<int, 3> counted() {
        auto count = [this](const char* table) {
            return db().select(QString("SELECT COUNT(*) AS n FROM %1").arg(table))->value(0, 0);
        };
        return {int(store::toQString(count("compte")).toInt()),
                int(store::toQString(count("offre")).toInt()),
                int(store::toQString(count("offcpt")).toInt())};
    }

    // A backup through "Faire Une sauvegarde".
    QString backUp(const QString& name = "essai.pvd") {
        const QString archive = folder + "doc/" + name;
        QDir().mkpath(folder + "doc");
        prompts.answerFile(archive);
        click("SSauvegarder");
        return archive;
    }
    void restore(const QString& archive) {
        prompts.answerFile(archive);
        click("SRecharger");
    }
};

TEST_F(Backups, BackupThenRestoreBringsTheDataAndTheListsBack) {
    start();
    addData(3, 40, "AVANT");
    prompts.clear();
    const QString archive = backUp();
    ASSERT_EQ(prompts.calls().size(), 2);
    const auto& save = prompts.calls()[0];
    EXPECT_EQ(save.kind, Kind::SaveFile);
    EXPECT_EQ(save.caption, QString("Indiquez le fichier de sauvegarde"));
    EXPECT_EQ(save.request.filter, QString("Palvoritenda (*.pvd)"));
    EXPECT_EQ(save.request.defaultExtension, QString("pvd"));
    EXPECT_EQ(QDir(save.request.folder), QDir(folder + "doc"));
    EXPECT_FALSE(save.request.confirmOverwrite);
    EXPECT_EQ(prompts.calls()[1].kind, Kind::Information);
    EXPECT_EQ(prompts.calls()[1].caption, QString::fromUtf8("Sauvegarde terminée"));
    EXPECT_EQ(prompts.calls()[1].text, QString::fromUtf8("La sauvegarde a été effectuée"));
    EXPECT_TRUE(QFile::exists(archive));
    EXPECT_EQ(QDir::currentPath(), QDir(folder).absolutePath());
    const auto saved = tableBytes();

    // Changed afterwards: some offers gone, an account more.
    ASSERT_TRUE(db().runStatement("DELETE FROM offre WHERE o_nuoffre > 10"));
    ASSERT_TRUE(db().runStatement(R"(INSERT INTO compte (co_nucpte,co_intit) VALUES (9,"APRES"))"));
    principal()->offersPage()->reloadOfferList({});
    ASSERT_EQ(counted(), (std::array<int, 3>{4, 10, 40}));

    prompts.clear();
    restore(archive);
    ASSERT_EQ(prompts.calls().size(), 1) << "a restore that succeeds says nothing more";
    const auto& open = prompts.calls()[0];
    EXPECT_EQ(open.kind, Kind::OpenFile);
    EXPECT_EQ(open.caption, QString::fromUtf8("Sélectionnez le fichier de sauvegarde"));
    EXPECT_EQ(open.request.filter, QString("Palvoritenda (*.pvd)"));
    EXPECT_EQ(open.request.defaultExtension, QString("pvd"));
    EXPECT_TRUE(db().tablesOpen());
    EXPECT_EQ(counted(), (std::array<int, 3>{3, 40, 40}));
    EXPECT_EQ(listed(), (std::array<int, 3>{3, 40, 40}));
    EXPECT_EQ(tableRows("SELECT co_intit FROM compte ORDER BY co_nucpte", {"co_intit"}),
              QStringList({"AVANT 1", "AVANT 2", "AVANT 3"}));
    // The index files come back too, but their seal (the tables' time stamps,
    // which the archive keeps to two seconds) is written again on opening.
    EXPECT_EQ(differing(tableBytes(), saved).filter(QRegularExpression("\\.(dbf|dbt)$")),
              QStringList())
        << "the tables come back as saved";
    EXPECT_FALSE(principal()->findChild<QWidget*>("TfProgression")->isVisible());

    // Cancelling the dialog restores nothing and still shows the lists.
    ASSERT_TRUE(db().runStatement("DELETE FROM offre WHERE o_nuoffre > 20"));
    prompts.clear();
    click("SRecharger");
    EXPECT_EQ(prompts.calls().size(), 1);
    EXPECT_TRUE(db().tablesOpen());
    EXPECT_EQ(listed(), (std::array<int, 3>{3, 20, 20}));
}

// A stray table of the folder goes into the archive and comes back; a table the
// archive does not hold comes back empty, never as it was before the restore.
TEST_F(Backups, RestoreReplacesEveryTableAndBringsBackStrayOnes) {
    start();
    addData(2, 5, "A");
    testsupport::writeFile(dir / "old.dbf", "stray");
    const QString archive = backUp();
    QFile::remove(folder + "old.dbf");
    // An archive of the accounts only, with a journal left beside the offers.
    {
        backup::BackupFile writer;
        ASSERT_TRUE(writer.backup({dir / "compte.dbf"}, dir / "compte.pvd"));
    }
    restore(archive);
    EXPECT_EQ(testsupport::readFile(dir / "old.dbf"), "stray");
    testsupport::writeFile(dir / "offre.jrn", "a journal of changes made before the restore");
    restore(folder + "compte.pvd");
    EXPECT_FALSE(QFile::exists(folder + "offre.jrn"));
    EXPECT_TRUE(db().tablesOpen());
    EXPECT_EQ(counted(), (std::array<int, 3>{2, 0, 0}));
    EXPECT_EQ(listed(), (std::array<int, 3>{2, 0, 0}));
}

std::string archiveText(const std::string& s) {
    std::string out;
    for (int i = 0; i < 4; ++i)
        out += char(std::uint32_t(s.size()) >> (8 * i) & 0xFF);
    return out + s;
}

// Whatever is wrong with the archive, the tables are byte for byte as before,
// open, the lists shown, and the user told in French.
TEST_F(Backups, ADamagedOrCancelledRestoreLeavesTheTablesAsTheyWere) {
    start();
    addData(3, 300, "SAUVE");
    const QString good = backUp();
    // The same data in small volumes, for the volume questions.
    const fs::path split = dir / "doc" / "split.pvd";
    {
        backup::BackupFile writer;
        writer.options.maxSize = 8000;
        writer.events.needDisk = [](const backup::DiskRequest&) { return backup::Answer::Ok; };
        ASSERT_TRUE(writer.backup({dir / "*.dbf", dir / "*.mdx", dir / "*.dbt"}, split));
        ASSERT_TRUE(fs::exists(backup::volumePath(split, 3)));
    }
    ASSERT_TRUE(db().runStatement("DELETE FROM offre WHERE o_nuoffre > 100"));
    refill();
    const std::string whole = testsupport::readFile(good.toStdString());
    // The index files are sealed when the tables close: compare closed states.
    db().reopenTables();
    const auto before = tableBytes();
    const std::array<int, 3> shown{3, 100, 100}, stored{3, 100, 300};
    ASSERT_EQ(listed(), shown);

    struct Case {
        const char* what;
        std::function<QString()> make; // the archive to choose
        std::vector<bool> answers;     // to the volume questions
        Kind told;
    };
    const Case cases[] = {
        {"truncated",
         [&] {
             testsupport::writeFile(dir / "bad.pvd", whole.substr(0, whole.size() * 2 / 3));
             return folder + "bad.pvd";
         },
         {},
         Kind::Error},
        {"a corrupt block",
         [&] {
             std::string bytes = whole;
             for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 16; ++i)
                 bytes[i] = char(~bytes[i]);
             testsupport::writeFile(dir / "bad.pvd", bytes);
             return folder + "bad.pvd";
         },
         {},
         Kind::Error},
        {"not an archive",
         [&] {
             testsupport::writeFile(dir / "bad.pvd", "Ceci n'est pas une sauvegarde.");
             return folder + "bad.pvd";
         },
         {},
         Kind::Error},
        {"a hostile name after a good table",
         [&] {
             std::string bytes = archiveText("") + std::string("\x05\0\0\0\x02\0\0\0", 8);
             for (const char* name : {"c:\\data\\compte.dbf", "c:\\data\\.."})
                 bytes += archiveText(name) + std::string(4, '\0') + std::string("EC2\0", 4) +
                          std::string("\xfb\xff\xff\xff", 4) + "autre" + std::string(4, '\0');
             testsupport::writeFile(dir / "bad.pvd", bytes + std::string(4, '\0'));
             return folder + "bad.pvd";
         },
         {},
         Kind::Error},
        {"the volume question cancelled",
         [&] { return QString::fromStdString(split.string()); },
         {true, false},
         Kind::Information},
        {"a missing volume",
         [&] {
             const fs::path copy = dir / "doc" / "partial.pvd";
             fs::copy_file(split, copy, fs::copy_options::overwrite_existing);
             fs::copy_file(backup::volumePath(split, 2), backup::volumePath(copy, 2),
                           fs::copy_options::overwrite_existing);
             return QString::fromStdString(copy.string());
         },
         {true, true, false},
         Kind::Information},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString archive = c.make();
        prompts.clear();
        for (bool a : c.answers)
            prompts.answerOkCancel(a);
        restore(archive);
        EXPECT_FALSE(prompts.answersLeft());
        EXPECT_EQ(prompts.unscripted(), 0);
        ASSERT_FALSE(prompts.calls().isEmpty());
        const auto& told = prompts.calls().back();
        EXPECT_EQ(told.kind, c.told);
        EXPECT_TRUE(told.text.contains(QString::fromUtf8("Vos données n'ont pas été modifiées")))
            << told.text.toStdString();
        for (const auto& call : prompts.calls()) {
            if (call.kind == Kind::OkCancel) {
                EXPECT_TRUE(call.text.startsWith("Please insert disk ")) << call.text.toStdString();
            }
        }
        EXPECT_EQ(differing(tableBytes(), before), QStringList()) << "the tables are as they were";
        EXPECT_TRUE(db().tablesOpen());
        EXPECT_EQ(listed(), shown);
        EXPECT_EQ(counted(), stored);
        EXPECT_FALSE(QDir(folder + ".palvoritenda-restore").exists());
    }
}

// An archive written by hand: each file in stored blocks under the name given.
std::string handArchive(const std::vector<std::pair<std::string, std::string>>& files) {
    const auto i32 = [](std::int32_t v) {
        std::string out;
        for (int i = 0; i < 4; ++i)
            out += char(std::uint32_t(v) >> (8 * i) & 0xFF);
        return out;
    };
    std::string out = archiveText("") + i32(0) + i32(std::int32_t(files.size()));
    for (const auto& [name, bytes] : files) {
        out += archiveText(name) + i32(0) + std::string("EC2\0", 4);
        for (size_t at = 0; at < bytes.size(); at += 16384) {
            const std::string chunk = bytes.substr(at, 16384);
            out += i32(-std::int32_t(chunk.size())) + chunk;
        }
        out += i32(0);
    }
    return out + i32(0);
}

// The data folder is also the program's: an archive holding the lock file, the
// settings and a file named like the program brings back the tables only and
// says what it left out; the running program keeps its lock.
TEST_F(Backups, ARestoreWritesOnlyTablesAndNamesWhatItLeftOut) {
    auto held =
        dbase::FolderLock::tryLock(dir.path(), dbase::FolderLock::Mode::Exclusive, "Palvoritenda");
    ASSERT_TRUE(held.locked());
    start();
    addData(2, 5, "ARCHIVE");
    db().closeTables();
    std::vector<std::pair<std::string, std::string>> files;
    for (const char* name : {"compte.dbf", "offre.dbf", "offre.dbt", "offcpt.dbf", "bdvaleur.dbf"})
        files.emplace_back(std::string("c:\\palvoritenda\\") + name,
                           testsupport::readFile(dir / name));
    for (const char* name : {"palvoritenda.lck", "PALVORITENDA.PAR", "palvoritenda"})
        files.emplace_back(std::string("c:\\palvoritenda\\") + name, "from the archive");
    testsupport::writeFile(dir / "doc" / "hostile.pvd", handArchive(files));
    db().reopenTables();
    ASSERT_TRUE(db().runStatement("DELETE FROM offre WHERE o_nuoffre > 2"));
    testsupport::writeFile(dir / "PALVORITENDA.PAR", "our settings");
    testsupport::writeFile(dir / "palvoritenda", "our program");

    prompts.clear();
    restore(folder + "doc/hostile.pvd");
    ASSERT_EQ(prompts.calls().size(), 2);
    const auto& told = prompts.calls()[1];
    EXPECT_EQ(told.kind, Kind::Information);
    EXPECT_EQ(told.caption, QString("Rechargement"));
    EXPECT_EQ(told.text, QString::fromUtf8("La sauvegarde a été rechargée. Ces fichiers de "
                                           "l'archive n'ont pas été repris, une sauvegarde ne "
                                           "contenant que des tables (.dbf, .mdx, .dbt) :\n"
                                           "palvoritenda.lck\nPALVORITENDA.PAR\npalvoritenda"));
    EXPECT_EQ(counted(), (std::array<int, 3>{2, 5, 5}));
    EXPECT_EQ(listed(), (std::array<int, 3>{2, 5, 5}));
    EXPECT_EQ(testsupport::readFile(dir / "PALVORITENDA.PAR"), "our settings");
    EXPECT_EQ(testsupport::readFile(dir / "palvoritenda"), "our program");
    // Still the file the program locked: another program is turned away.
    const auto other =
        dbase::FolderLock::tryLock(dir.path(), dbase::FolderLock::Mode::Exclusive, "another");
    EXPECT_EQ(other.status(), dbase::FolderLock::Status::Held);
    EXPECT_EQ(other.holder().program, "Palvoritenda");
}

// Killed at every step of a restore, the next start finds one set of tables
// or the other, whole.
TEST_F(Backups, ARestoreKilledAnywhereLeavesTheOldTablesOrTheNewOnes) {
    start();
    addData(2, 30, "NOUVEAU");
    const QString archive = backUp();
    quit();
    start();
    ASSERT_TRUE(db().runStatement("DELETE FROM offre WHERE o_nuoffre > 5"));
    ASSERT_TRUE(db().runStatement(R"(INSERT INTO compte (co_nucpte,co_intit) VALUES (7,"VIEUX"))"));
    quit();
    const auto oldTables = tableBytes();
    const std::array<int, 3> oldCounts{3, 5, 30}, newCounts{2, 30, 30}, oldListed{3, 5, 5};

    // The points an uninterrupted restore passes, in order.
    std::vector<std::string> points;
    auto restoreKilledAt = [&](long at) {
        long seen = 0;
        auto point = [&](std::string_view step) {
            if (at < 0)
                points.emplace_back(step);
            else if (seen++ == at)
                ::kill(::getpid(), SIGKILL);
        };
        backup::restoreStepHook = point;
        backup::BackupFile reader;
        reader.events.pendingEvents = [&] { point("block"); };
        const auto result = app::restoreDataFolder(folder, archive, reader);
        backup::restoreStepHook = nullptr;
        return result;
    };
    auto putBack = [&] {
        for (const auto& [name, bytes] : oldTables)
            testsupport::writeFile(dir / name.toStdString(), bytes);
    };
    ASSERT_EQ(restoreKilledAt(-1), app::RestoreResult::Restored);
    ASSERT_GT(points.size(), 6u);
    const long marked = std::find(points.begin(), points.end(), "marked") - points.begin();

    for (long k = 0; k < long(points.size()); ++k) {
        SCOPED_TRACE(testing::Message() << "killed at " << k << " (" << points[k] << ")");
        putBack();
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            restoreKilledAt(k);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        prompts.clear();
        start();
        EXPECT_TRUE(prompts.calls().isEmpty());
        EXPECT_EQ(counted(), k < marked ? oldCounts : newCounts);
        EXPECT_EQ(listed(), k < marked ? oldListed : newCounts);
        EXPECT_FALSE(QDir(folder + ".palvoritenda-restore").exists());
        quit();
    }
}

// "Annuler" in the progress window stops a backup (no archive, no message) and
// a restore (the tables as they were, the user told).
TEST_F(Backups, AnnulerStopsABackupOrARestore) {
    start();
    addData(3, 300, "GARDE");
    QString good;
    ASSERT_TRUE(app::writeBackup(folder, folder + "good.pvd", &good)) << good.toStdString();
    ASSERT_TRUE(db().runStatement("DELETE FROM offre WHERE o_nuoffre > 100"));
    refill();
    db().reopenTables();
    const auto before = tableBytes();

    auto* window = principal()->findChild<app::TfProgression*>();
    bool clicked = false;
    QTimer annuler;
    annuler.setInterval(0);
    QObject::connect(&annuler, &QTimer::timeout, [&] {
        if (!window->isVisible() || clicked) return;
        clicked = true;
        QTest::mouseClick(window->findChild<QPushButton*>("BAnnuler"), Qt::LeftButton);
    });
    annuler.start();

    prompts.clear();
    backUp("stopped.pvd");
    EXPECT_TRUE(clicked);
    EXPECT_EQ(prompts.calls().size(), 1) << "no message after the dialog";
    EXPECT_FALSE(QFile::exists(folder + "doc/stopped.pvd"));
    EXPECT_FALSE(window->isVisible());

    clicked = false;
    prompts.clear();
    restore(folder + "good.pvd");
    EXPECT_TRUE(clicked);
    ASSERT_EQ(prompts.calls().size(), 2);
    EXPECT_EQ(prompts.calls()[1].kind, Kind::Information);
    EXPECT_TRUE(prompts.calls()[1].text.contains(QString::fromUtf8("interrompu")));
    EXPECT_EQ(differing(tableBytes(), before), QStringList());
    EXPECT_TRUE(db().tablesOpen());
    EXPECT_EQ(listed(), (std::array<int, 3>{3, 100, 100}));
}

TEST_F(Backups, ShutdownBackupNamesKeepAnOlderArchiveOfTheSameName) {
    EXPECT_EQ(app::shutdownBackupName(QDateTime(QDate(2005, 3, 9), QTime(8, 5))),
              QString("sav20053985.pvd"));
    // 1 November and 11 January at the same hour and minute give the same name.
    EXPECT_EQ(app::shutdownBackupName(QDateTime(QDate(2024, 11, 1), QTime(10, 30))),
              app::shutdownBackupName(QDateTime(QDate(2024, 1, 11), QTime(10, 30))));

    start();
    addData(1, 2, "X");
    auto* commands = principal()->findChild<app::BackupCommands*>();
    const QDateTime now = QDateTime::currentDateTime();
    const QString sauv = folder + "sauv/";
    const QString first = sauv + app::shutdownBackupName(now);
    auto backUpAtExit = [&] {
        prompts.clear();
        prompts.answerYesNo(true);
        commands->shutdownBackup(now);
        ASSERT_EQ(prompts.calls().size(), 2);
        EXPECT_EQ(prompts.calls()[1].caption, QString("Fin de la sauvegarde"));
        EXPECT_EQ(prompts.calls()[1].text, QString::fromUtf8("La sauvegarde a été effectuée"));
    };
    backUpAtExit();
    ASSERT_TRUE(QFile::exists(first));

    // Within the same minute the later backup replaces the earlier.
    ASSERT_TRUE(db().runStatement(R"(INSERT INTO compte (co_nucpte,co_intit) VALUES (5,"E"))"));
    backUpAtExit();
    EXPECT_EQ(QDir(sauv).entryList(QDir::Files), QStringList(QFileInfo(first).fileName()));

    // Written at another moment under the same name: kept, the new one beside it.
    QFile old(first);
    ASSERT_TRUE(old.open(QFile::ReadWrite));
    ASSERT_TRUE(old.setFileTime(now.addMonths(-10), QFileDevice::FileModificationTime));
    old.close();
    const std::string older = testsupport::readFile(first.toStdString());
    backUpAtExit();
    const QString second = sauv + app::shutdownBackupName(now).chopped(4) + "_2.pvd";
    EXPECT_EQ(testsupport::readFile(first.toStdString()), older);
    EXPECT_TRUE(QFile::exists(second));
    EXPECT_EQ(app::shutdownBackupPath(sauv, now), second) << "the same minute again: replaced";
}

// Quitting asks, writes into "sauv" and says how it went; a failure is told and
// the application still ends.
TEST_F(Backups, QuittingOffersTheBackup) {
    start();
    prompts.clear();
    prompts.answerYesNo(true);
    const QDateTime before = QDateTime::currentDateTime();
    quit();
    const QDateTime after = QDateTime::currentDateTime();
    ASSERT_EQ(prompts.calls().size(), 2);
    EXPECT_EQ(prompts.calls()[0].kind, Kind::YesNo);
    EXPECT_EQ(prompts.calls()[0].caption, QString("Sauvegarde"));
    EXPECT_EQ(prompts.calls()[0].text,
              QString::fromUtf8("Désirez vous faire une sauvegarde ?\n(si vous ne voulez plus que "
                                "cette question vous soit posée allez dans l'onglet Parametre)"));
    EXPECT_EQ(prompts.calls()[1].text, QString::fromUtf8("La sauvegarde a été effectuée"));
    const QStringList written = QDir(folder + "sauv").entryList(QDir::Files);
    ASSERT_EQ(written.size(), 1);
    EXPECT_TRUE(written[0] == app::shutdownBackupName(before) ||
                written[0] == app::shutdownBackupName(after));
    backup::Listing listing;
    ASSERT_TRUE(backup::BackupFile().list((folder + "sauv/" + written[0]).toStdString(), listing));
    EXPECT_EQ(listing.files.size(), 9u);

    // "sauv" taken by a file: the backup cannot be written.
    QDir(folder + "sauv").removeRecursively();
    testsupport::writeFile(dir / "sauv", "not a folder");
    start();
    prompts.clear();
    prompts.answerYesNo(true);
    quit();
    ASSERT_EQ(prompts.calls().size(), 2);
    EXPECT_EQ(prompts.calls()[1].caption, QString("Fin de la sauvegarde"));
    EXPECT_EQ(prompts.calls()[1].text,
              QString::fromUtf8("Il y a eu un probleme, la sauvegarde n'a pas été effectuée"));

    // Not to be asked: quitting asks nothing.
    app::Settings settings;
    settings.takeDefaults();
    settings.askBackupOnExit = false;
    ASSERT_TRUE(app::writeSettingsFile(app::settingsPath(folder), settings));
    start();
    prompts.clear();
    quit();
    EXPECT_TRUE(prompts.calls().isEmpty());
}

} // namespace
