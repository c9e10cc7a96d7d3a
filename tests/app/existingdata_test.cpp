// A first start bringing old data in: the tables of a folder another program
// wrote, or a backup archive, copied into the data folder, checked and
// counted, the source left exactly as it was.

#include "accounts/accountspage.h"
#include "app/backups.h"
#include "app/existingdata.h"
#include "dbase/folderlock.h"
#include "store/schema.h"
#include "support/appfixture.h"
#include "support/result.h"

#include <QDir>
#include <QTableView>

#include <map>

namespace {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;
using Kind = ui::ScriptedPrompts::Kind;

// Turns a filesystem path into the QString the app's functions take.
QString qpath(const fs::path& p) {
    return QString::fromStdString(p.string());
}

// Every file under a folder with its bytes and time: what "left as it was" means.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    // Keys are paths relative to the folder; a file's value is its bytes, "@" and its write-time
    // tick count, and a folder's is "folder". A changed byte, a touched time, or an added or
    // removed entry therefore makes two snapshots differ. The error_code form of the iterator does
    // not throw when the folder cannot be opened; the map then stays empty.
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec)) {
        const std::string name = fs::relative(e.path(), folder).string();
        files[name] =
            e.is_regular_file()
                ? readFile(e.path()) + "@" +
                      std::to_string(fs::last_write_time(e.path()).time_since_epoch().count())
                : "folder";
    }
    return files;
}

// One record of a table written by Perl's XBase: field names and values,
// the values as bytes in the table's code page.
using PerlRecord = std::vector<std::pair<std::string, std::string>>;

// Every byte is written as a \xNN escape inside double quotes, so quotes, '$' and non-ASCII bytes
// reach Perl unchanged, whatever the script file's encoding. For example, the byte 0xC9 becomes
// "\xc9".
std::string perlString(const std::string& bytes) {
    std::string out = "\"";
    for (unsigned char c : bytes) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", c);
        out += hex;
    }
    return out + "\"";
}

// A table with the application's fields written by Perl's XBase (a dBASE III
// table, its memo file beside it), marked `codePage`, then named `dbf`: in
// capitals, as an older system left it (XBase itself appends ".dbf" to them).
void writeWithPerl(const fs::path& dbf, const store::TableSchema& s, int codePage,
                   const std::vector<PerlRecord>& records) {
    // XBase writes to a lowercase t.dbf in a scratch folder, and the result is copied to the
    // wanted name afterwards, so the final name can be in capitals.
    TempDir scriptDir;
    const fs::path written = scriptDir / "t.dbf";
    std::string names, types, widths, decimals;
    // These build four parallel Perl lists from the schema, in field order. Perl accepts the
    // trailing comma each one ends with.
    for (const auto& f : s.fields) {
        names += "'" + f.name + "',";
        types += std::string("'") + f.type + "',";
        widths += std::to_string(f.width) + ",";
        decimals += std::to_string(f.decimals) + ",";
    }
    // The "or die" makes perl exit non-zero on failure, which the status assertion below catches
    // together with the script.
    std::string script = "use XBase; my $t = XBase->create(name => " +
                         perlString(written.string()) + ", field_names => [" + names +
                         "], field_types => [" + types + "], field_lengths => [" + widths +
                         "], field_decimals => [" + decimals + "], codepage => " +
                         std::to_string(codePage) + ") or die XBase->errstr;\n";
    for (size_t i = 0; i < records.size(); ++i) {
        // The loop index is used as the zero-based record number, so records land in the vector's
        // order.
        script += "$t->set_record_hash(" + std::to_string(i);
        for (const auto& [field, value] : records[i])
            script += ", " + field + " => " + perlString(value);
        script += ") or die $t->errstr;\n";
    }
    script += "$t->close;\n";
    writeFile(scriptDir / "write.pl", script);
    int status = -1;
    const std::string out = testsupport::run(
        "perl " + testsupport::shellQuote((scriptDir / "write.pl").string()) + " 2>&1", &status);
    ASSERT_EQ(status, 0) << out << script;
    // The memo's extension follows the table's case, so COMPTE.DBF gets COMPTE.DBT.
    const bool capitals = dbf.extension() == ".DBF";
    fs::copy_file(written, dbf);
    // XBase leaves a .dbt only when the table has memo fields, so only then is there a memo to
    // copy.
    if (fs::exists(scriptDir / "t.dbt"))
        fs::copy_file(scriptDir / "t.dbt",
                      fs::path(dbf).replace_extension(capitals ? ".DBT" : ".dbt"));
}

// An older machine's folder: COMPTE marked Windows-1252 (0x03), OFFRE
// unmarked with memos, OFFCPT marked 850 (0x02); no value lists.
void writeOldFolder(const fs::path& folder) {
    writeWithPerl(folder / "COMPTE.DBF", *store::schemaFor("compte"), 0x03,
                  {{{"CO_NUCPTE", "1"}, {"CO_INTIT", "MAISON \x80 \x89 \x99"}},
                   {{"CO_NUCPTE", "2"}, {"CO_INTIT", "\xC9LODIE"}}});
    writeWithPerl(folder / "OFFRE.DBF", *store::schemaFor("offre"), 0,
                  {{{"O_NUOFFRE", "7"},
                    {"O_MARQUE", "CAF\xC9"},
                    {"O_DATEDEB", "20240105"},
                    {"O_CONDITI", "Ticket de caisse \x96 code-barres"}}});
    // The third purchase sets no comment, so it must come back empty, like the first.
    writeWithPerl(
        folder / "OFFCPT.DBF", *store::schemaFor("offcpt"), 0x02,
        {{{"OC_NU", "1"}, {"OC_NUOFFRE", "7"}, {"OC_NUCPT", "1"}, {"OC_MTP", "250"}},
         {{"OC_NU", "2"}, {"OC_NUOFFRE", "7"}, {"OC_NUCPT", "2"}, {"OC_COMMENT", "R\x82gl\x82"}},
         {{"OC_NU", "3"}, {"OC_NUOFFRE", "7"}, {"OC_NUCPT", "2"}}});
}

// A data folder at its first start: the empty tables the start-up pass made.
class BringIn : public ::testing::Test {
protected:
    // dataFolder ends in '/', the form the app's functions are given here.
    TempDir data, source;
    QString dataFolder = qpath(data.path()) + '/';

    // Opening the database and reopening its tables leaves the empty table files of a first start.
    // The crash test below copies data/offre.dbf and relies on that.
    void SetUp() override {
        store::Database db(dataFolder);
        db.reopenTables();
    }
    // A fresh Database is opened on each call, so what is read is what is on disk. Each row
    // becomes one string with the asked fields joined by '|'.
    QStringList rows(const QString& statement, const QStringList& fields) {
        store::Database db(dataFolder);
        db.reopenTables();
        QStringList out;
        auto rs = db.select(statement);
        for (size_t r = 0; r < rs->rowCount(); ++r) {
            QStringList cells;
            for (const QString& f : fields)
                cells << store::toQString(rs->value(r, rs->columnIndex(f.toStdString())));
            out << cells.join('|');
        }
        return out;
    }
    // Beyond the check tool passing, a finished bringing-in must have removed its staging folder.
    void expectSoundTables() {
        int status = -1;
        const std::string out = testsupport::run(
            testsupport::shellQuote(testsupport::binary("palvoritenda-db")) + " check " +
                testsupport::shellQuote(data.path().string()) + " 2>&1",
            &status);
        EXPECT_EQ(status, 0) << out;
        EXPECT_FALSE(fs::exists(data / app::BringInFolderName));
    }
};

TEST_F(BringIn, TablesWrittenByAnotherProgramInCapitals) {
    writeOldFolder(source.path());
    const auto before = snapshot(source.path());
    app::BroughtIn counts;
    QString why;
    ASSERT_EQ(app::bringInTables(qpath(source.path()), dataFolder, counts, &why),
              app::BringInResult::Done)
        << why.toStdString();
    EXPECT_EQ(counts.accounts, 2);
    EXPECT_EQ(counts.offers, 1);
    EXPECT_EQ(counts.purchases, 3);
    // The snapshot includes write times, so even rewriting a source file with the same bytes would
    // fail this.
    EXPECT_EQ(snapshot(source.path()), before) << "the chosen folder was written";

    // Each table read in its own code page, the memo with it.
    EXPECT_EQ(rows("select * from compte order by co_nucpte", {"co_intit"}),
              QStringList({QString::fromUtf8("MAISON € ‰ ™"), QString::fromUtf8("ÉLODIE")}));
    EXPECT_EQ(rows("select * from offre", {"o_marque", "o_conditi", "o_datedeb"}),
              QStringList({QString::fromUtf8("CAFÉ|Ticket de caisse – code-barres|20240105")}));
    EXPECT_EQ(rows("select * from offcpt order by oc_nu", {"oc_comment"}),
              QStringList({"", QString::fromUtf8("Réglé"), ""}));
    // The .cpg files keep each table's code page: OFFCPT was marked 0x02 and COMPTE 0x03.
    EXPECT_EQ(readFile(data / "offcpt.cpg"), "850");
    EXPECT_EQ(readFile(data / "compte.cpg"), "1252");
    // The folder had no value lists: they start empty.
    EXPECT_TRUE(rows("select * from bdvaleur", {"b_libelle"}).isEmpty());
    expectSoundTables();
}

TEST_F(BringIn, ABackupArchive) {
    TempDir old;
    {
        store::Database db(qpath(old.path()));
        db.reopenTables();
        for (const char* st : {"insert into compte (co_nucpte, co_intit) values (1, \"ÉTÉ\")",
                               "insert into offre (o_nuoffre, o_marque) values (4, \"ŒUF\")",
                               "insert into offre (o_nuoffre, o_marque) values (5, \"PAIN\")",
                               "insert into offcpt (oc_nu, oc_nuoffre, oc_nucpt) values (1, 4, 1)"})
            ASSERT_TRUE(testsupport::ok(db.runStatement(QString::fromUtf8(st))));
    }
    QString why;
    // The archive is made from a folder filled through the app's own statements, the way a backup
    // of this program would be.
    ASSERT_TRUE(app::writeBackup(qpath(old.path()), qpath(source / "old.pvd"), &why))
        << why.toStdString();
    // The snapshot is taken after the archive is written, so only the bringing-in is held to
    // leaving the source alone.
    const auto before = snapshot(source.path());
    backup::BackupFile reader;
    app::BroughtIn counts;
    ASSERT_EQ(app::bringInBackup(qpath(source / "old.pvd"), dataFolder, reader, counts, &why),
              app::BringInResult::Done)
        << why.toStdString();
    EXPECT_EQ(counts.accounts, 1);
    EXPECT_EQ(counts.offers, 2);
    EXPECT_EQ(counts.purchases, 1);
    EXPECT_EQ(snapshot(source.path()), before);
    EXPECT_EQ(rows("select * from offre order by o_nuoffre", {"o_marque"}),
              QStringList({QString::fromUtf8("ŒUF"), "PAIN"}));
    expectSoundTables();
}

// Each case gets its own source folder, but all of them share the fixture's data folder. Both
// folders are compared with their snapshots, so a failed attempt must not even leave staging
// behind.
TEST_F(BringIn, ARefusalLeavesBothFoldersAsTheyWere) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> prepare;
        bool archive;
        const char* reason;
        bool held = false; // another program holds the folder's lock
    };
    const auto withTables = [](const fs::path& dir) { writeOldFolder(dir); };
    const Case cases[] = {
        {"a folder without tables", [](const fs::path& dir) { writeFile(dir / "notes.txt", "x"); },
         false, "ne contient aucune table"},
        {"a table that is not ours",
         [](const fs::path& dir) {
             // A readable dBASE table named compte, but with only a NOM field instead of the app's
             // fields.
             writeWithPerl(dir / "compte.dbf",
                           store::TableSchema{"compte", {}, {{"NOM", 'C', 20, 0}}, {}, {}}, 0,
                           {{{"NOM", "X"}}});
         },
         false, "ne se lit pas comme une table"},
        {"a file that is no table",
         [](const fs::path& dir) { writeFile(dir / "offre.dbf", "not a table at all, no"); }, false,
         "ne se lit pas comme une table"},
        {"a folder another program has open", withTables, false, "ouvert par un autre programme",
         true},
        {"a pack stopped half-way",
         [&](const fs::path& dir) {
             writeOldFolder(dir);
             // The tables themselves are whole; only an empty offre.pack beside them is expected
             // to make the refusal speak of an interrupted pack.
             writeFile(dir / "offre.pack", "");
         },
         false, "interrompue"},
        {"a damaged archive",
         [](const fs::path& dir) { writeFile(dir / "old.pvd", std::string(300, 'x')); }, true,
         "La sauvegarde n'a pas pu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir from;
        c.prepare(from.path());
        // The lock is held in an optional so that it stays taken until the end of the iteration,
        // after the attempt.
        std::optional<dbase::FolderLock> holder;
        if (c.held)
            holder.emplace(dbase::FolderLock::tryLock(
                from.path(), dbase::FolderLock::Mode::Exclusive, "Palvoritenda"));
        const auto sourceBefore = snapshot(from.path());
        const auto dataBefore = snapshot(data.path());
        app::BroughtIn counts;
        QString why;
        backup::BackupFile reader;
        // The archive flag picks the entry point; a BackupFile reader is made fresh for each case.
        const auto result =
            c.archive
                ? app::bringInBackup(qpath(from / "old.pvd"), dataFolder, reader, counts, &why)
                : app::bringInTables(qpath(from.path()), dataFolder, counts, &why);
        EXPECT_EQ(result, app::BringInResult::Failed);
        EXPECT_TRUE(why.contains(QString::fromUtf8(c.reason))) << why.toStdString();
        EXPECT_EQ(snapshot(data.path()), dataBefore);
        EXPECT_EQ(snapshot(from.path()), sourceBefore);
    }
}

// Killed while the checked tables were being moved in: the next start ends
// the move; killed before they were all checked: it forgets them.
TEST_F(BringIn, ACrashIsFinishedOnceCheckedAndForgottenBefore) {
    // Both passes use the same data folder; the last line of the loop puts compte.cpg back, so the
    // second pass starts like the first.
    for (const bool checked : {false, true}) {
        SCOPED_TRACE(checked ? "checked" : "not checked");
        const fs::path staging = data / app::BringInFolderName;
        fs::create_directories(staging);
        // Staging holds a copy of a data table, a compte.cpg saying 437, and, only in the checked
        // pass, the "pret" marker.
        fs::copy_file(data / "offre.dbf", staging / "offre.dbf");
        writeFile(staging / "compte.cpg", "437");
        if (checked) writeFile(staging / "pret", "");
        const auto before = snapshot(data.path());
        app::recoverBringingIn(dataFolder);
        EXPECT_FALSE(fs::exists(staging));
        // Checked, the staged compte.cpg is moved in and reads 437; not checked, staging is
        // dropped and the data folder's own 1252 stays.
        EXPECT_EQ(readFile(data / "compte.cpg"), checked ? "437" : "1252");
        if (!checked) {
            auto after = snapshot(data.path());
            for (const auto& [name, bytes] : before) {
                // rfind(prefix, 0) == 0 tests whether the name starts with the staging folder's
                // name. Those entries are skipped because recovery removes them.
                if (name.rfind(app::BringInFolderName, 0) != 0) {
                    EXPECT_EQ(after[name], bytes) << name;
                }
            }
        }
        writeFile(data / "compte.cpg", "1252");
    }
}

// The offer at a first start, through the window's boxes.
class FirstStart : public testsupport::AppFixture {
protected:
    TempDir source;
    // The forms are built with the second StartOptions value set to true. The helper returns only
    // once the window is exposed and startUpPending() is false, so every scripted prompt has been
    // used by then.
    app::TFprincip* startFirstTime() {
        forms = std::make_unique<app::AppForms>(folder, prompts, desktop, printer,
                                                app::StartOptions{{}, true});
        app::TFprincip* w = forms->principal();
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        EXPECT_TRUE(QTest::qWaitFor([w] { return !w->startUpPending(); }));
        return w;
    }
};

TEST_F(FirstStart, BringsInAFolderAndShowsWhatCame) {
    writeOldFolder(source.path());
    // Choice 1 is the second button, "Reprendre un dossier de tables", followed by the folder to
    // take.
    prompts.answerChoice(1);
    prompts.answerFolder(qpath(source.path()));
    startFirstTime();
    ASSERT_EQ(prompts.calls().size(), 3);
    EXPECT_EQ(prompts.calls()[0].kind, Kind::Choice);
    EXPECT_EQ(prompts.calls()[0].caption, QString::fromUtf8("Premier démarrage"));
    EXPECT_EQ(prompts.calls()[0].buttons,
              QStringList({QString::fromUtf8("Commencer sans données"),
                           "Reprendre un dossier de tables", "Reprendre une sauvegarde"}));
    EXPECT_EQ(prompts.calls()[1].kind, Kind::OpenFolder);
    EXPECT_EQ(prompts.calls()[2].kind, Kind::Information);
    EXPECT_EQ(prompts.calls()[2].text,
              QString::fromUtf8("Les données ont été reprises : 2 comptes, 1 offre, 3 achats."));
    // The lists show them at once.
    auto* accounts = principal()->accountsPage()->findChild<QTableView*>("DBGrid1");
    ASSERT_NE(accounts, nullptr);
    EXPECT_EQ(accounts->model()->rowCount(), 2);
    EXPECT_EQ(tableRows("select * from offcpt", {"oc_nu"}), QStringList({"1", "2", "3"}));
}

TEST_F(FirstStart, AFailureIsToldAndTheQuestionComesBack) {
    writeFile(source / "old.pvd", "no archive");
    // Choice 2 picks the backup; the file given is no archive, so an error follows. The question
    // then comes back, and choice 0 starts without data.
    prompts.answerChoice(2);
    prompts.answerFile(qpath(source / "old.pvd"));
    prompts.answerChoice(0);
    startFirstTime();
    ASSERT_EQ(prompts.calls().size(), 4);
    EXPECT_EQ(prompts.calls()[1].kind, Kind::OpenFile);
    EXPECT_TRUE(prompts.calls()[1].request.filter.contains("*.pvd"));
    EXPECT_EQ(prompts.calls()[2].kind, Kind::Error);
    EXPECT_TRUE(prompts.calls()[2].text.endsWith(
        QString::fromUtf8("Le dossier des données n'a pas été modifié.")))
        << prompts.calls()[2].text.toStdString();
    EXPECT_EQ(prompts.calls()[3].kind, Kind::Choice);
    EXPECT_EQ(prompts.unscripted(), 0);
    // Starting without data after the failure leaves the accounts table empty.
    EXPECT_TRUE(tableRows("select * from compte", {"co_nucpte"}).isEmpty());
}

} // namespace
