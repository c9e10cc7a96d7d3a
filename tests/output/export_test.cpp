// The offers export: the offers page's criteria as typed and its sort, the
// file compared byte for byte with one written by hand and read back as a
// spreadsheet would, and the files it must not leave behind.

#include "dbase/codepage.h"
#include "offers/offerspage.h"
#include "output/export.h"
#include "output/offercommands.h"
#include "store/literals.h"
#include "support/result.h"
#include "support/smalldisk.h"
#include "support/windowfixture.h"

#include <QAction>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTableView>
#include <QTimer>

namespace fs = std::filesystem;

namespace {

using Kind = ui::ScriptedPrompts::Kind;

// Each test starts from five offers inserted straight into the table. Their brands, products and
// shelves hold semicolons, accented letters, € and CR-only breaks. The offers page is shown with
// its export command attached.
class ExportTest : public testsupport::WindowFixture {
protected:
    std::unique_ptr<offers::OffersPage> page;
    // Hands the page to the window fixture as the widget it searches and drives.
    QWidget* root() override { return page.get(); }

    void SetUp() override {
        // number, type, brand, product, end date, proof, purchases, barcodes, shelf
        const char* rows[][9] = {
            {"1", "ODR", "ACME", "Gel 200 ml", "05/03/2004", "O", "3",
             "3012345678901\r\n3012345678902", "Hygiène"},
            {"2", "SOR", "A;B", "Pâtes;fraîches", "01/01/1990", "N", "0", "3012345678903\r\n",
             "Épicerie;sèche"},
            {"3", "PR", "CRÈME D'ÉTÉ", "Bon 2€", "31/12/2026", "", "12", "", ""},
            // A lone CR, as the import stores line breaks.
            {"4", "BSR", "ZOO", "Croquettes", "01/10/2025", "O", "1", "111\r222", "Animaux"},
            {"5", "ODR", "ACME", "Savon", "15/06/2025", "N", "0", "3000000000001", "Hygiène"},
        };
        for (auto& r : rows) {
            // Text fields are quoted through textLiteral, and the date is written as #dd/mm/yyyy#.
            // The number, and the count in r[6], go in unquoted.
            QStringList values = {r[0]};
            for (int i : {1, 2, 3})
                values << store::textLiteral(QString::fromUtf8(r[i]));
            values << QString("#%1#").arg(r[4]) << store::textLiteral(r[5]) << r[6];
            for (int i : {7, 8})
                values << store::textLiteral(QString::fromUtf8(r[i]));
            ASSERT_TRUE(testsupport::ok(
                db().runStatement("INSERT INTO offre (o_nuoffre,o_type,o_marque,o_produit,"
                                  "o_datefin,o_preuve,o_nbachat,o_cbcomp,o_rayon) VALUES (" +
                                  values.join(',') + ")")));
        }
        // The page is sized and shown before startUp, so the header sections have real positions
        // for clickTitle.
        page = std::make_unique<offers::OffersPage>(services());
        // The command object is attached to the page, which is what makes the sexportoffres action
        // available to click.
        new output::OfferCommands(services(), page.get(), nullptr);
        page->resize(777, 500);
        page->show();
        page->startUp();
    }

    QString target(const char* name) { return folder + name; }
    // "Exportation" clicked, the save dialog answered with `path`.
    void exportTo(const QString& path) {
        prompts.clear();
        prompts.answerFile(path);
        click("sexportoffres");
    }
    void clickTitle(int column) {
        // The click lands 5 pixels inside the section's visible position. This works even if the
        // header is scrolled; two clicks sort descending.
        auto* header = page->grid()->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, 5));
    }
    static std::string read(const QString& path) {
        return testsupport::readFile(path.toStdString());
    }
    // The export written by hand for the five offers sorted by brand, descending.
    static std::string expected() {
        return testsupport::readFile(testsupport::fixture("output/offres-marque-desc.txt"));
    }
    // The lines of an export, decoded, without their CR LF.
    static QStringList linesOf(const std::string& bytes) {
        // The file is Windows-1252, so it is decoded before splitting. Because every line ends in
        // CR LF, the split leaves an empty last piece, which is checked and then dropped.
        QString text = QString::fromStdString(dbase::toUtf8(bytes, dbase::CodePage::Windows1252));
        QStringList lines = text.split("\r\n");
        EXPECT_EQ(lines.takeLast(), QString()) << "the last line ends with CR LF";
        return lines;
    }
    void expectCompleted() {
        // The save dialog first, then a single information message on success.
        ASSERT_EQ(prompts.calls().size(), 2);
        EXPECT_EQ(prompts.calls()[1].kind, Kind::Information);
        EXPECT_EQ(prompts.calls()[1].caption, QString::fromUtf8("Operation terminée"));
        EXPECT_EQ(prompts.calls()[1].text, QString::fromUtf8("L'exportation est terminée"));
    }
};

TEST_F(ExportTest, TheOffersInTheListsSortGiveTheExpectedFile) {
    clickTitle(1);
    clickTitle(1); // brand, descending
    exportTo(target("offres.txt"));
    ASSERT_EQ(prompts.calls().size(), 2);
    const ui::FileDialogRequest& dialog = prompts.calls()[0].request;
    EXPECT_EQ(prompts.calls()[0].kind, Kind::SaveFile);
    EXPECT_EQ(dialog.title, QString("indiquez le nom du fichier d'export"));
    EXPECT_EQ(dialog.defaultExtension, QString("txt"));
    EXPECT_EQ(dialog.filter, QString("pvdoffre (*.txt)"));
    // confirmOverwrite is false because the export replaces an existing file itself, without
    // asking.
    EXPECT_FALSE(dialog.confirmOverwrite);
    expectCompleted();
    EXPECT_EQ(read(target("offres.txt")), expected());
}

TEST_F(ExportTest, ASpreadsheetReadsTheSameFields) {
    // A spreadsheet-style reader, run as a Python script, parses the hand-written file. The
    // script's exit status and its JSON output are returned together.
    const std::string file = testsupport::fixture("output/offres-marque-desc.txt").string();
    int status = -1;
    const std::string out = testsupport::run(
        "/usr/bin/python3 " +
            testsupport::shellQuote(std::string(OUTPUT_TEST_SCRIPTS) + "/read_export.py") + " " +
            testsupport::shellQuote(file),
        &status);
    ASSERT_EQ(status, 0) << out;
    const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
    EXPECT_FALSE(json["bom"].toBool());
    const QJsonArray rows = json["rows"].toArray();
    const QStringList lines = linesOf(expected());
    ASSERT_EQ(rows.size(), lines.size());
    for (int i = 0; i < rows.size(); ++i) {
        QStringList fields;
        for (const QJsonValue& v : rows[i].toArray())
            fields << v.toString();
        EXPECT_EQ(fields.size(), 9) << "eight fields and the empty one after the last ';'";
        // Joining the fields again gives back the exact line, so no field was quoted or split by
        // the reader.
        EXPECT_EQ(fields.join(';'), lines[i]);
    }
    // Row 0 is the header. In descending brand order, row 2 is the CRÈME D'ÉTÉ offer, and its €
    // comes back because Windows-1252 has that character.
    EXPECT_EQ(rows[2].toArray()[2].toString(), QString::fromUtf8("Bon 2€"));
    EXPECT_EQ(rows[5].toArray()[3].toString(), QString()) << "no end date";
}

// spreadsheetText adds an apostrophe only before a leading =, +, -, @, tab or CR. Text that
// already starts with an apostrophe, or that has = inside it, is left as it is.
// spreadsheetBarcodes also guards a value made only of digits and a space, which would otherwise
// lose its leading zeros. "EAN 0012" needs no guard.
TEST(SpreadsheetGuard, OnlyWhatWouldStartAFormulaOrANumberGetsTheApostrophe) {
    struct Case {
        const char* text;
        const char* asText;     // spreadsheetText
        const char* asBarcodes; // spreadsheetBarcodes
    } cases[] = {
        {"=1+2", "'=1+2", "'=1+2"},
        {"+33", "'+33", "'+33"},
        {"-5", "'-5", "'-5"},
        {"@SUM(A1)", "'@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx", "'\tx"},
        {"\rx", "'\rx", "'\rx"},
        {"A=B", "A=B", "A=B"},
        {"'quoted", "'quoted", "'quoted"},
        {"0012345678905 ", "0012345678905 ", "'0012345678905 "},
        {"EAN 0012", "EAN 0012", "EAN 0012"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(output::spreadsheetText(c.text), QString(c.asText));
        EXPECT_EQ(output::spreadsheetBarcodes(c.text), QString(c.asBarcodes));
    }
}

// Texts that a spreadsheet would run as formulas, and barcodes it would read
// as numbers, opened in LibreOffice Calc: every one stays text, as exported.
TEST_F(ExportTest, ASpreadsheetKeepsFormulasAsTextAndBarcodesWithTheirZeros) {
    // number, type, brand, product, barcodes, shelf
    const char* rows[][6] = {
        {"6", "ODR", "=1+2", "=HYPERLINK(\"http://exemple.fr\",\"clic\")", "0012345678905",
         "+33 RAYON"},
        {"7", "SOR", "@SUM(A1)", "-5% ticket", "0012345678905\r\n0012345678906", "\tTAB"},
        {"8", "=A1", "OK", "A=B-C", "", "@"},
    };
    for (auto& r : rows) {
        QStringList values = {r[0]};
        for (int i : {1, 2, 3, 4, 5})
            values << store::textLiteral(QString::fromUtf8(r[i]));
        // The date and the count are appended to the values as literals; the proof column stays
        // unset, which the export shows as NON.
        ASSERT_TRUE(testsupport::ok(
            db().runStatement("INSERT INTO offre (o_nuoffre,o_type,o_marque,o_produit,"
                              "o_cbcomp,o_rayon,o_datefin,o_nbachat) VALUES (" +
                              values.join(',') + ",#05/03/2004#,3)")));
    }
    // Loads the list again, so the export includes the rows just inserted.
    page->startUp();
    exportTo(target("tableur.txt"));
    expectCompleted();
    const QStringList lines = linesOf(read(target("tableur.txt")));
    const QStringList expectedLines = {
        "ODR;'=1+2;'=HYPERLINK(\"http://exemple.fr\",\"clic\");5/3/2004;NON;3;'0012345678905 ;"
        "'+33 RAYON;",
        "SOR;'@SUM(A1);'-5% ticket;5/3/2004;NON;3;'0012345678905  0012345678906 ;'\tTAB;",
        "'=A1;OK;A=B-C;5/3/2004;NON;3;;'@;",
    };
    for (const QString& line : expectedLines)
        EXPECT_TRUE(lines.contains(line)) << line.toStdString();

    const fs::path work = dir.path() / "calc";
    fs::create_directory(work);
    int status = -1;
    const std::string out = testsupport::run(
        "/usr/bin/python3 " +
            testsupport::shellQuote(std::string(OUTPUT_TEST_SCRIPTS) + "/read_ods.py") + " " +
            testsupport::shellQuote(target("tableur.txt").toStdString()) + " " +
            testsupport::shellQuote(work.string()),
        &status);
    // Exit status 77 is the script's signal that LibreOffice is not available, so the test is
    // skipped rather than failed.
    if (status == 77)
        GTEST_SKIP() << "LibreOffice (soffice) is not installed: "
                        "apt-get install libreoffice-calc-nogui";
    ASSERT_EQ(status, 0) << out;
    const QJsonArray sheet = QJsonDocument::fromJson(QByteArray::fromStdString(out)).array();
    ASSERT_EQ(sheet.size(), lines.size());
    // Each line against its row of cells: the type and text of each.
    auto cells = [&](int row) {
        QStringList out;
        for (const QJsonValue& c : sheet[row].toArray()) {
            const QJsonArray cell = c.toArray();
            EXPECT_EQ(cell[3].toString(), QString()) << "a formula in row " << row;
            out << cell[0].toString() + ":" +
                       (cell[0].toString() == "date" ? cell[2].toString() : cell[1].toString());
        }
        return out;
    };
    // Row 0 is the header, so comparison starts at row 1. Fields 0, 1, 2, 6 and 7 are the text
    // columns. Field 3, for example 5/3/2004, read as d/M/yyyy, must come back as the date
    // 2004-03-05.
    for (int row = 1; row < sheet.size(); ++row) {
        const QStringList fields = lines[row].split(';');
        const QStringList got = cells(row);
        SCOPED_TRACE(lines[row].toStdString());
        for (int i : {0, 1, 2, 6, 7})
            if (!fields[i].isEmpty()) EXPECT_EQ(got.value(i), "string:" + fields[i]);
        EXPECT_EQ(got.value(5), "float:" + fields[5]) << "counts stay numbers";
        if (!fields[3].isEmpty())
            EXPECT_EQ(got.value(3),
                      "date:" + QDate::fromString(fields[3], "d/M/yyyy").toString(Qt::ISODate))
                << "dates stay dates";
    }
}

TEST_F(ExportTest, CriteriaTypedButNotAppliedRestrictTheExport) {
    clickTitle(1);
    clickTitle(1);
    // The brand filter is typed but not applied: the list still shows all five rows, yet the
    // export already uses the typed value.
    retype("ecroffmarq", "AC"); // not applied: no Enter, no "Afficher"
    ASSERT_EQ(page->list().rows().rowCount(), 5u);
    exportTo(target("acme.txt"));
    expectCompleted();
    const QStringList all = linesOf(expected());
    EXPECT_EQ(linesOf(read(target("acme.txt"))), QStringList({all[0], all[3], all[4]}));

    retype("ecroffmarq", "RIEN");
    exportTo(target("rien.txt"));
    expectCompleted();
    // A filter that matches nothing still writes the header line and reports success.
    EXPECT_EQ(linesOf(read(target("rien.txt"))), QStringList({all[0]})) << "the header alone";
}

TEST_F(ExportTest, OlderTablesWithoutTheLastColumnsGiveEmptyFields) {
    // A query without the count, barcode and shelf columns is written as if those fields were
    // present, with 0 for the count and empty barcode and shelf fields.
    const auto result = output::writeOfferExport(
        db(),
        "select o_type, o_marque, o_produit, o_datefin, o_preuve from offre where o_nuoffre=1",
        target("ancien.txt"));
    ASSERT_TRUE(result.ok) << result.message.toStdString();
    EXPECT_EQ(linesOf(read(target("ancien.txt"))).value(1),
              QString("ODR;ACME;Gel 200 ml;5/3/2004;OUI;0;;;"));
}

// A long export keeps the window painted, but its events are not handled for
// every row (that doubled the export's time), and the rows are read with only
// the columns the file holds, in the list's order.
TEST_F(ExportTest, ALongExportHandlesEventsNowAndThen) {
    const int added = 1200;
    QStringList values;
    // Brands cycle through MARQUE 0 to MARQUE 6, so the ascending brand sort puts a MARQUE 0 row
    // first and a MARQUE 6 row last.
    for (int n = 10; n < 10 + added; ++n)
        values << QString("(%1,'ODR','MARQUE %2','Produit',#01/01/2030#,'O',0,'','')")
                      .arg(n)
                      .arg(n % 7);
    ASSERT_TRUE(
        testsupport::ok(db().runStatement("INSERT INTO offre (o_nuoffre,o_type,o_marque,o_produit,"
                                          "o_datefin,o_preuve,o_nbachat,o_cbcomp,o_rayon) VALUES " +
                                          values.join(','))));

    const QString statement =
        output::offerExportStatement(db(), "o_nuoffre >= 10", offers::OfferSort::Brand, false);
    EXPECT_TRUE(statement.startsWith("select o_type, o_marque, o_produit, o_datefin, o_preuve, "
                                     "o_nbachat, o_cbcomp, o_rayon from offre"))
        << statement.toStdString();
    // A zero-interval timer fires once for each pass of the event loop, so ticks counts how often
    // the export let events through.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(0);
    const auto result = output::writeOfferExport(db(), statement, target("long.txt"));
    timer.stop();
    ASSERT_TRUE(result.ok) << result.message.toStdString();
    EXPECT_EQ(result.rows, added);
    // For 1200 rows, between 4 and 149 passes, meaning once every 8 to 256 rows.
    EXPECT_GE(ticks, added / 256);
    EXPECT_LT(ticks, added / 8);
    const QStringList lines = linesOf(read(target("long.txt")));
    // One header line plus one line for each inserted row.
    ASSERT_EQ(lines.size(), added + 1);
    EXPECT_EQ(lines[1], QString("ODR;MARQUE 0;Produit;1/1/2030;OUI;0;;;"));
    EXPECT_EQ(lines[added], QString("ODR;MARQUE 6;Produit;1/1/2030;OUI;0;;;"));
}

TEST_F(ExportTest, NothingIsLeftHalfWrittenUnderTheChosenName) {
    // Cancelled: no file, no message.
    exportTo(QString());
    // Cancelling the save dialog produces no message.
    EXPECT_EQ(prompts.calls().size(), 1);

    // A folder that does not exist: said in French, nothing created.
    exportTo(target("absent/offres.txt"));
    // The dialog and then a French error; the missing folder is not created.
    ASSERT_EQ(prompts.calls().size(), 2);
    EXPECT_EQ(prompts.calls()[1].kind, Kind::Error);
    EXPECT_TRUE(prompts.calls()[1].text.startsWith(QString::fromUtf8("Le fichier ")));
    EXPECT_TRUE(prompts.calls()[1].text.contains(QString::fromUtf8("n'a pas pu être créé")));
    EXPECT_FALSE(fs::exists(dir.path() / "absent"));

    // The statement fails midway (the tables are gone): the file there stays whole.
    testsupport::writeFile(dir.path() / "offres.txt", "ancien contenu\r\n");
    // With the tables closed, the statement fails after the target name has been chosen. The
    // earlier file must stay unchanged, and no temporary file named "offres.txt.something" may
    // remain.
    db().closeTables();
    exportTo(target("offres.txt"));
    ASSERT_EQ(prompts.calls().size(), 2);
    EXPECT_EQ(prompts.calls()[1].kind, Kind::Error);
    EXPECT_EQ(read(target("offres.txt")), "ancien contenu\r\n");
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find("offres.txt."), std::string::npos)
            << "no temporary file left: " << e.path();

    // An existing file is replaced by a complete one, without a question.
    db().reopenTables();
    exportTo(target("offres.txt"));
    expectCompleted();
    // The header and the five offers.
    EXPECT_EQ(linesOf(read(target("offres.txt"))).size(), 6);
}

// On a full disk the message says so, with the system's reason (the file's
// own text would be "Unknown error"), and the file there stays as it was
// (not replaced by an empty one, as a commit without a flush would).
TEST_F(ExportTest, AFullDiskIsSaidAsSuch) {
    // A 64 KiB disk, filled after the old file is written, so the new export cannot be written
    // there.
    testsupport::SmallDisk disk(64 * 1024);
    REQUIRE_MOUNTED(disk);
    const QString path = QString::fromStdString((disk / "offres.txt").string());
    testsupport::writeFile(disk / "offres.txt", "ancien contenu\r\n");
    disk.fill();
    exportTo(path);
    ASSERT_EQ(prompts.calls().size(), 2);
    EXPECT_EQ(prompts.calls()[1].kind, Kind::Error);
    // The message gives the native path and the system's text for ENOSPC, rather than the file
    // object's own error string.
    EXPECT_EQ(
        prompts.calls()[1].text,
        QString::fromUtf8("Le fichier %1 n'a pas pu être écrit :\nLe disque est plein (%2).")
            .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(ENOSPC))));
    EXPECT_EQ(read(path), "ancien contenu\r\n");
}

} // namespace
