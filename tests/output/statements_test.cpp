// The statements of the printed documents, the export and the e-mail, as
// they have always been run.

#include "output/statements.h"

#include <gtest/gtest.h>

namespace {

using output::ListKind;

// Each case pairs a statement builder with the text it must return, compared character for
// character, so the extra spaces after "select *" in the heading statement are part of what is
// checked.
TEST(OutputStatements, TextsAreTheOnesTheDocumentsAndTheMailHaveAlwaysRun) {
    struct Case {
        QString statement;
        const char* expected;
    };
    const Case cases[] = {
        {output::envelopeStatement(3), "select * from offre where o_nuoffre=3"},
        {output::bankDetailsStatement(4), "select * from compte where co_nucpte=4"},
        {output::offerBodyStatement(5), "select * from offre where o_nuoffre=5"},
        {output::offerHeadingStatement(5), "select *   from offre where o_nuoffre=5"},
        {output::offerColumnsStatement(), "select * from offre limit 0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.statement.toStdString(), c.expected);
}

// The second member of the selection is the order clause, added after the condition exactly as
// given, leading space included; with Simple and an empty condition no "where" appears at all.
TEST(OfferListStatement, ConditionAndBarcodeFilter) {
    using output::printedOfferListStatement;
    const QString order = " order by o_marque";
    EXPECT_EQ(printedOfferListStatement(ListKind::Simple, {"", order}),
              "select * from offre order by o_marque");
    EXPECT_EQ(printedOfferListStatement(ListKind::Detailed, {"o_type like \"OD%\"", order}),
              "select * from offre where o_type like \"OD%\" order by o_marque");
    // The Barcodes kind adds length(o_cb)>0 whether or not a condition is given: alone after
    // "where" when the condition is empty, joined by " and " otherwise, and followed in both cases
    // by two spaces before "order".
    EXPECT_EQ(printedOfferListStatement(ListKind::Barcodes, {"", order}),
              "select * from offre where length(o_cb)>0  order by o_marque");
    EXPECT_EQ(printedOfferListStatement(ListKind::Barcodes, {"o_top=\"X\"", order}),
              "select * from offre where o_top=\"X\" and length(o_cb)>0  order by o_marque");
}

// The export reads only the columns its file holds: the later three when the
// table has them, always in the file's order.
TEST(OutputStatements, ExportTakesTheLaterColumnsTheTableHas) {
    using offers::OfferSort;
    struct Case {
        QStringList present;
        QString condition;
        const char* expected;
    };
    // The present list may name the later columns in any order. The third case passes o_rayon
    // before o_nbachat, yet the select lists o_nbachat first, and it leaves out o_cbcomp, which is
    // absent.
    const Case cases[] = {
        {{"o_nbachat", "o_cbcomp", "o_rayon"},
         "",
         "select o_type, o_marque, o_produit, o_datefin, o_preuve, o_nbachat, o_cbcomp, o_rayon "
         "from offre order by  o_marque  desc  , o_produit  desc "},
        {{},
         "",
         "select o_type, o_marque, o_produit, o_datefin, o_preuve from offre order by  o_marque  "
         "desc  , o_produit  desc "},
        {{"o_rayon", "o_nbachat"},
         R"( o_preuve="O")",
         R"(select o_type, o_marque, o_produit, o_datefin, o_preuve, o_nbachat, o_rayon from offre where  o_preuve="O" order by  o_marque  desc  , o_produit  desc )"},
    };
    // Every case sorts by brand with true, which gives "desc" on both o_marque and o_produit. The
    // condition follows "where " verbatim, so the leading space in the third case's condition
    // makes two spaces.
    for (const Case& c : cases)
        EXPECT_EQ(output::exportedOffersStatement(c.present, c.condition, OfferSort::Brand, true)
                      .toStdString(),
                  c.expected);
}

} // namespace
