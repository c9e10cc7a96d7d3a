/*
 * Tests the store layer over fresh tables in a temporary folder: table files created on first
 * open, key allocation, the engine's messages for refused statements and writes, the purchase
 * count kept on offers, a Query's signals as its rows change, the exception type for refused
 * reads, forgiving value conversions, and the value lists with their code page spellings. Each Db
 * test gets its own folder and Database, with the tables opened in SetUp, so no test sees
 * another's rows.
 */
#include "store/database.h"
#include "support/tempdir.h"

#include "dbase/table.h"

#include <QSignalSpy>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

using namespace store;
namespace fs = std::filesystem;

namespace {
struct Db : ::testing::Test {
    testsupport::TempDir dir;
    std::unique_ptr<Database> db;
    void SetUp() override {
        db = std::make_unique<Database>(QString::fromStdString(dir.path().string()));
        db->reopenTables();
    }
    // Runs st and gathers the named column of every row as text; a refused select throws rather
    // than giving an empty list.
    QStringList column(const QString& st, const char* name) {
        QStringList out;
        auto rs = db->select(st);
        for (size_t r = 0; r < rs.rowCount(); ++r)
            out << rs.value(r, rs.columnIndex(name)).toText();
        return out;
    }
};
} // namespace

// Four tables but five files, because offre also gets a .dbt beside its .dbf.
TEST_F(Db, AFirstOpenCreatesTheFourTables) {
    for (const char* f : {"compte.dbf", "offre.dbf", "offre.dbt", "offcpt.dbf", "bdvaleur.dbf"})
        EXPECT_TRUE(fs::exists(dir / f)) << f;
    EXPECT_TRUE(db->select("select * from offre").isEmpty());
}

// The key is the largest in use plus one: 1 on an empty table, 4 after keys 1 to 3, 3 once 3 is
// deleted, and still 3 after deleting 1, since the largest left is 2.
TEST_F(Db, NextKeyStartsAtOneAndReusesTheLargestAfterItsDeletion) {
    EXPECT_EQ(db->nextKey("co_nucpte", "compte").valueOr(0), 1);
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(db->runStatement(
            QString("INSERT INTO compte (co_nucpte,co_intit) VALUES (%1,\"C%1\")").arg(i)));
    EXPECT_EQ(db->nextKey("co_nucpte", "compte").valueOr(0), 4);
    ASSERT_TRUE(db->runStatement("delete from compte where co_nucpte=3"));
    EXPECT_EQ(db->nextKey("co_nucpte", "compte").valueOr(0), 3);
    ASSERT_TRUE(db->runStatement("delete from compte where co_nucpte=1"));
    EXPECT_EQ(db->nextKey("co_nucpte", "compte").valueOr(0), 3);
    // A column that does not exist gives an error result instead of a key, and valueOr is never
    // reached for it.
    const auto unchecked = db->nextKey("nosuch", "compte");
    EXPECT_FALSE(unchecked) << "a key that could not be checked as free is never handed out";
    EXPECT_TRUE(unchecked.error().contains("nosuch")) << unchecked.error().toStdString();
}

TEST_F(Db, RunStatementKeepsTheEnginesMessage) {
    // The error text is the engine's own message, checked by its start.
    const auto refused = db->runStatement("update offre set nosuch=1");
    EXPECT_FALSE(refused);
    EXPECT_TRUE(refused.error().startsWith("no such column: nosuch"))
        << refused.error().toStdString();
    const auto done = db->runStatement("update offre set o_top=\"X\"");
    // A statement that runs carries an empty error.
    EXPECT_TRUE(done);
    EXPECT_TRUE(done.error().isEmpty());
}

TEST_F(Db, ARefusedWriteIsReported) {
    // Tables opened as those of a folder that cannot be written.
    db->closeTables();
    db->setReadOnly(true);
    db->reopenTables();
    const auto refused =
        db->runStatement("INSERT INTO compte (co_nucpte,co_intit) VALUES (1,\"A\")");
    EXPECT_FALSE(refused);
    EXPECT_TRUE(refused.error().contains("read-only")) << refused.error().toStdString();
    // The refused insert left nothing in the table.
    EXPECT_TRUE(db->select("select * from compte").isEmpty());
}

TEST_F(Db, RefreshPurchaseCount) {
    EXPECT_TRUE(db->runStatement("INSERT INTO offre (o_nuoffre,o_type) VALUES (5,\"ODR\")"));
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(db->runStatement(
            QString("INSERT INTO offcpt (oc_nu,oc_nuoffre,oc_nucpt) VALUES (%1,5,1)").arg(i)));
    // o_nbachat becomes the number of offcpt rows for offer 5: 3, then 2 once oc_nu 2 is deleted;
    // with the tables closed the call returns false.
    EXPECT_TRUE(db->refreshPurchaseCount(5));
    EXPECT_EQ(column("select * from offre where o_nuoffre=5", "o_nbachat"), QStringList{"3"});
    EXPECT_TRUE(db->runStatement("delete from offcpt where oc_nu=2"));
    EXPECT_TRUE(db->refreshPurchaseCount(5));
    EXPECT_EQ(column("select * from offre where o_nuoffre=5", "o_nbachat"), QStringList{"2"});
    db->closeTables();
    EXPECT_FALSE(db->refreshPurchaseCount(5)) << "a count not refreshed is told";
}

TEST_F(Db, QueriesSignalTheirChanges) {
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(db->runStatement(
            QString("INSERT INTO compte (co_nucpte,co_intit) VALUES (%1,\"C%1\")").arg(i)));
    Query q("xQuery1", *db);
    QSignalSpy reset(&q, &Query::reset), changed(&q, &Query::rowChanged),
        removed(&q, &Query::rowRemoved);
    // Opening the statement emits reset once and loads the three rows.
    openQuery(q, "select * from compte order by co_nucpte");
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(q.rows().rowCount(), 3u);
    // Rows count from 0, so row 1 is the one holding C2.
    q.setCurrentRow(1);
    // patchCurrent changes only the query's row: rowChanged fires and the list reads PATCHED,
    // while the table still holds C2.
    q.patchCurrent({{"co_intit", store::Value::text("PATCHED")}});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(fieldText(q.rows(), "co_intit"), "PATCHED");
    EXPECT_EQ(column("select * from compte where co_nucpte=2", "co_intit"), QStringList{"C2"});
    q.deleteCurrent();
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(q.rows().rowCount(), 2u);
    // A refused statement throws and leaves the query with no rows.
    EXPECT_THROW(openQuery(q, "select * from nowhere"), std::exception);
    EXPECT_EQ(q.rows().rowCount(), 0u) << "a failing statement leaves the list empty";
}

// Windows catch one store type for every read the engine refuses, and are
// told the engine's reason.
TEST_F(Db, RefusedReadsThrowStatementErrorWithTheEnginesMessage) {
    ASSERT_TRUE(db->runStatement("INSERT INTO compte (co_nucpte,co_intit) VALUES (1,\"A\")"));
    Query q("xQuery1", *db);
    openQuery(q, "select * from compte");
    // Each case must raise a StatementError whose text names the engine's reason; any other
    // exception type, or none at all, fails the case.
    const struct {
        const char* what;
        std::function<void()> read;
        const char* message;
    } cases[] = {
        {"an unknown table", [&] { (void)db->select("select * from nowhere"); }, "nowhere"},
        {"a list's statement", [&] { openQuery(q, "select nosuch from compte"); }, "nosuch"},
        {"a field not selected", [&] { (void)fieldInt(db->select("select * from compte"), "x"); },
         "'x' not found"},
        {"a field past the last row",
         [&] {
             Rows rows = db->select("select * from compte");
             // next moves past the only row, so no row is current when the field is read.
             rows.next();
             (void)fieldText(rows, "co_intit");
         },
         "No current record"},
        {"a patch of a field not selected",
         [&] {
             // The query is reopened first, because the previous case left it empty after its
             // refused statement.
             openQuery(q, "select * from compte");
             q.patchCurrent({{"nosuch", Value::integer(1)}});
         },
         "nosuch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.read();
            ADD_FAILURE() << "no exception";
        } catch (const StatementError& e) {
            EXPECT_TRUE(QString(e.what()).contains(c.message)) << e.what();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "not a StatementError: " << e.what();
        }
    }
}

// A cell read as the windows show it, whatever kind the engine gave.
TEST(StoreValue, ConversionsAreForgiving) {
    // Worked: a date reads as the integer 20040305 and the text "20040305", and the integer
    // 20040305 reads back as 2004-03-05; "12" as text reads 12, other text reads 0 with no date;
    // an invalid date counts as empty while the integer 0 does not.
    const struct {
        const char* what;
        Value value;
        qint64 integer;
        QString text;
        QDate date;
    } cases[] = {
        {"empty", Value(), 0, "", QDate()},
        {"a date", Value::date(QDate(2004, 3, 5)), 20040305, "20040305", QDate(2004, 3, 5)},
        {"an invalid date is empty", Value::date(QDate()), 0, "", QDate()},
        {"a whole number as yyyymmdd", Value::integer(20040305), 20040305, "20040305",
         QDate(2004, 3, 5)},
        {"text", Value::text(QString::fromUtf8("ÉTÉ")), 0, QString::fromUtf8("ÉTÉ"), QDate()},
        {"digits as text", Value::text("12"), 12, "12", QDate()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.value.toInteger(), c.integer);
        EXPECT_EQ(c.value.toText(), c.text);
        EXPECT_EQ(c.value.toDate(), c.date);
    }
    EXPECT_TRUE(Value::date(QDate()).isEmpty());
    EXPECT_FALSE(Value::integer(0).isEmpty());
}

TEST_F(Db, ValueLists) {
    // Remembered once; the tenth and later values are still offered; accents
    // survive the OEM table; each list clears alone.
    EXPECT_TRUE(rememberValue(*db, ValueList::Brands, "MARQUE1"));
    // The second call succeeds but adds nothing.
    EXPECT_TRUE(rememberValue(*db, ValueList::Brands, "MARQUE1"));
    EXPECT_EQ(valueList(*db, ValueList::Brands), QStringList{"MARQUE1"});
    // B02 to B12 are zero-padded, so as text they sort in numeric order; with MARQUE1 and the
    // accented value that makes 13.
    for (int i = 2; i <= 12; ++i)
        EXPECT_TRUE(
            rememberValue(*db, ValueList::Brands, QString("B%1").arg(i, 2, 10, QChar('0'))));
    EXPECT_TRUE(rememberValue(*db, ValueList::Brands, "ÉCLAIR & CRÈME"));
    QStringList brands = valueList(*db, ValueList::Brands);
    EXPECT_EQ(brands.size(), 13);
    EXPECT_EQ(brands.first(), "B02");
    // In dictionary order: É with the E.
    EXPECT_EQ(brands[11], "ÉCLAIR & CRÈME");
    EXPECT_EQ(brands.last(), "MARQUE1");
    EXPECT_TRUE(brands.contains("B12"));
    // The largest b_nuordre read here stays 9 although 13 values are kept and all are still
    // listed.
    EXPECT_EQ(column("select max(b_nuordre) as nb from bdvaleur where b_type=2", "nb"),
              QStringList{"9"});

    EXPECT_TRUE(rememberValue(*db, ValueList::Handlers, "HIGHCO"));
    EXPECT_TRUE(rememberValue(*db, ValueList::Recipients, "jean@example.org"));
    // The same address in another case is kept as a second entry.
    EXPECT_TRUE(rememberValue(*db, ValueList::Recipients, "JEAN@EXAMPLE.ORG"));
    EXPECT_EQ(valueList(*db, ValueList::Recipients).size(), 2) << "recipients keep their case";
    const QString longOne = "a.very.long.address.indeed@example.org";
    EXPECT_TRUE(rememberValue(*db, ValueList::Recipients, longOne));
    EXPECT_TRUE(rememberValue(*db, ValueList::Recipients, longOne));
    EXPECT_EQ(valueList(*db, ValueList::Recipients).size(), 3)
        << "a long value is kept once, cut to 30 characters";
    // Only the first 30 characters are stored, and the second call matches that cut value, so it
    // adds nothing.
    EXPECT_TRUE(valueList(*db, ValueList::Recipients).contains(longOne.left(30)));
    EXPECT_TRUE(rememberValue(*db, ValueList::Handlers, "LE \"BON\" GESTIONNAIRE"));
    EXPECT_TRUE(valueList(*db, ValueList::Handlers).contains("LE \"BON\" GESTIONNAIRE"));
    EXPECT_TRUE(forgetValue(*db, ValueList::Handlers, "LE \"BON\" GESTIONNAIRE"));
    // Forgetting an empty value succeeds and removes nothing; the recipients still number 3 below.
    EXPECT_TRUE(forgetValue(*db, ValueList::Recipients, ""));
    EXPECT_EQ(valueList(*db, ValueList::Handlers), QStringList{"HIGHCO"});

    // Clearing Brands leaves the other two lists as they were.
    EXPECT_TRUE(clearValues(*db, ValueList::Brands));
    EXPECT_TRUE(valueList(*db, ValueList::Brands).isEmpty());
    EXPECT_EQ(valueList(*db, ValueList::Handlers), QStringList{"HIGHCO"});
    EXPECT_EQ(valueList(*db, ValueList::Recipients).size(), 3);

    // The accented value is in code page 850 on disk.
    db->closeTables();
    // Opened for reading only, so the check writes nothing to the file.
    auto t = dbase::Table::open(dir / "bdvaleur.dbf", {.readOnly = true});
    EXPECT_EQ(t->codePage(), dbase::CodePage::Cp850);
}

// Code page 850 lacks some letters of the tables in Windows-1252: the value
// list spells them out, and looks a value up spelt the same way, so it is
// never added twice; forgetting it finds it too.
TEST_F(Db, ValuesSpeltForCodePage850AreRememberedOnce) {
    struct Case {
        QString typed;
        QString kept;
    };
    // Letters missing from 850 are spelt out: Œ as OE, € as EUR, ‰ as o/oo, ™ as TM. Spelling
    // comes before the 30-character cut: CŒ as COE would make 31 characters, so the kept value
    // ends in O. A character with no usual spelling becomes one "?" each.
    const Case cases[] = {
        {QString::fromUtf8("CŒUR DE LION"), "COEUR DE LION"},
        {QString::fromUtf8("bœuf"), "boeuf"},
        {QString::fromUtf8("PRIX 5 € ‰"), "PRIX 5 EUR o/oo"},
        {QString::fromUtf8("ŸVES – “LE” ™"), "YVES - \"LE\" TM"},
        {QString::fromUtf8("ÉCLAIR ß"), QString::fromUtf8("ÉCLAIR ß")}, // 850 has both
        {QString::fromUtf8("ABCDEFGHIJKLMNOPQRSTUVWXYZABCŒ"), "ABCDEFGHIJKLMNOPQRSTUVWXYZABCO"},
        {QString::fromUtf8("日本"), "??"}, // no usual spelling: the field's "?"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Cleared at each case, so the list holds only this case's value.
        EXPECT_TRUE(clearValues(*db, ValueList::Brands));
        EXPECT_TRUE(rememberValue(*db, ValueList::Brands, c.typed));
        EXPECT_TRUE(rememberValue(*db, ValueList::Brands, c.typed));
        EXPECT_EQ(valueList(*db, ValueList::Brands), QStringList{c.kept});
        // Forgetting with the typed spelling finds the spelt-out value that was stored.
        EXPECT_TRUE(forgetValue(*db, ValueList::Brands, c.typed));
        EXPECT_TRUE(valueList(*db, ValueList::Brands).isEmpty());
    }

    // A value list kept in Windows-1252 (its file's mark) holds them as typed.
    db->closeTables();
    // The old table and its .mdx are removed, then bdvaleur is recreated with the value list's
    // fields under a Windows-1252 mark.
    fs::remove(dir / "bdvaleur.dbf");
    fs::remove(dir / "bdvaleur.mdx");
    dbase::Table::create(
        dir / "bdvaleur.dbf",
        {{"B_TYPE", 'N', 1, 0}, {"B_NUORDRE", 'N', 1, 0}, {"B_LIBELLE", 'C', 30, 0}},
        dbase::CodePage::Windows1252);
    // Reopening picks up the recreated file and its mark.
    db->reopenTables();
    EXPECT_TRUE(rememberValue(*db, ValueList::Brands, QString::fromUtf8("CŒUR")));
    EXPECT_TRUE(rememberValue(*db, ValueList::Brands, QString::fromUtf8("CŒUR")));
    // Under the 1252 mark, Œ is stored as typed, and the second call still finds it.
    EXPECT_EQ(valueList(*db, ValueList::Brands), QStringList{QString::fromUtf8("CŒUR")});
}
