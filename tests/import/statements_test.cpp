// The statements of the import, as a record writes them: the texts the
// import has always run, and a record's text kept as text (a quote, a "%1").

#include "import/statements.h"

#include <gtest/gtest.h>

namespace {

import::OfferRow sampleRow(){import::OfferRow row;
// The texts carry accents, an apostrophe and embedded newlines, so the expected statements show
// that each passes through as written.
row.siteNumber = 101;
row.wellFormed = true;
row.type = "SOR";
row.brand = "LORÉAL";
row.product = "CRÈME DÉTÉ";
row.barcode = "3012345678901";
// Dates are written day first between # signs, so 2008-12-31 becomes #31/12/2008#; the expected
// o_datedeb is #01/01/1990# although this row sets no start date.
row.end = QDate(2008, 12, 31);
row.proof = "N";
row.handler = "SOGEC";
row.postage = "N";
row.address = "SOGEC OPERATION PRINCIPALE\nBP 12";
row.conditions = "Acheter\ndeux";
row.barcodeList = "3 012345 678901";
row.shelf = "RAYON L'ÉPICERIE";
return row;
} // namespace

TEST(ImportStatements, TextsAreTheOnesTheImportHasAlwaysRun) {
    const import::OfferRow row = sampleRow();
    // The three follow-ups come in a fixed order: address, then conditions, then second barcode
    // with shelf. value() returns an empty string past the end, so a short list fails on its text
    // instead of crashing.
    const QStringList followUps = import::importFollowUpStatements(1, row);
    struct Case {
        QString statement;
        const char* expected;
    };
    // Each expected text is compared byte for byte, double spaces included. The INSERT leaves
    // o_conditi and o_adresse as "", because the follow-ups set those two columns.
    const Case cases[] = {
        {import::offerBySiteNumberStatement(101), "select * from offre where o_numzelt=101"},
        {import::insertImportedOfferStatement(1, row),
         R"(INSERT INTO OFFRE (o_nuoffre,o_type,o_marque,o_produit,o_cb, o_datedeb,o_datefin, o_conditi,o_adresse,o_preuve,o_gestion,o_fraisp,o_numzelt) VALUES (1,"SOR","LORÉAL", "CRÈME DÉTÉ", "3012345678901", #01/01/1990#, #31/12/2008#, "", "", "N", "SOGEC", "N",  101))"},
        {import::updateImportedOfferStatement(7, row),
         R"(update offre  set  o_marque="LORÉAL", o_produit="CRÈME DÉTÉ", o_datedeb=#01/01/1990#, o_datefin=#31/12/2008#, o_preuve="N", o_gestion="SOGEC", o_fraisp="N" WHERE O_NUOFFRE=7)"},
        {followUps.value(0),
         "update offre  set  O_ADRESSE=\"SOGEC OPERATION PRINCIPALE\nBP 12\" WHERE O_NUOFFRE=1"},
        {followUps.value(1), "update offre  set o_conditi=\"Acheter\ndeux\" WHERE O_NUOFFRE=1"},
        {followUps.value(2),
         R"(update offre  set o_cbcomp="3 012345 678901",  o_rayon="RAYON L'ÉPICERIE" WHERE O_NUOFFRE=1)"},
        {import::highestSiteNumberStatement(false), "select max(o_numzelt) as nb from offre"},
        {import::highestSiteNumberStatement(true),
         R"(select max(o_numzelt) as nb from offre where  o_type>"BAA" and o_type<"BZZ")"},
        {import::linkedOfferStatement(12), "select * from offre where o_nuoffre=12"},
    };
    // toStdString gives gtest a printable string, so a mismatch shows the whole statement.
    for (const Case& c : cases)
        EXPECT_EQ(c.statement.toStdString(), c.expected);
    // The import runs exactly these three follow-ups and no more.
    EXPECT_EQ(followUps.size(), 3);
}

// A record's texts are values: a double quote is doubled and "%1" stays as
// it came, whichever statement carries them.
TEST(ImportStatements, RecordTextNeverChangesAStatement) {
    import::OfferRow row = sampleRow();
    // The expected brand doubles the quote and keeps "%1" literally, so a placeholder substitution
    // applied to record text would show up as a mismatch.
    row.brand = R"(L"OR %1)";
    row.address = R"(%1 "B" %2)";
    // The shelf opens with a quote followed by what reads as a clause; doubled, it stays one
    // quoted value, """ WHERE 1=1", and the statement still ends with its own WHERE.
    row.shelf = R"(" WHERE 1=1)";
    EXPECT_EQ(
        import::insertImportedOfferStatement(3, row).toStdString(),
        R"(INSERT INTO OFFRE (o_nuoffre,o_type,o_marque,o_produit,o_cb, o_datedeb,o_datefin, o_conditi,o_adresse,o_preuve,o_gestion,o_fraisp,o_numzelt) VALUES (3,"SOR","L""OR %1", "CRÈME DÉTÉ", "3012345678901", #01/01/1990#, #31/12/2008#, "", "", "N", "SOGEC", "N",  101))");
    EXPECT_EQ(
        import::updateImportedOfferStatement(3, row).toStdString(),
        R"(update offre  set  o_marque="L""OR %1", o_produit="CRÈME DÉTÉ", o_datedeb=#01/01/1990#, o_datefin=#31/12/2008#, o_preuve="N", o_gestion="SOGEC", o_fraisp="N" WHERE O_NUOFFRE=3)");
    const QStringList followUps = import::importFollowUpStatements(3, row);
    // ASSERT rather than EXPECT, so the indexing below never reads past the list.
    ASSERT_EQ(followUps.size(), 3);
    // Both quotes around B are doubled and neither "%1" nor "%2" is touched.
    EXPECT_EQ(followUps[0].toStdString(),
              R"(update offre  set  O_ADRESSE="%1 ""B"" %2" WHERE O_NUOFFRE=3)");
    EXPECT_EQ(
        followUps[2].toStdString(),
        R"(update offre  set o_cbcomp="3 012345 678901",  o_rayon=""" WHERE 1=1" WHERE O_NUOFFRE=3)");
}

} // namespace
