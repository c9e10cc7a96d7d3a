// The statements of the accounts, as each window writes them: texts checked
// against the examples the users' files and scripts were made with, and run
// by the engine.

#include "accounts/statements.h"
#include "store/database.h"
#include "support/result.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

namespace {

using accounts::AccountTexts;
using accounts::PickKind;

// Only the title (slot 0) and holder (slot 1) are filled. The other slots stay default and are
// written as "".
AccountTexts texts(const QString& title, const QString& holder) {
    AccountTexts t;
    t[0] = title;
    t[1] = holder;
    return t;
}

TEST(AccountStatements, TextsAreTheOnesTheWindowsHaveAlwaysWritten) {
    struct Case {
        QString statement;
        const char* expected;
    };
    // Each built statement is compared with the exact expected text, spacing included. A double
    // quote inside a value is doubled: LE "BON" gives "LE ""BON""". An empty filter adds no where
    // clause. A filter matches the start of the folded column through like "X%", and offers sort
    // by brand then product.
    const Case cases[] = {
        {accounts::insertAccountStatement(3, texts("COMPTE JOINT", "Titulaire")),
         R"(INSERT INTO COMPTE (co_nucpte,co_intit,co_nomb,co_ad1,co_ad2,co_ad3,co_rb,co_ra,co_cpte,co_cle,co_word1,co_word2) VALUES (3,"COMPTE JOINT","Titulaire", "", "", "", "", "", "", "", "", "" ))"},
        {accounts::updateAccountStatement(3, texts("COMPTE JOINT", "Titulaire")),
         R"(UPDATE COMPTE  SET CO_INTIT="COMPTE JOINT", CO_NOMB="Titulaire", CO_AD1="", CO_AD2="", CO_AD3="", CO_RB="", CO_RA="", CO_CPTE="", CO_CLE="", CO_WORD1="", CO_WORD2="" WHERE CO_NUCPTE=3)"},
        {accounts::insertAccountStatement(1, texts(R"(LE "BON")", "")),
         R"(INSERT INTO COMPTE (co_nucpte,co_intit,co_nomb,co_ad1,co_ad2,co_ad3,co_rb,co_ra,co_cpte,co_cle,co_word1,co_word2) VALUES (1,"LE ""BON""","", "", "", "", "", "", "", "", "", "" ))"},
        {accounts::accountListStatement(), "select * from compte order by co_nucpte"},
        {accounts::accountStatement(7), "select * from compte where co_nucpte=7"},
        {accounts::accountTitleStatement(7), "select *   from compte where co_nucpte=7"},
        {accounts::deleteAccountStatement(7), "delete from compte where co_nucpte=7"},
        {accounts::deleteAccountPurchasesStatement(7), "delete from offcpt where oc_nucpt=7"},
        {accounts::pickerStatement(PickKind::Account, ""),
         "select * from compte  order by co_intit"},
        {accounts::pickerStatement(PickKind::Account, "DU"),
         R"(select * from compte  where fold(co_intit) like "DU%" order by co_intit)"},
        {accounts::pickerStatement(PickKind::Offer, R"(A"B)"),
         R"(select * from offre  where fold(o_marque) like "A""B%" order by o_marque,o_produit)"},
    };
    // Comparing as std::string makes a failure print both texts in full.
    for (const Case& c : cases)
        EXPECT_EQ(c.statement.toStdString(), c.expected);
}

TEST(AccountStatements, TheEngineRunsThemAsTyped) {
    testsupport::TempDir dir;
    // A fresh database in a temporary folder. reopenTables() runs before any statement uses the
    // tables.
    store::Database db(QString::fromStdString(dir.path().string()));
    db.reopenTables();
    AccountTexts t = texts(R"(LE "BON" COMPTE)", "Zoé");
    // Slot 10 is co_word2, the eleventh column after the number, as the check at the end reads it
    // back.
    t[10] = "relevé.pdf";
    ASSERT_TRUE(testsupport::ok(db.runStatement(accounts::insertAccountStatement(1, t))));
    t[1] = "Zoé Müller";
    ASSERT_TRUE(testsupport::ok(db.runStatement(accounts::updateAccountStatement(1, t))));
    // The filter itself holds a quote. It matches only if both the stored title and the like
    // pattern doubled it correctly, giving exactly one row.
    auto rs = db.select(accounts::pickerStatement(PickKind::Account, R"(LE "B)"));
    ASSERT_EQ(rs.rowCount(), 1u);
    EXPECT_EQ(store::fieldText(rs, "co_intit"), QString(R"(LE "BON" COMPTE)"));
    // The holder read back is the one from the update, with its non-ASCII letters intact.
    EXPECT_EQ(store::fieldText(rs, "co_nomb"), QString("Zoé Müller"));
    EXPECT_EQ(store::fieldText(rs, "co_word2"), QString("relevé.pdf"));
}

} // namespace
