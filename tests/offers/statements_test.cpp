// The statements of the offers, as the page and the window write them.

#include "offers/statements.h"

#include <gtest/gtest.h>

namespace {

using offers::OfferCriteria;

// A default-constructed criteria set. The first case expects it to give an empty condition, so no
// default adds a clause.
OfferCriteria none() {
    return {};
}

TEST(OfferStatements, ConditionOfTheCriteria) {
    // A fixed day keeps the expiry clause exact. 12 May 2004 is written day first as #12/05/2004#,
    // and the clause also keeps offers whose end is #01/01/1990#, the date a new offer stores when
    // its dates are left unknown.
    const QDate today(2004, 5, 12);
    struct Case {
        OfferCriteria criteria;
        const char* expected;
    };
    // Starts from the defaults and applies one change, so each case names only the fields it sets.
    auto with = [](auto change) {
        OfferCriteria c;
        change(c);
        return c;
    };
    const Case cases[] = {
        {none(), ""},
        {with([](OfferCriteria& c) {
             // Type and brand become prefix matches on the folded column, joined by "and" in the
             // function's own order. The doubled blanks are part of the expected text, because the
             // comparison is exact.
             c.type = "ODR";
             c.brand = "NES";
             c.notExpired = true;
         }),
         R"( fold(o_type) like "ODR%" and  fold(o_marque) like "NES%" and  (  o_datefin  >= #12/05/2004# or o_datefin =#01/01/1990# ) )"},
        {with([](OfferCriteria& c) { c.withProof = false; }), R"( o_preuve="N")"},
        {with([](OfferCriteria& c) {
             // With offers without proof excluded, only o_preuve="O" remains, and selectedOnly
             // adds the o_top="X" filter.
             c.withoutProof = false;
             c.selectedOnly = true;
         }),
         R"( o_preuve="O" and  o_top="X")"},
        {with([](OfferCriteria& c) {
             // Excluding both proof kinds gives no proof clause at all, so the condition is empty
             // rather than one that matches nothing.
             c.withoutProof = false;
             c.withProof = false;
         }),
         ""},
        {with([](OfferCriteria& c) {
             // "12a" does not read as a number, so its purchase clause is dropped while the site
             // number still gives an equality.
             c.purchasesBelow = "12a";
             c.siteNumber = "345";
         }),
         " o_numzelt =  345"},
        {with([](OfferCriteria& c) {
             // A count of 2 gives o_nbachat < 2, written after the product and handler clauses
             // whatever order the fields are set in.
             c.purchasesBelow = "2";
             c.product = "PATE";
             c.handler = "SOGEC";
         }),
         R"( fold(o_produit) like "PATE%" and  fold(o_gestion) like "SOGEC%" and  o_nbachat <  2)"},
        // Typed text never changes the statement: a quote is doubled.
        {with([](OfferCriteria& c) { c.brand = R"(L"OR)"; }), R"( fold(o_marque) like "L""OR%")"},
        // A typed number is written as the number it reads as.
        {with([](OfferCriteria& c) {
             // Blanks, a leading zero and a plus sign are dropped: " 0345 " gives 345 and "+2"
             // gives 2. The site clause comes before the purchase clause.
             c.siteNumber = " 0345 ";
             c.purchasesBelow = "+2";
         }),
         " o_numzelt =  345 and  o_nbachat <  2"},
    };
    // The day is passed in rather than read from the clock. The text goes through std::string so
    // that a failure prints both statements.
    for (const Case& c : cases)
        EXPECT_EQ(offers::offerCondition(c.criteria, today).toStdString(), c.expected);
}

// Ascending orders are spelled out exactly. Descending ones are checked by counting one " desc "
// per key, plus one full example.
TEST(OfferStatements, OrderOfEachSortCarriesTheDirectionOnEveryKey) {
    using offers::OfferSort;
    const std::pair<OfferSort, const char*> ascending[] = {
        {OfferSort::Type, " order by  o_type  ,   o_marque   ,  o_produit "},
        {OfferSort::Brand, " order by  o_marque  , o_produit "},
        {OfferSort::Product, " order by  o_produit "},
        {OfferSort::Handler, " order by  o_gestion  ,  o_marque  ,  o_produit "},
        {OfferSort::EndDate, " order by  o_datefin  ,   o_marque  ,  o_produit "},
        {OfferSort::Proof, " order by  o_preuve  ,   o_marque "},
        {OfferSort::PurchaseCount, " order by  o_nbachat  ,  o_marque , o_produit "},
        {OfferSort::SiteNumber, " order by  o_numzelt  ,  o_marque , o_produit "},
        {OfferSort::Mark, " order by  o_top  ,  o_marque , o_produit "},
        {OfferSort::Shelf, " order by  o_rayon  ,  o_marque , o_produit "},
    };
    for (auto [sort, order] : ascending) {
        SCOPED_TRACE(order);
        EXPECT_EQ(offers::offerOrder(sort, false).toStdString(), order);
        const QString down = offers::offerOrder(sort, true);
        // Keys are the commas plus one: Type has two commas, so its descending order must hold
        // three " desc ".
        const int keys = QString(order).count(',') + 1;
        EXPECT_EQ(down.count(" desc "), keys) << down.toStdString();
    }
    // The one full descending text fixes the spacing: each key is followed by "  desc ".
    EXPECT_EQ(offers::offerOrder(OfferSort::Brand, true).toStdString(),
              " order by  o_marque  desc  , o_produit  desc ");
}

TEST(OfferStatements, ListCountersDeletesAndMarksKeepTheirTexts) {
    using offers::OfferSort;
    // The same condition text is reused for a count and a mark-all, and appears unchanged after
    // "where" in both.
    const QString brand = R"( fold(o_marque) like "NES%")";
    struct Case {
        QString statement;
        const char* expected;
    };
    // An empty condition gives no where clause, so the markOffersStatement case below becomes an
    // UPDATE over every row of offre. A mark of " " is written as given, like "X".
    const Case cases[] = {
        {offers::offerListStatement("", OfferSort::Type, false),
         "select * from offre order by  o_type  ,   o_marque   ,  o_produit "},
        {offers::offerListStatement(R"( fold(o_gestion) like "SOGEC%")", OfferSort::Brand, true),
         R"(select * from offre where  fold(o_gestion) like "SOGEC%" order by  o_marque  desc  , o_produit  desc )"},
        {offers::offerCountStatement(), "select count(*) as nb from offre"},
        {offers::offerCountStatement(brand),
         R"(select count(*) as nb from offre where  fold(o_marque) like "NES%")"},
        {offers::purchaseCountStatement(9), "select count(*) as nb from offcpt where oc_nuoffre=9"},
        {offers::deleteOfferStatement(3), "delete from offre where o_nuoffre=3"},
        {offers::deleteOfferPurchasesStatement(3), "delete from offcpt where oc_nuoffre=3"},
        {offers::markOfferStatement(5, "X"), R"(UPDATE offre  SET o_top="X" WHERE o_nuoffre=5)"},
        {offers::markOfferStatement(5, " "), R"(UPDATE offre  SET o_top=" " WHERE o_nuoffre=5)"},
        {offers::markOffersStatement(brand, "X"),
         R"(UPDATE offre  SET o_top="X" where  fold(o_marque) like "NES%")"},
        {offers::markOffersStatement("", " "), R"(UPDATE offre  SET o_top=" ")"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.statement.toStdString(), c.expected);
}

// One set of fields is written both ways. Insertion is one INSERT plus three updates; modification
// is one UPDATE plus the last two of those updates.
TEST(OfferStatements, SavesWriteTheTextsOfTheOfferWindow) {
    offers::OfferFields f;
    f.type = "ODR";
    f.brand = "LU";
    f.product = "PRINCE";
    f.barcode = "3017760000109";
    f.start = QDate(1990, 1, 1);
    f.end = QDate(2024, 6, 30);
    f.proof = true;
    f.handler = "SOGEC";
    f.siteNumber = 345;
    f.shelf = "BISCUITS ";
    f.barcodeDetails = "1\r\n2";
    // The offer number is passed apart from the fields; 7 appears in the VALUES and in each WHERE.
    const QStringList inserted = offers::insertOfferStatements(7, f);
    // Dates are written day first between # signs, proof true becomes "O", and o_fraisp, never set
    // here, is "N". Conditions and address are inserted empty and then set to one blank each. The
    // barcode details keep their \r\n and the shelf keeps its trailing blank.
    const QStringList expected = {
        R"(INSERT INTO OFFRE (o_nuoffre,o_type,o_marque,o_produit,o_cb, o_datedeb,o_datefin, o_conditi,o_adresse,o_preuve,o_gestion,o_fraisp) VALUES (7,"ODR","LU", "PRINCE", "3017760000109", #01/01/1990#, #30/06/2024#, "", "", "O", "SOGEC", "N" ))",
        R"(update offre  set o_conditi=" ", O_ADRESSE=" " WHERE O_NUOFFRE=7)",
        "update offre  set o_numzelt=345 WHERE O_NUOFFRE=7",
        "update offre  set o_cbcomp=\"1\r\n2\", o_rayon=\"BISCUITS \" WHERE O_NUOFFRE=7"};
    EXPECT_EQ(inserted, expected);
    const QStringList updated = offers::updateOfferStatements(7, f);
    // ASSERT comes first so that the indexing below never reads past the list.
    ASSERT_EQ(updated.size(), 3);
    EXPECT_EQ(
        updated[0].toStdString(),
        R"(UPDATE OFFRE  SET O_TYPE="ODR", O_MARQUE="LU", O_PRODUIT="PRINCE", O_CB="3017760000109", O_DATEDEB=#01/01/1990#, O_DATEFIN=#30/06/2024#, O_CONDITI="", O_ADRESSE="", O_PREUVE="O", O_GESTION="SOGEC", O_FRAISP="N" WHERE O_NUOFFRE=7)");
    // The modification has no statement setting blank conditions and address. Its last two
    // statements match the insertion's last two.
    EXPECT_EQ(updated.mid(1), expected.mid(2));
}

// Stored memo texts may break lines with \r\n, \r or \n. The box shows one \n for each and drops
// one final break.
TEST(OfferStatements, StoredLineBreaksShowOneBreakEach) {
    struct Case {
        const char* stored;
        const char* shown;
    };
    // "a\n\rb" is two breaks, not one, because only the \r\n pair counts as a single break.
    const Case cases[] = {
        {"", ""},           {"a\nb", "a\nb"},         {"a\nb\n", "a\nb"},   {"a\r\nb", "a\nb"},
        {"a\rb\r", "a\nb"}, {"a\r\n\r\nb", "a\n\nb"}, {"a\n\rb", "a\n\nb"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(offers::boxTextOf(c.stored).toStdString(), c.shown) << c.stored;
    // Saving writes each \n as \r\n and keeps the final break.
    EXPECT_EQ(offers::storedTextOf("a\nb\n").toStdString(), "a\r\nb\r\n");
    // A round trip through storing and showing keeps the empty line between a and b and adds no
    // extra one.
    EXPECT_EQ(offers::boxTextOf(offers::storedTextOf("a\n\nb")).toStdString(), "a\n\nb")
        << "opening and saving adds no empty line";
}

// Stored mode joins offre as well as offcpt and compte; created mode joins only offcpt and compte.
// Both end in "order by " followed by the sort's keys.
TEST(OfferStatements, PurchasesOfAnOfferInBothModesAndEverySort) {
    const std::string stored =
        "select * from offcpt , offre , compte  where offcpt.oc_nuoffre=offre.o_nuoffre  and "
        "offcpt.oc_nucpt= compte.co_nucpte and offcpt.oc_nuoffre=12 order by ";
    const std::string created = "select * from offcpt,  compte  where   offcpt.oc_nucpt= "
                                "compte.co_nucpte and offcpt.oc_nuoffre=12 order by ";
    using offers::OfferPurchaseSort;
    struct Case {
        OfferPurchaseSort sort;
        bool descending;
        const char* order;
    };
    // The buying date has a second key, the account title, and descending applies to both. The
    // other sorts have one key.
    const Case cases[] = {
        {OfferPurchaseSort::BoughtOn, false, " oc_datea  , co_intit "},
        {OfferPurchaseSort::BoughtOn, true, " oc_datea  desc  , co_intit  desc "},
        {OfferPurchaseSort::Account, false, " co_intit "},
        {OfferPurchaseSort::Account, true, " co_intit  desc "},
        {OfferPurchaseSort::Paid, false, " oc_mtp "},
        {OfferPurchaseSort::Expected, true, " oc_mtrb  desc "},
        {OfferPurchaseSort::Received, false, " oc_mtremb "},
        {OfferPurchaseSort::RefundedOn, true, " oc_dater  desc "},
    };
    // Each sort and direction is checked against both modes with the same order text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        EXPECT_EQ(offers::offerPurchasesStatement(12, true, c.sort, c.descending).toStdString(),
                  stored + c.order);
        EXPECT_EQ(offers::offerPurchasesStatement(12, false, c.sort, c.descending).toStdString(),
                  created + c.order);
    }
}

} // namespace
