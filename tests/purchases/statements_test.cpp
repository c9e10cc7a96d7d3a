// The statements of the purchases, as the windows write them: texts checked
// in a table, then run by the engine with texts that would break a
// statement built without literals.

#include "purchases/statements.h"
#include "store/database.h"
#include "store/dates.h"
#include "support/result.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

namespace {

using purchases::PurchaseCriteria;
using purchases::PurchaseSort;
using purchases::PurchaseValues;

// Builds a purchase with no refund: no refund date, a zero received amount and the flag off. The
// cases change single fields from this base.
PurchaseValues aPurchase() {
    PurchaseValues p;
    p.number = 12;
    p.offer = 3;
    p.account = 2;
    p.boughtOn = QDate(2024, 3, 5);
    p.paidCents = 1250;
    p.expectedCents = 1295;
    p.receivedCents = 0;
    // The missing refund date is written as #01/01/1990# in the statements below.
    p.refundedOn = store::noDate();
    p.comment = "";
    p.refunded = false;
    return p;
}

// This is the head shared by every list statement. joined appends the condition and the order to
// it.
const char* const Join = "select * from offcpt , offre , compte  where "
                         "offcpt.oc_nuoffre=offre.o_nuoffre  and offcpt.oc_nucpt= "
                         "compte.co_nucpte";

std::string joined(const char* tail) {
    return std::string(Join) + tail;
}

TEST(PurchaseStatements, TextsAreTheOnesTheWindowsHaveAlwaysWritten) {
    PurchaseValues refunded = aPurchase();
    refunded.receivedCents = 1295;
    refunded.refundedOn = QDate(2024, 4, 30);
    // The comment holds double quotes, which the statements write doubled inside their own quotes.
    refunded.comment = R"(chèque "La Poste")";
    refunded.refunded = true;
    PurchaseCriteria all;
    all.type = "ODR";
    all.brand = "LU";
    all.product = "P";
    // A single-space handler is not skipped as blank: it still yields like " %".
    all.handler = " ";
    all.account = "DU";
    all.minimumCents = 1000;
    // A maximum below the minimum is written as given, with no check between the two bounds.
    all.maximumCents = -50;
    all.from = QDate(2004, 1, 1);
    all.to = QDate(2004, 12, 31);
    PurchaseCriteria amounts;
    amounts.minimumCents = 1000;
    amounts.maximumCents = 1000;

    struct Case {
        QString statement;
        std::string expected;
    };
    // Dates are written #dd/mm/yyyy#, and the refunded flag "O" or "N". The offer number is only
    // set when it is passed as the second argument of updatePurchaseStatement. Each criterion
    // becomes a folded prefix like or a bound, joined by and. With no criteria the condition is
    // empty. desc follows each sort key, and an account sort adds the purchase date as a second
    // key.
    const Case cases[] = {
        {purchases::insertPurchaseStatement(aPurchase()),
         R"(INSERT INTO OFFCPT (oc_nu,oc_nuoffre,oc_nucpt,   oc_datea,oc_mtp,oc_mtrb,oc_mtremb,oc_dater,   oc_comment,  oc_topremb)    VALUES(12,3,2,#05/03/2024#,1250,1295,0,#01/01/1990#,"","N"))"},
        {purchases::insertPurchaseStatement(refunded),
         R"(INSERT INTO OFFCPT (oc_nu,oc_nuoffre,oc_nucpt,   oc_datea,oc_mtp,oc_mtrb,oc_mtremb,oc_dater,   oc_comment,  oc_topremb)    VALUES(12,3,2,#05/03/2024#,1250,1295,1295,#30/04/2024#,"chèque ""La Poste""","O"))"},
        {purchases::updatePurchaseStatement(refunded),
         R"(UPDATE OFFCPT  SET OC_DATEA=#05/03/2024#, OC_MTP=1250, OC_MTRB=1295, OC_MTREMB=1295, OC_DATER=#30/04/2024#, OC_COMMENT="chèque ""La Poste""", OC_TOPREMB="O"  WHERE OC_NU=12)"},
        {purchases::updatePurchaseStatement(aPurchase(), 7),
         R"(UPDATE OFFCPT  SET OC_DATEA=#05/03/2024#, OC_MTP=1250, OC_MTRB=1295, OC_MTREMB=0, OC_DATER=#01/01/1990#, OC_COMMENT="", OC_TOPREMB="N", OC_NUOFFRE=7  WHERE OC_NU=12)"},
        {purchases::generalCommentStatement(12, R"(dit "urgent")"),
         R"(UPDATE OFFCPT  SET OC_COMGENE="dit ""urgent""" WHERE OC_NU=12)"},
        {purchases::saveRefundStatement(12, 750, QDate(2024, 6, 1), "virement"),
         R"(UPDATE OFFCPT SET OC_MTREMB=750, OC_DATER=#01/06/2024#, OC_TOPREMB="O", OC_COMMENT="virement" WHERE OC_NU=12)"},
        {purchases::refundEntryStatement(12),
         "select * from OFFCPT,compte,offre  where oc_nu=12 and "
         "compte.co_nucpte=offcpt.oc_nucpt and offre.o_nuoffre=oc_nuoffre "},
        {purchases::purchaseStatement(12), "select * from OFFCPT where oc_nu=12"},
        {purchases::purchaseOfferStatement(12), "select * from offcpt where oc_nu=12"},
        {purchases::deletePurchaseStatement(12), "delete from offcpt where oc_nu=12"},
        {purchases::offerStatement(3), "select * from offre where o_nuoffre=3"},
        {purchases::offerLabelStatement(3), "select *   from offre where o_nuoffre=3"},
        {purchases::purchaseCondition({}), ""},
        {purchases::purchaseCondition(all),
         R"( fold(o_type) like "ODR%" and  fold(o_marque) like "LU%" and  fold(o_produit) like "P%" and  fold(o_gestion) like " %" and  fold(co_intit) like "DU%" and  oc_mtrb>=1000 and  oc_mtrb<=-50 and  oc_datea >= #01/01/2004# and  oc_datea <= #31/12/2004#)"},
        {purchases::purchaseListStatement(PurchaseSort::BoughtOn, false, ""),
         joined(" order by oc_datea ")},
        {purchases::purchaseListStatement(PurchaseSort::BoughtOn, true,
                                          purchases::purchaseCondition(amounts)),
         joined(" and  oc_mtrb>=1000 and  oc_mtrb<=1000 order by oc_datea  desc ")},
        {purchases::purchaseListStatement(PurchaseSort::Account, true, ""),
         joined(" order by co_intit  desc , oc_datea  desc ")},
        {purchases::purchaseListStatement(PurchaseSort::Account, false, ""),
         joined(" order by co_intit , oc_datea ")},
        {purchases::purchaseListStatement(PurchaseSort::Brand, false, ""),
         joined(" order by o_marque  , o_produit ")},
        {purchases::purchaseListStatement(PurchaseSort::Product, false, ""),
         joined(" order by o_produit ")},
        {purchases::purchaseListStatement(PurchaseSort::Paid, true, ""),
         joined(" order by oc_mtp  desc ")},
        {purchases::purchaseListStatement(PurchaseSort::Expected, false, ""),
         joined(" order by oc_mtrb ")},
        {purchases::purchaseListStatement(PurchaseSort::Received, false, ""),
         joined(" order by oc_mtremb ")},
        {purchases::purchaseListStatement(PurchaseSort::RefundedOn, false, ""),
         joined(" order by oc_dater ")},
    };
    // The statements are compared as std::string so that a failure prints both texts.
    for (const Case& c : cases)
        EXPECT_EQ(c.statement.toStdString(), c.expected);
}

TEST(PurchaseStatements, TheEngineRunsThemAsTyped) {
    testsupport::TempDir dir;
    store::Database db(QString::fromStdString(dir.path().string()));
    db.reopenTables();
    ASSERT_TRUE(
        db.runStatement(R"(INSERT INTO compte (co_nucpte,co_intit) VALUES (2,"DU ""PONT"""))"));
    ASSERT_TRUE(db.runStatement(
        R"(INSERT INTO offre (o_nuoffre,o_type,o_marque,o_produit) VALUES (3,"ODR","LU","PRINCE"))"));
    PurchaseValues p = aPurchase();
    // The comment mixes an apostrophe and double quotes, so the insert's quoting is run by the
    // engine rather than only compared.
    p.comment = R"(l'"avoir")";
    ASSERT_TRUE(testsupport::ok(db.runStatement(purchases::insertPurchaseStatement(p))));
    p.refundedOn = QDate(2024, 4, 30);
    p.receivedCents = 1295;
    p.refunded = true;
    // The update turns the inserted purchase into a refunded one: 1295 cents received and a refund
    // date.
    ASSERT_TRUE(testsupport::ok(db.runStatement(purchases::updatePurchaseStatement(p))));
    ASSERT_TRUE(
        testsupport::ok(db.runStatement(purchases::generalCommentStatement(12, R"(a "b")"))));

    PurchaseCriteria c;
    // The account criterion holds a double quote, and it must still match the folded title DU
    // "PONT".
    c.account = R"(DU "P)";
    c.type = "ODR";
    // The minimum equals the expected 1295 cents, and the from and to dates both equal the
    // purchase date, so the row matches only if every bound is inclusive.
    c.minimumCents = 1295;
    c.from = QDate(2024, 3, 5);
    c.to = QDate(2024, 3, 5);
    auto rs = db.select(
        purchases::purchaseListStatement(PurchaseSort::Account, true, purchaseCondition(c)));
    ASSERT_EQ(rs.rowCount(), 1u);
    EXPECT_EQ(store::fieldText(rs, "oc_comment"), QString(R"(l'"avoir")"));
    EXPECT_EQ(store::fieldText(rs, "oc_comgene"), QString(R"(a "b")"));
    EXPECT_EQ(store::fieldText(rs, "oc_topremb"), QString("O"));
    EXPECT_EQ(store::fieldDate(rs, "oc_dater"), QDate(2024, 4, 30));
    // The refund entry's statement joins the account and the offer inserted above, so it finds
    // exactly one row.
    EXPECT_EQ(db.select(purchases::refundEntryStatement(12)).rowCount(), 1u);

    ASSERT_TRUE(db.runStatement(purchases::deletePurchaseStatement(12)));
    // After the delete, the purchase's own statement returns no rows.
    EXPECT_TRUE(db.select(purchases::purchaseOfferStatement(12)).isEmpty());
}

} // namespace
