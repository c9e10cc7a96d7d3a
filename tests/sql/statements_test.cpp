// The application's own statements, as its windows build them, over a small
// data set, with the rows each must return.

#include "fixture.h"

#include <gtest/gtest.h>

using sqltest::DataFolder;
using Rows = std::vector<std::string>;

namespace {

// One read check: what labels the failure trace, columns picks the values rows() joins per row,
// and expected lists the rows in the order the statement must return them.
struct ReadCase {
    const char* what;
    const char* statement;
    std::vector<std::string> columns;
    Rows expected;
};

// Three-way join of purchases with their offer and account; it ends inside the where clause, so
// cases append further "and" conditions or an order by.
const std::string kPurchaseJoin =
    "select * from offcpt , offre , compte  where offcpt.oc_nuoffre=offre.o_nuoffre "
    " and offcpt.oc_nucpt= compte.co_nucpte";
// Per-account totals for 2004. Account 2 has purchases 2, 6 and 8 that year, giving count 3, paid
// 250+300+49900 = 50450 and refunded 0+345+0 = 345; purchases 3 and 5 of account 1 fall outside
// the range.
const std::string kStatsByAccount = "select oc_nucpt,co_intit, count(oc_nuoffre) as nbachat, "
                                    "sum(oc_mtp) as mtachat ,  sum(oc_mtremb) as mtremb "
                                    " from offcpt, compte where  compte.co_nucpte=offcpt.oc_nucpt  "
                                    "and (oc_datea between #01/01/2004# and "
                                    "#31/12/2004# )  group by co_intit ";

// The built statements are static, so the c_str() pointers stored in the returned cases stay valid
// after return and across calls from both tests.
std::vector<ReadCase> readCases() {
    static const std::string q = kPurchaseJoin, s = kStatsByAccount;
    // Dates are stored as yyyymmdd numbers, so this orders purchase 5 (2003), then 6, 1, 2, 7, 4,
    // 8 (2004), then 3 (2005).
    static const std::string purchasesByDate = q + " order by oc_datea ";
    // Keeps accounts 1 and 2 by title, then drops purchase 3 for its refund base 199, and
    // purchases 5 and 6 for dates before 01/03/2004, leaving 1, 2 and 8.
    static const std::string purchasesFiltered =
        q + " and  co_intit like \"DU%\" and  oc_mtrb>=250 and  oc_datea >= "
            "#01/03/2004# order by co_intit , oc_datea ";
    // Descending title puts account 3 first, then 2, then 1, each with its newest purchase first:
    // 4, 7, then 8, 2, 6, then 3, 1, 5.
    static const std::string purchasesByAccountDesc =
        q + " order by co_intit  desc , oc_datea  desc ";
    // Offer 1 has purchases 1, 2 and 7, dated 5, 6 and 7 March 2004.
    static const std::string offerPurchases = q + " and offcpt.oc_nuoffre=1 order by oc_datea";
    // The three dates differ, so the second key never decides and the order is simply 7, 2, 1.
    static const std::string offerPurchasesDesc =
        q + " and offcpt.oc_nuoffre=1 order by  oc_datea  desc  , co_intit  desc ";
    static const std::string statsByName = s + " order by co_intit ";
    // Column 4 of the select list is mtachat, so accounts come out at 50450, 1149, then 250.
    static const std::string statsByAmount = s + " order by 4  DESC ";
    // Several expectations follow from the engine's comparisons. Texts compare by code, so in the
    // offer picker the brand starting with a digit (offer 6) leads and the lower-case brand of
    // offer 3 follows every capitalised one. like is case-sensitive, so "du%" finds nothing, while
    // upper() must also raise accented letters for the accented capital pattern to reach offer 3.
    // Dates read back as yyyymmdd text, max over no rows reads back as empty text, and o_nbachat
    // values are the ones fill() counted.
    return {
        {"accounts list",
         "select * from compte order by co_nucpte",
         {"co_nucpte"},
         {"1", "2", "3"}},
        {"account picker with a filter",
         "select * from compte  where co_intit like \"DU%\" order by co_intit",
         {"co_nucpte", "co_intit"},
         {"1|DUPONT JEAN", "2|DURAND MARIE"}},
        {"account picker, lower-case filter finds nothing",
         "select * from compte  where co_intit like \"du%\" order by co_intit",
         {"co_nucpte"},
         {}},
        {"offer picker",
         "select * from offre  order by o_marque,o_produit",
         {"o_nuoffre"},
         {"6", "2", "4", "5", "1", "3"}},
        {"offer picker with a filter",
         "select * from offre  where o_marque like \"NES%\" order by o_marque,o_produit",
         {"o_nuoffre"},
         {"1"}},
        {"offers list, default sort",
         "select * from offre order by  o_type  ,   o_marque   ,  o_produit ",
         {"o_nuoffre"},
         {"6", "5", "4", "1", "3", "2"}},
        {"offers list, sort reversed",
         "select * from offre order by  o_type  desc  ,   o_marque  desc   ,  o_produit  desc ",
         {"o_nuoffre"},
         {"2", "3", "1", "4", "5", "6"}},
        {"offers criteria example",
         "select * from offre where  o_type like \"ODR%\" and  upper(o_marque) like \"NES%\" and  "
         "(  o_datefin  >= "
         "#12/05/2004# or o_datefin =#01/01/1990# )  order by  o_marque  , o_produit ",
         {"o_nuoffre"},
         {"1"}},
        {"brand criterion in capitals matches accented lower case",
         "select * from offre where  upper(o_marque) like \"NESTLÉ%\" order by  o_marque  , "
         "o_produit ",
         {"o_nuoffre", "o_marque"},
         {"1|NESTLÉ", "3|nestlé minor"}},
        {"proof and selection criteria",
         "select * from offre where  o_preuve=\"N\" and  o_top=\"X\" order by  o_produit ",
         {"o_nuoffre"},
         {"4"}},
        {"site number and purchase count criteria",
         "select * from offre where  o_numzelt =  1001 and  o_nbachat <  5",
         {"o_nuoffre", "o_nbachat"},
         {"1|3"}},
        {"offers not ended, or without end date",
         "select * from offre where  (  o_datefin  >= #01/01/2005# or o_datefin =#01/01/1990# )  "
         "order by  o_datefin  "
         ",   o_marque  ,  o_produit ",
         {"o_nuoffre", "o_datefin"},
         {"2|19900101", "4|20050630", "6|20061231"}},
        {"offers counter, total", "select count(*) as nb from offre", {"nb"}, {"6"}},
        {"offers counter, matching",
         "select count(*) as nb from offre where  o_type like \"B%\"",
         {"nb"},
         {"2"}},
        {"Belgian offers by type range",
         "select * from offre where  o_type>\"BAA\" and o_type<\"BZZ\"",
         {"o_nuoffre"},
         {"4", "5"}},
        {"highest Belgian site number",
         "select max(o_numzelt) as nb from offre where  o_type>\"BAA\" and o_type<\"BZZ\"",
         {"nb"},
         {"2002"}},
        {"offer by site number", "select * from offre where o_numzelt=1002", {"o_nuoffre"}, {"3"}},
        {"offer by number",
         "select *   from offre where o_nuoffre=6",
         {"o_marque", "o_produit"},
         {"12\" TV|ÉCRAN 100%_NET"}},
        {"offer memo texts exactly",
         "select * from offre where o_nuoffre=1",
         {"o_adresse", "o_cbcomp"},
         {"HIGHCO\nBP 10\n13100 AIX|3017620422003\n3017620422004"}},
        {"offer without purchases has none",
         "select * from offcpt where oc_nuoffre=99",
         {"oc_nu"},
         {}},
        {"purchases list",
         purchasesByDate.c_str(),
         {"oc_nu"},
         {"5", "6", "1", "2", "7", "4", "8", "3"}},
        {"purchases list with criteria",
         purchasesFiltered.c_str(),
         {"oc_nu", "co_intit"},
         {"1|DUPONT JEAN", "2|DURAND MARIE", "8|DURAND MARIE"}},
        {"purchases sorted by account, descending",
         purchasesByAccountDesc.c_str(),
         {"oc_nu"},
         {"4", "7", "8", "2", "6", "3", "1", "5"}},
        {"purchases of one offer",
         offerPurchases.c_str(),
         {"oc_nu", "co_intit"},
         {"1|DUPONT JEAN", "2|DURAND MARIE", "7|MARTIN PAUL"}},
        {"purchases of one offer, newest first",
         offerPurchasesDesc.c_str(),
         {"oc_nu"},
         {"7", "2", "1"}},
        {"printed list of offers with a barcode",
         "select * from offre where  o_preuve=\"O\" and length(o_cb)>0  order by  o_type  ,   "
         "o_marque   ,  o_produit ",
         {"o_nuoffre"},
         {"1"}},
        {"purchases of an offer being created",
         "select * from offcpt,  compte  where   offcpt.oc_nucpt= compte.co_nucpte and "
         "offcpt.oc_nuoffre=1 order by "
         "oc_datea",
         {"oc_nu"},
         {"1", "2", "7"}},
        {"refund entry",
         "select * from OFFCPT,compte,offre  where oc_nu=2 and compte.co_nucpte=offcpt.oc_nucpt "
         "and "
         "offre.o_nuoffre=oc_nuoffre ",
         {"oc_nu", "co_intit", "o_marque", "oc_comgene"},
         {"2|DURAND MARIE|NESTLÉ|ticket 100% _ \\ perdu"}},
        {"statistics totals",
         "select count(*) as nb, sum(oc_mtp) as mt1 , sum(oc_mtrb) as mt2, sum(oc_mtremb) as mt3  "
         "from offcpt where "
         "(oc_datea between #01/01/2004# and #31/12/2004# )",
         {"nb", "mt1", "mt2", "mt3"},
         {"6|51849|12039|845"}},
        {"statistics refunds",
         "select count(*) as nb from offcpt where oc_dater between #01/01/2004# and #31/12/2004# "
         "and oc_mtremb>0",
         {"nb"},
         {"3"}},
        {"statistics per account",
         statsByName.c_str(),
         {"oc_nucpt", "co_intit", "nbachat", "mtachat", "mtremb"},
         {"1|DUPONT JEAN|1|250|250", "2|DURAND MARIE|3|50450|345", "3|MARTIN PAUL|2|1149|250"}},
        {"statistics per account by amount",
         statsByAmount.c_str(),
         {"co_intit"},
         {"DURAND MARIE", "MARTIN PAUL", "DUPONT JEAN"}},
        {"next purchase number", "select max(oc_nu) as nb from offcpt", {"nb"}, {"8"}},
        {"next ordinal of a value list",
         "select max(b_nuordre) as nb from bdvaleur where b_type=2",
         {"nb"},
         {"2"}},
        {"next ordinal of an empty value list",
         "select max(b_nuordre) as nb from bdvaleur where b_type=9",
         {"nb"},
         {""}},
        {"value list",
         "select * from bdvaleur where b_type=2 order by b_libelle",
         {"b_libelle"},
         {"DANONE", "NESTLÉ"}},
        {"remembered value look-up",
         "select * from bdvaleur where b_type=2 and b_libelle=\"NESTLÉ\"",
         {"b_nuordre"},
         {"1"}},
        {"purge candidates",
         "select * from offre  where o_datefin <#01/01/2004#",
         {"o_nuoffre"},
         {"2", "3"}},
        {"unrefunded purchases of an offer",
         "select count(*) as nb from offcpt where oc_nuoffre=1 and oc_topremb=\"N\"",
         {"nb"},
         {"1"}},
        {"offers with a barcode",
         "select * from offre where  length(o_cb)>0  order by  o_marque  , o_produit ",
         {"o_nuoffre"},
         {"4", "1"}},
        {"purchase count of an offer",
         "select count(*) as nb from offcpt where oc_nuoffre=1",
         {"nb"},
         {"3"}},
        {"account title",
         "select *   from compte where co_nucpte=2",
         {"co_intit"},
         {"DURAND MARIE"}},
        {"purchase by number",
         "select * from OFFCPT where oc_nu=8",
         {"oc_mtp", "oc_dater", "oc_topremb"},
         {"49900|19900101|N"}},
        {"names and keywords in any case",
         "SELECT * FROM Offre WHERE O_NuOffre=5 ORDER BY o_MARQUE DESC",
         {"O_NUOFFRE"},
         {"5"}},
    };
}

} // namespace

// One filled folder serves every case because reads change nothing; the try block turns an
// exception into a failure for that statement alone, so later cases still run.
TEST(Statements, ReadsReturnTheirRows) {
    DataFolder db;
    db.fill();
    for (const auto& c : readCases()) {
        SCOPED_TRACE(c.what);
        try {
            // Whole ordered lists are compared, so a missing row, an extra row or another order
            // each fail. The totals case, for instance, adds the six 2004 purchases to 51849 paid,
            // 12039 refund base and 845 refunded.
            EXPECT_EQ(db.rows(c.statement, c.columns), c.expected) << c.statement;
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.statement << "\n" << e.what();
        }
    }
}

// Each case runs its statements on a freshly filled folder, so no case sees another's changes,
// then checks the result twice, before and after reopen().
TEST(Statements, ChangesDoWhatTheySay) {
    // The statements run in order before check is queried; columns and expected work as in
    // ReadCase.
    struct Case {
        const char* what;
        std::vector<std::string> statements;
        const char* check;
        std::vector<std::string> columns;
        Rows expected;
    };
    // Expectations build on fill(): marking by management name adds offers 5 and 6 to 1 and 4,
    // which are already marked; deleting offer 1 and its purchases 1, 2 and 7 leaves 5 of 8. The
    // o_nbachat recount is a separate update, as in fill(), so an offer changed without touching
    // its purchases keeps the 1 that fill() gave it. In the last case only the pattern's final %
    // is a wildcard; its inner % and _ are literal.
    const std::vector<Case> cases = {
        {"mark the offers matching the criteria",
         {"UPDATE offre  SET o_top=\"X\" where  o_gestion like \"SOGEC%\""},
         "select * from offre where o_top=\"X\" order by o_nuoffre",
         {"o_nuoffre"},
         {"1", "4", "5", "6"}},
        {"unmark every offer",
         {"UPDATE offre  SET o_top=\" \""},
         "select count(*) as nb from offre where o_top=\"X\"",
         {"nb"},
         {"0"}},
        {"toggle one mark",
         {"UPDATE offre  SET o_top=\" \" WHERE o_nuoffre=1"},
         "select * from offre where o_top=\"X\"",
         {"o_nuoffre"},
         {"4"}},
        {"refund entry",
         {"UPDATE OFFCPT SET OC_MTREMB=295, OC_DATER=#01/05/2004#, OC_TOPREMB=\"O\", "
          "OC_COMMENT=\"reçu\" WHERE OC_NU=2"},
         "select * from offcpt where oc_nu=2",
         {"oc_mtremb", "oc_dater", "oc_topremb", "oc_comment", "oc_comgene"},
         {"295|20040501|O|reçu|ticket 100% _ \\ perdu"}},
        {"purchase change",
         {"UPDATE OFFCPT  SET OC_DATEA=#08/03/2004#, OC_MTP=260, OC_MTRB=260, OC_MTREMB=0, "
          "OC_DATER=#01/01/1990#, "
          "OC_COMMENT=\"\", OC_TOPREMB=\"N\"  WHERE OC_NU=1"},
         "select * from offcpt where oc_nu=1",
         {"oc_datea", "oc_mtp", "oc_dater", "oc_topremb"},
         {"20040308|260|19900101|N"}},
        {"purchase deletion and recount",
         {"delete from offcpt where oc_nu=8", "update offre set o_nbachat=0 where o_nuoffre=6"},
         "select * from offre where o_nuoffre=6",
         {"o_nbachat"},
         {"0"}},
        {"account deletion with its purchases",
         {"delete from compte where co_nucpte=3", "delete from offcpt where oc_nucpt=3"},
         "select * from offcpt order by oc_nu",
         {"oc_nu"},
         {"1", "2", "3", "5", "6", "8"}},
        {"offer deletion with its purchases",
         {"delete from offre where o_nuoffre=1", "delete from offcpt where oc_nuoffre=1"},
         "select count(*) as nb from offcpt",
         {"nb"},
         {"5"}},
        {"one remembered value removed",
         {"delete from bdvaleur where b_type=2 and b_libelle=\"NESTLÉ\""},
         "select * from bdvaleur order by b_type, b_libelle",
         {"b_type", "b_libelle"},
         {"1|HIGHCO", "2|DANONE", "3|jean@example.org"}},
        {"a list cleared",
         {"delete from bdvaleur where b_type=2"},
         "select * from bdvaleur order by b_type",
         {"b_type"},
         {"1", "3"}},
        {"account change",
         {"UPDATE COMPTE  SET CO_INTIT=\"COMPTE JOINT\", CO_NOMB=\"Titulaire\", CO_AD1=\"\", "
          "CO_AD2=\"\", CO_AD3=\"\", "
          "CO_RB=\"\", CO_RA=\"\", CO_CPTE=\"\", CO_CLE=\"\", CO_WORD1=\"\", CO_WORD2=\"\" WHERE "
          "CO_NUCPTE=3"},
         "select * from compte where co_nucpte=3",
         {"co_intit", "co_nomb"},
         {"COMPTE JOINT|Titulaire"}},
        {"offer change",
         {"UPDATE OFFRE  SET O_TYPE=\"PR\", O_MARQUE=\"DANONE\", O_PRODUIT=\"YAOURT 4X\", "
          "O_CB=\"\", "
          "O_DATEDEB=#01/01/1990#, O_DATEFIN=#31/12/2005#, O_CONDITI=\"a\", O_ADRESSE=\"b\", "
          "O_PREUVE=\"O\", "
          "O_GESTION=\"X\", O_FRAISP=\"N\" WHERE O_NUOFFRE=2",
          "update offre  set o_numzelt=77 WHERE O_NUOFFRE=2",
          "update offre  set o_cbcomp=\"1\n2\", o_rayon=\"FRAIS\" WHERE O_NUOFFRE=2"},
         "select * from offre where o_numzelt=77",
         {"o_nuoffre", "o_produit", "o_datefin", "o_cbcomp", "o_nbachat"},
         {"2|YAOURT 4X|20051231|1\n2|1"}},
        {"the tenth value of a list reads back 0 as its ordinal",
         {"INSERT INTO bdvaleur (b_type,b_nuordre,b_libelle) VALUES (2,10,\"MARQUE10\" )"},
         "select * from bdvaleur where b_libelle=\"MARQUE10\"",
         {"b_nuordre"},
         {"0"}},
        {"an imported offer, then its update from a second record",
         {"INSERT INTO OFFRE (o_nuoffre,o_type,o_marque,o_produit,o_cb, o_datedeb,o_datefin, "
          "o_conditi,o_adresse,"
          "o_preuve,o_gestion,o_fraisp,o_numzelt) VALUES (7,\"PAR\",\"MILKA\", \"TABLETTE\", \"\", "
          "#01/01/2005#, "
          "#01/01/1990#, \"\", \"\", \"N\", \"HIGHCO\", \"N\",  3001)",
          "update offre  set  o_marque=\"MILKA\", o_produit=\"TABLETTE 100G\", "
          "o_datedeb=#01/01/2005#, "
          "o_datefin=#30/06/2005#, o_preuve=\"O\", o_gestion=\"HIGHCO\", o_fraisp=\"N\" WHERE "
          "O_NUOFFRE=7",
          "update offre  set  O_ADRESSE=\"HIGHCO\r\nBP 7\" WHERE O_NUOFFRE=7",
          "update offre  set o_cbcomp=\"1\r\n2\",  o_rayon=\"ÉPICERIE\" WHERE O_NUOFFRE=7"},
         "select * from offre where o_numzelt=3001",
         {"o_nuoffre", "o_type", "o_produit", "o_datefin", "o_preuve", "o_adresse", "o_rayon"},
         {"7|PAR|TABLETTE 100G|20050630|O|HIGHCO\r\nBP 7|ÉPICERIE"}},
        {"an insert naming some columns leaves the others empty",
         {"INSERT INTO offre (o_nuoffre,o_type) VALUES (9,\"PR\")"},
         "select * from offre where o_nuoffre=9",
         {"o_marque", "o_nbachat", "o_top", "o_datefin", "o_conditi"},
         {"|0|||"}},
        {"a text with quotes, percent, underscore, backslash and line breaks",
         {"update offre set o_produit=\"12\"\" TV 50% _x_ \\ \", o_conditi=\"ligne 1\r\nligne 2  "
          "\" where o_nuoffre=2"},
         "select * from offre where o_produit like \"12\"\" TV 50% _x_%\"",
         {"o_produit", "o_conditi"},
         {"12\" TV 50% _x_ \\|ligne 1\r\nligne 2  "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new DataFolder per case gives it its own temporary folder.
        DataFolder db;
        db.fill();
        try {
            // A statement that throws skips the remaining statements and both checks; the catch
            // reports it as one failure.
            for (const auto& st : c.statements)
                db.run(st);
            EXPECT_EQ(db.rows(c.check, c.columns), c.expected);
            // Closing and reopening the tables from their files makes the second check read what
            // was written rather than what the engine held.
            db.reopen(); // and it is on disk
            EXPECT_EQ(db.rows(c.check, c.columns), c.expected);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

// Compares two routes through one engine for every read statement: column count, each column's
// name and type, then every row at the same position.
TEST(Statements, WideReadsGiveTheSameRowsAsTheEngine) {
    // Plain select * statements read their rows after SQLite ordered the
    // record numbers; every value must be what the engine itself returns.
    DataFolder db;
    db.fill();
    // Offer 5's end date becomes empty text instead of a date number, so the comparison also
    // covers such a value; its barcode was already empty.
    db.run("update offre set o_cb=\"\", o_datefin=\"\" where o_nuoffre=5");
    std::vector<std::string> statements;
    for (const auto& c : readCases())
        statements.push_back(c.statement);
    // A join ordered by a descending text with oc_nu breaking ties, and an in list, extend the
    // readCases() statements.
    statements.push_back(
        "select * from offcpt, offre, compte where oc_nuoffre=o_nuoffre and oc_nucpt=co_nucpte "
        "order by o_marque desc, oc_nu");
    statements.push_back("select * from offre where o_nuoffre in (1, 2) order by o_nuoffre desc");
    for (const auto& st : statements) {
        SCOPED_TRACE(st);
        // The switch is set before the wide query and cleared before the plain one, so each pair
        // reads the same data with only the route differing.
        db.engine().setWideReads(true);
        auto wide = db.engine().query(st);
        db.engine().setWideReads(false);
        auto plain = db.engine().query(st);
        // ASSERT ends the whole test on a count mismatch, because the loops below index both
        // results by the wide one's counts.
        ASSERT_EQ(wide->columnCount(), plain->columnCount());
        ASSERT_EQ(wide->rowCount(), plain->rowCount());
        for (int c = 0; c < wide->columnCount(); ++c) {
            EXPECT_EQ(wide->column(c).name, plain->column(c).name);
            EXPECT_EQ(wide->column(c).type, plain->column(c).type) << wide->column(c).name;
        }
        for (size_t r = 0; r < wide->rowCount(); ++r)
            EXPECT_EQ(wide->row(r), plain->row(r)) << "row " << r;
    }
}
