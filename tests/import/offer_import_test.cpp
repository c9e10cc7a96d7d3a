// Records imported into a fresh data folder, and the rows they leave in offre.

#include "import/offer_import.h"
#include "recordfixture.h"
#include "store/database.h"
#include "store/dates.h"
#include "support/tempdir.h"

#include <QFile>
#include <gtest/gtest.h>
#include <map>

using importtest::record;
using Options = import::ImportOptions;

namespace {

// Each test gets its own temporary folder and a store::Database opened on it, so offre starts with
// no rows apart from those a test inserts itself.
struct ImportTest : ::testing::Test {
    testsupport::TempDir dir;
    std::unique_ptr<store::Database> db;
    void SetUp() override {
        db = std::make_unique<store::Database>(QString::fromStdString(dir.path().string()));
        db->reopenTables();
    }
    QString file(const char* name = "F1.txt") const {
        return QString::fromStdString((dir / name).string());
    }
    import::ImportResult importBytes(const QByteArray& bytes, const Options& o = {}) {
        // The bytes are written exactly as given, so callers control the line ends: record() adds
        // CR LF, while LfOnlyFilesAreOneLine passes bare LF.
        QFile f(file());
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    f.close();
    auto r = import::importOfferRecord(*db, file(), o);
    // Checked after every import, whether the record was written, refused or unreadable, so each
    // table case in this file also checks that the input file is gone.
    EXPECT_FALSE(QFile::exists(file())) << "the record file is deleted in every case";
    return r;
}
// Every column of the offer with that site number, as text; empty when none.
std::map<std::string, QString>
row(qint64 site) {
    // Looks the offer up by o_numzelt, not o_nuoffre; an empty result gives an empty map, and
    // indexing that map with [] later yields an empty QString rather than failing.
    auto rs = db->select(QStringLiteral("select * from offre where o_numzelt=%1").arg(site));
    std::map<std::string, QString> out;
    if (rs.isEmpty()) return out;
    for (const char* c : {"o_type", "o_marque", "o_produit", "o_cb", "o_conditi", "o_adresse",
                          "o_preuve", "o_gestion", "o_fraisp", "o_cbcomp", "o_rayon", "o_top"})
        out[c] = store::fieldText(rs, c);
    // Dates are shown day/month/year without zero padding, so an end date of 2009-02-28 reads
    // 28/2/2009 and the fallback date reads 1/1/1990.
    for (const char* c : {"o_datedeb", "o_datefin"})
        out[c] = store::displayDate(store::fieldDate(rs, c), false);
    for (const char* c : {"o_nuoffre", "o_numzelt", "o_nbachat"})
        out[c] = QString::number(store::fieldInt(rs, c));
    return out;
}
qint64 offers() {
    return db->select("select * from offre").rowCount();
}
}; // namespace

// A record of the site with the fields that matter for a case changed.
QStringList fields(std::initializer_list<std::pair<int, const char*>> changes) {
    // Baseline record of fourteen fields: site number 100, end date 2008-12-31, type word ODR,
    // address SOGEC, barcode 3012345678901, postage Oui, conditions Cond, proof 1 and a second
    // conditions part Suite.
    QStringList f = {"100", "x",     "2008-12-31",    "Marque", "Produit", "Rayon", "ODR",
                     "x",   "SOGEC", "3012345678901", "Oui",    "Cond",    "1",     "Suite"};
    // Changes are numbered from one, so {4, "L'Oréal"} replaces f[3], the brand; each number must
    // lie between 1 and 14.
    for (auto [n, v] : changes)
        f[n - 1] = QString::fromUtf8(v);
    return f;
}

TEST_F(ImportTest, EachRecordGivesItsRow) {
    struct Case {
        const char* name;
        QByteArray bytes;
        // Options are positional; record_test builds them as belgian, odr, sor, partial, so {true,
        // true, true, true} turns on Belgian codes and accepts every kind.
        Options options;
        // Only these columns are compared. In the whole record, brand, product and shelf are
        // upper-cased but only brand and product lose apostrophes; the address turns CR LF into CR
        // and loses its apostrophe; the spaced barcode goes whole to o_cbcomp and without spaces
        // to o_cb; Non gives N, proof 0 gives N; conditions join field 12 and field 14 with LF;
        // the start date is 1/1/1990.
        std::map<std::string, QString> expected; // the columns that matter here
    } cases[] = {
        {"a whole record",
         record(fields({{1, "101"},
                        {3, "2008-12-31"},
                        {4, "L'Oréal"},
                        {5, "crème d'été"},
                        {6, "rayon l'épicerie"},
                        {7, "Satisfait ou remboursé"},
                        {9, "SOGEC OPERATION PRINCIPALE\nBP 1'2"},
                        {10, "3 012345 678901"},
                        {11, "Non"},
                        {12, "Acheter\ndeux"},
                        {13, "0"},
                        {14, "Ticket d'achat"}})),
         {},
         {{"o_type", "SOR"},
          {"o_marque", "LORÉAL"},
          {"o_produit", "CRÈME DÉTÉ"},
          {"o_rayon", "RAYON L'ÉPICERIE"},
          {"o_datedeb", "1/1/1990"},
          {"o_datefin", "31/12/2008"},
          {"o_adresse", "SOGEC OPERATION PRINCIPALE\rBP 12"},
          {"o_gestion", "SOGEC"},
          {"o_cb", "3012345678901"},
          {"o_cbcomp", "3 012345 678901"},
          {"o_fraisp", "N"},
          {"o_conditi", "Acheter\rdeux\nTicket dachat"},
          {"o_preuve", "N"},
          {"o_numzelt", "101"},
          {"o_nbachat", "0"},
          {"o_top", ""}}},
        {"Belgian types",
         record(fields({{1, "102"}, {7, "1er produit remboursé"}})),
         Options{true, true, true, true},
         {{"o_type", "BOD"}}},
        {"100% refused still takes 100",
         record(fields({{1, "103"}, {7, "100%"}})),
         Options{false, false, true, true},
         {{"o_type", "100"}}},
        {"year-first with slashes",
         record(fields({{1, "104"}, {3, "2009/02/28"}})),
         {},
         {{"o_datefin", "28/2/2009"}}},
        {"anything between the parts",
         record(fields({{1, "105"}, {3, "2008x02y29"}})),
         {},
         {{"o_datefin", "29/2/2008"}}},
        {"day first",
         record(fields({{1, "106"}, {3, "31/12/2008"}})),
         {},
         {{"o_datefin", "1/1/1990"}}},
        {"not a calendar date",
         record(fields({{1, "107"}, {3, "2008-02-30"}})),
         {},
         {{"o_datefin", "1/1/1990"}}},
        {"no date", record(fields({{1, "108"}, {3, ""}})), {}, {{"o_datefin", "1/1/1990"}}},
        {"two barcodes",
         record(fields({{1, "109"}, {10, "3012345678901\n3012345678902"}})),
         {},
         {{"o_cb", ""}, {"o_cbcomp", "3012345678901\r3012345678902"}}},
        {"lower-case non, empty proof",
         record(fields({{1, "110"}, {11, "non"}, {13, ""}})),
         {},
         {{"o_fraisp", "O"}, {"o_preuve", "O"}}},
        {"empty postage, proof 1",
         record(fields({{1, "111"}, {11, ""}, {13, "1"}})),
         {},
         {{"o_fraisp", "O"}, {"o_preuve", "O"}}},
        {"shelf cut before upper-casing",
         record(fields({{1, "112"}, {6, "abcdefghijklmnopqrstuvwxyz0123456789"}})),
         {},
         {{"o_rayon", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"}}},
        {"thirteen fields",
         record(fields({{1, "113"}, {12, "Un\ndeux"}}).mid(0, 13)),
         {},
         {{"o_conditi", "Un\rdeux\n"}}},
        {"empty conditions",
         record(fields({{1, "114"}, {12, ""}, {14, ""}})),
         {},
         {{"o_conditi", "\n"}}},
        {"handler key as a word",
         record(fields({{1, "115"}, {9, "Société IP\n75000 PARIS"}})),
         {},
         {{"o_gestion", "IP"}, {"o_adresse", QString::fromUtf8("Société IP\r75000 PARIS")}}},
        {"a double quote is stored as sent",
         record(fields({{1, "116"}, {4, "Le \"Bon\""}, {9, "Rue \"X\""}, {12, "50%1 \"off\""}})),
         {},
         {{"o_marque", "LE \"BON\""},
          {"o_adresse", "Rue \"X\""},
          {"o_conditi", "50%1 \"off\"\nSuite"}}},
        {"brand past its width is cut by the table",
         record(fields({{1, "117"}, {4, "abcdefghijklmnopqrstuvwxyz"}})),
         {},
         {{"o_marque", "ABCDEFGHIJKLMNOPQRST"}}},
    };
    // In the other cases a date is read only year first, with any character between the parts,
    // else 1/1/1990; two barcodes leave o_cb empty; lower-case non, empty postage, empty proof and
    // proof 1 all give O; the shelf is cut to 30 characters before upper-casing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = importBytes(c.bytes, c.options);
        EXPECT_TRUE(r.wellFormed);
        EXPECT_TRUE(r.written);
        // Uses the site number the import reports, so a wrong r.siteNumber shows up as a missing
        // row; the ASSERT then stops the whole test, not just this case.
        auto got = row(r.siteNumber);
        ASSERT_FALSE(got.empty());
        for (const auto& [column, value] : c.expected)
            EXPECT_EQ(got[column], value) << column;
    }
}

// A bare LF is not a line end: it is dropped and the text on both sides joins, so Ligne un and
// Ligne deux become one address, 1 and 2 the barcode 12, and field 12 A, B followed by field 14 C
// gives conditions AB, then C on a new line.
TEST_F(ImportTest, LfOnlyFilesAreOneLine) {
    QByteArray bytes = "120#x#2010-01-31#M#P#R#ODR#x#Ligne un\nLigne deux#1\n2#Oui#A\nB#1#C\n";
    auto r = importBytes(bytes);
    ASSERT_TRUE(r.written);
    auto got = row(120);
    EXPECT_EQ(got["o_adresse"], "Ligne unLigne deux");
    EXPECT_EQ(got["o_cb"], "12");
    EXPECT_EQ(got["o_conditi"], "AB\nC");
}

// wellFormed separates input that cannot be read as a record (non-numeric field 1, empty file, an
// HTML page, Ctrl-Z first, which ends the file at once) from readable records whose type is turned
// away: Bon plan always, and 1er produit, Satisfait or Partiel when the odr, sor or partial flag
// is off.
TEST_F(ImportTest, WhatIsNotWrittenLeavesTheTableAlone) {
    struct Case {
        const char* name;
        QByteArray bytes;
        Options options;
        bool wellFormed;
    } cases[] = {
        {"field 1 not a number", record(fields({{1, "abc"}})), {}, false},
        {"an empty download", "", {}, false},
        {"an error page", "<html><body>404</body></html>\r\n", {}, false},
        {"Ctrl-Z before the number", "\x1A" + record(fields({})), {}, false},
        {"bon plan", record(fields({{7, "Bon plan 2 pour 1"}})), {}, true},
        {"100% offers refused",
         record(fields({{7, "1er produit"}})),
         {false, false, true, true},
         true},
        {"satisfied-or-refunded refused",
         record(fields({{7, "Satisfait"}})),
         {true, true, false, true},
         true},
        {"partial refused", record(fields({{7, "Partiel"}})), {false, true, true, false}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = importBytes(c.bytes, c.options);
        EXPECT_EQ(r.wellFormed, c.wellFormed);
        EXPECT_FALSE(r.written);
        EXPECT_EQ(offers(), 0);
    }
}

// 0 is the site number of offers typed by hand; o_numzelt holds six digits.
TEST_F(ImportTest, ASiteNumberOutsideOneToSixDigitsIsRefusedAndTouchesNothing) {
    // The hand-typed offer at site 0 lets the end of the test show that a refused site 0 record
    // never overwrote it.
    ASSERT_TRUE(db->runStatement("insert into offre (o_nuoffre, o_type, o_marque, o_numzelt) "
                                 "values (1, \"ODR\", \"A LA MAIN\", 0)"));
    // Refused: zero with or without a sign, negatives, and seven digits; a leading plus is
    // accepted, as in +7.
    struct Case {
        const char* site;
        bool refused;
    } cases[] = {
        {"0", true},       {"-5", true}, {"+0", true},  {"1000000", true},
        {"-999999", true}, {"1", false}, {"+7", false}, {"999999", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.site);
        // Taken before each case, so an accepted number must add exactly one row and a refused one
        // none.
        const qint64 before = offers();
        auto r = importBytes(record(fields({{1, c.site}, {4, "Importee"}})));
        EXPECT_TRUE(r.wellFormed) << "refused, not fetched again";
        EXPECT_EQ(r.refused, c.refused);
        EXPECT_EQ(r.written, !c.refused);
        EXPECT_EQ(offers(), before + (c.refused ? 0 : 1));
    }
    EXPECT_EQ(row(0)["o_marque"], "A LA MAIN");
    EXPECT_EQ(row(999999)["o_marque"], "IMPORTEE");
    // Expected to be 999999, the largest of the accepted site numbers 1, 7 and 999999.
    EXPECT_EQ(import::largestSiteNumber(), 999999);
}

// Offer 7 already holds site 500 with type SOR, a start date and barcode 111; both imports of site
// 500 must update that row in place.
TEST_F(ImportTest, ASiteNumberAlreadyHeldIsUpdatedNotAdded) {
    ASSERT_TRUE(db->runStatement(
        "insert into offre (o_nuoffre, o_type, o_marque, o_numzelt, o_datedeb, o_cb) "
        "values (7, \"SOR\", \"OLD\", 500, #05/03/2008#, \"111\")"));
    // A rejected type still refreshes the main columns, and nothing else.
    auto r =
        importBytes(record(fields({{1, "500"}, {4, "Neuve"}, {7, "Bon plan"}, {9, "SOFRAP"}})));
    EXPECT_TRUE(r.written);
    auto got = row(500);
    EXPECT_EQ(got["o_nuoffre"], "7");
    EXPECT_EQ(got["o_marque"], "NEUVE");
    // The start date is reset to the fallback 1/1/1990 even though the type was rejected.
    EXPECT_EQ(got["o_datedeb"], "1/1/1990");
    EXPECT_EQ(got["o_gestion"], "SOFRAP");
    // Type and the follow-up columns address and shelf keep their earlier values.
    EXPECT_EQ(got["o_type"], "SOR");
    EXPECT_EQ(got["o_adresse"], "");
    EXPECT_EQ(got["o_rayon"], "");

    // An accepted one sets the follow-up columns too; type, barcode and site
    // number stay.
    r = importBytes(record(fields({{1, "500"}, {6, "frais"}, {7, "Partiel"}, {9, "OZOIR"}})));
    EXPECT_TRUE(r.written);
    got = row(500);
    // Type SOR and barcode 111 survive although the record sends Partiel and 3012345678901;
    // conditions become field 12 and field 14 joined with LF.
    EXPECT_EQ(got["o_type"], "SOR");
    EXPECT_EQ(got["o_cb"], "111");
    EXPECT_EQ(got["o_adresse"], "OZOIR");
    EXPECT_EQ(got["o_rayon"], "FRAIS");
    EXPECT_EQ(got["o_conditi"], "Cond\nSuite");
    EXPECT_EQ(offers(), 1);
}

// The hand row holds o_nuoffre 41, so new offers take 42, 43 and 44; the repeated site 900 updates
// its row and takes no number, leaving four rows with the hand one.
TEST_F(ImportTest, NewOffersTakeTheNextNumbersAfterTheLargest) {
    ASSERT_TRUE(db->runStatement("insert into offre (o_nuoffre, o_numzelt) values (41, 0)"));
    import::OfferImporter importer(*db, {});
    for (int site : {900, 901, 900, 902}) {
        testsupport::writeFile(dir / "F.txt",
                               record(fields({{1, std::to_string(site).c_str()}})).toStdString());
        // One OfferImporter serves all four files, each written again under the same name because
        // every import deletes it.
        auto r = importer.importFile(file("F.txt"));
        EXPECT_TRUE(r.written);
        EXPECT_FALSE(QFile::exists(file("F.txt")));
    }
    EXPECT_EQ(row(900)["o_nuoffre"], "42");
    EXPECT_EQ(row(901)["o_nuoffre"], "43");
    EXPECT_EQ(row(902)["o_nuoffre"], "44");
    EXPECT_EQ(offers(), 4);

    // Kept files (the command line's) stay where they are.
    testsupport::writeFile(dir / "F.txt", record(fields({{1, "903"}})).toStdString());
    // Passing true keeps the file, so it is still there after a successful write.
    EXPECT_TRUE(importer.importFile(file("F.txt"), true).written);
    EXPECT_TRUE(QFile::exists(file("F.txt")));
}

// With the tables reopened read-only the insert fails: the record is well formed but nothing is
// written; once reopened writable, the next offer gets o_nuoffre 1, so the failed attempt used up
// no number.
TEST_F(ImportTest, AFailedInsertWritesNothingAndKeepsItsNumber) {
    // The read-only flag is changed only while the tables are closed, and takes effect when they
    // are reopened.
    db->closeTables();
    db->setReadOnly(true);
    db->reopenTables();
    import::OfferImporter importer(*db, {});
    auto bad = importer.importRecord(import::RecordFields::fromBytes(record(fields({{1, "4"}}))));
    EXPECT_TRUE(bad.wellFormed);
    EXPECT_FALSE(bad.written);
    EXPECT_EQ(offers(), 0);

    db->closeTables();
    db->setReadOnly(false);
    db->reopenTables();
    auto good = importer.importRecord(import::RecordFields::fromBytes(record(fields({{1, "5"}}))));
    EXPECT_TRUE(good.written);
    EXPECT_EQ(row(5)["o_nuoffre"], "1");
}

} // namespace
