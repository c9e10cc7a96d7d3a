/*
 * Tests of the SQL engine over dBase tables. Each test builds a fresh DataFolder, usually fills
 * it, and runs statements through it. It reads results either from a result set or from db.rows,
 * which gives one string per row with the chosen columns joined by '|'. Result sets must stay
 * snapshots through later updates, deletes, rollbacks, packs, reopening and change groups. Plans
 * shown by EXPLAIN QUERY PLAN must use key look-ups rather than scans, key look-ups must agree
 * with plain comparisons, and errors must carry the engine's message and position.
 */
#include "fixture.h"

#include "sql/error.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <functional>

using sqltest::DataFolder;
namespace fs = std::filesystem;

// A fresh set stands on its first row. Column names are matched without regard to case, as
// CO_INTIT and co_intit show.
TEST(Engine, ResultSetsAreDetachedCopies) {
    DataFolder db;
    db.fill();
    auto rs = db.engine().query("select * from compte order by co_nucpte");
    ASSERT_EQ(rs->rowCount(), 3u);
    EXPECT_EQ(rs->field("CO_INTIT").toText(), "DUPONT JEAN");
    EXPECT_EQ(rs->field("co_nucpte").kind(), sql::Value::Kind::Integer);
    // next() returns true while it lands on a row, so the cursor moves to the second account.
    EXPECT_TRUE(rs->next());
    EXPECT_EQ(rs->field("co_intit").toText(), "DURAND MARIE");

    // Patch and delete in memory only.
    rs->setFields(
        {{"co_intit", sql::Value::text("CHANGED")}, {"co_nucpte", sql::Value::integer(42)}});
    // setFields patched the current row, the second one.
    EXPECT_EQ(rs->field("co_intit").toText(), "CHANGED");
    // Deleting row 0 leaves two rows and puts the cursor on the former row 1, which holds the
    // patch, so co_nucpte reads 42.
    rs->first();
    rs->deleteCurrentRow();
    EXPECT_EQ(rs->rowCount(), 2u);
    EXPECT_EQ(rs->field("co_nucpte").toInteger(), 42);
    // The patch and the delete never reached the table: a fresh query still sees the three
    // original names.
    EXPECT_EQ(db.rows("select * from compte order by co_nucpte", {"co_intit"}),
              (std::vector<std::string>{"DUPONT JEAN", "DURAND MARIE", "MARTIN PAUL"}));

    // A later change does not reach a result already read.
    db.run("update compte set co_intit=\"NEW\" where co_nucpte=3");
    // After the delete, row 1 is the former row 2 (co_nucpte 3). Reading by index still gives its
    // old name, not the NEW written to the table.
    EXPECT_EQ(rs->value(1, rs->columnIndex("co_intit")).toText(), "MARTIN PAUL");

    EXPECT_THROW(rs->field("nothing"), sql::Error);
    // The cursor is on row 0 of two rows, so two next() calls move past the last row.
    rs->next();
    rs->next();
    EXPECT_TRUE(rs->eof());
    // Once eof() is true, a field read throws just as an unknown column does.
    EXPECT_THROW(rs->field("co_intit"), sql::Error);
}

// Offers that match no purchase, until the table and its memo file are too
// large to be read at random through their mappings.
void growPastTheMappedSize(dbase::Table& offre) {
    // Only the number, brand and memo fields are set; the other values stay default-constructed.
    const int number = offre.fieldIndex("o_nuoffre"), brand = offre.fieldIndex("o_marque"),
              memo = offre.fieldIndex("o_conditi");
    std::vector<dbase::Value> values(offre.fields().size());
    // The same 600-character memo goes with every record, so the memo file grows together with the
    // table.
    values[memo] = dbase::Value::text(std::string(600, 'x'));
    // 8u << 20 is 8 MiB. The loop appends until the record data passes that size, and
    // recordCount() grows by one each time.
    while (uint64_t(offre.recordCount()) * offre.recordLength() <= (8u << 20)) {
        // Offer numbers start at 1000 and follow the record count, so each appended offer has a
        // distinct number and brand.
        values[number] = dbase::Value::integer(1000 + offre.recordCount());
        values[brand] = dbase::Value::text("M" + std::to_string(offre.recordCount()));
        offre.append(values);
    }
    // The memo file has to pass the same size as well.
    ASSERT_GT(std::filesystem::file_size(offre.memoPath()), 8u << 20);
}

// A list's rows are record numbers read on demand; whatever happens to the
// tables after the rows were taken, they read as they were then, patched and
// deleted rows included.
TEST(Engine, RowsReadOnDemandStayADetachedCopy) {
    // Purchases joined to their offers, in purchase-number order.
    const std::string list = "select * from offcpt, offre where oc_nuoffre = o_nuoffre "
                             "order by oc_nu";
    // what labels the trace, and change runs after the set is taken and patched. stillReadsRecords
    // is what readsRecords() must return after the change: false once a pack or a reopen leaves
    // the set unable to go on reading the records, though the rows must read the same either way.
    struct Case {
        const char* what;
        std::function<void(DataFolder&)> change;
        bool stillReadsRecords;
    } cases[] = {
        {"records updated",
         [](DataFolder& db) {
             // Every offer and every purchase is rewritten, the memo and the join key included.
             db.run("update offre set o_marque=\"AUTRE\", o_conditi=\"autre texte\"");
             db.run("update offcpt set oc_mtp = oc_mtp + 1, oc_nuoffre = 99");
         },
         true},
        {"records deleted", [](DataFolder& db) { db.run("delete from offcpt"); }, true},
        {"a change group rolled back",
         [](DataFolder& db) {
             // Within a group, record 1 is updated and a record is appended with only its first
             // field set, then all of it is undone.
             auto& t = db.table("offre");
             t.begin();
             t.update(1, {{2, dbase::Value::text("ANNULÉ")}});
             t.append({dbase::Value::integer(77)});
             t.rollback();
         },
         true},
        {"the table packed",
         [](DataFolder& db) {
             // Packing drops the deleted offer and renumbers the records that remain.
             db.run("delete from offre where o_nuoffre = 2");
             db.run("update offre set o_marque=\"AUTRE\"");
             db.table("offre").pack();
         },
         false},
        {"the tables closed", [](DataFolder& db) { db.reopen(); }, false},
    };
    // Each case runs on the small filled tables and again on tables grown past 8 MiB, where the
    // header comments say they are read by the system rather than through the mapping.
    for (const bool large : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(large ? "tables read by the system" : "tables read through the mapping");
            DataFolder db;
            db.fill();
            if (large) growPastTheMappedSize(db.table("offre"));
            // The expected rows come from a separate read, not from rs.
            const auto before = db.rows(list, {"oc_nu", "oc_mtp", "o_marque", "o_conditi"});
            // At least four rows, so rows 1 and 2 exist and others remain after the delete.
            ASSERT_GE(before.size(), 4u);
            auto rs = db.engine().query(list);
            // A set taken from the tables reads its rows as record numbers.
            EXPECT_TRUE(rs->readsRecords());
            // Patched and deleted in memory before the tables change.
            rs->setCurrentRow(1);
            rs->setFields({{"o_marque", sql::Value::text("PATCHÉ")}});
            rs->setCurrentRow(2);
            rs->deleteCurrentRow();
            std::vector<std::string> want = before;
            // Rebuilds the expected row 1 by keeping its first two fields and its last one and
            // replacing the brand, so "a|b|c|d" becomes "a|b|PATCHÉ|d". This relies on the memo
            // holding no '|'.
            want[1] = want[1].substr(0, want[1].find('|', want[1].find('|') + 1)) + "|PATCHÉ|" +
                      want[1].substr(want[1].rfind('|') + 1);
            // The deleted row 2 drops out of the expected rows.
            want.erase(want.begin() + 2);

            // The tables change only after the in-memory patch and delete.
            c.change(db);
            EXPECT_EQ(rs->readsRecords(), c.stillReadsRecords);
            std::vector<std::string> got;
            // Rows are read by index through value(), not by moving the cursor.
            for (size_t r = 0; r < rs->rowCount(); ++r) {
                std::string line;
                for (const char* col : {"oc_nu", "oc_mtp", "o_marque", "o_conditi"})
                    line += (line.empty() ? "" : "|") + rs->value(r, rs->columnIndex(col)).toText();
                got.push_back(line);
            }
            EXPECT_EQ(got, want);
        }
}

// A set taken inside a change group holds a record changed in that group:
// after the commit, and while the group's memory is reused by the next
// change, the row still reads as it was taken.
TEST(Engine, ARowTakenInsideAChangeGroupOutlivesTheGroup) {
    DataFolder db;
    db.fill();
    auto& offre = db.table("offre");
    const int brand = offre.fieldIndex("o_marque");
    // The update to record 1 is made inside an open group, and the set is taken before the commit.
    offre.begin();
    offre.update(1, {{brand, dbase::Value::text("PENDANT LE GROUPE")}});
    auto rs = db.engine().query("select * from offre order by o_nuoffre");
    const int col = rs->columnIndex("o_marque");
    // Row 0 of the set, ordered by offer number, is record 1 and shows the value not yet
    // committed.
    EXPECT_EQ(rs->value(0, col).toText(), "PENDANT LE GROUPE");
    offre.commit();
    // A second group changes record 2, which reuses the group's memory while the set is still
    // alive.
    offre.begin();
    offre.update(2, {{brand, dbase::Value::text("UN AUTRE CHANGEMENT")}});
    EXPECT_EQ(rs->value(0, col).toText(), "PENDANT LE GROUPE");
    offre.commit();
    EXPECT_EQ(rs->value(0, col).toText(), "PENDANT LE GROUPE");
    // Row 1 is record 2. It keeps the brand it had when the set was taken, not the value written
    // in the second group.
    EXPECT_EQ(rs->value(1, col).toText(), "DANONE");
}

TEST(Engine, TypedValues) {
    DataFolder db;
    db.fill();
    auto rs = db.engine().query("select * from offcpt where oc_nu=1");
    // A date field comes back as a date value, a number field as an integer, and a blank character
    // field as empty text.
    EXPECT_EQ(rs->field("oc_datea"), sql::Value::date({2004, 3, 5}));
    EXPECT_EQ(rs->field("oc_mtp"), sql::Value::integer(250));
    EXPECT_EQ(rs->field("oc_comment"), sql::Value::text(""));
    // No purchase has oc_nu above 100. The aggregates still give one row, and both values in it
    // are empty.
    auto agg =
        db.engine().query("select max(oc_nu) as nb, sum(oc_mtp) as s from offcpt where oc_nu>100");
    ASSERT_EQ(agg->rowCount(), 1u);
    EXPECT_TRUE(agg->field("nb").isEmpty());
    EXPECT_TRUE(agg->field("s").isEmpty());
}

TEST(Engine, AStatementChangingSeveralRowsIsAllOrNothing) {
    DataFolder db;
    db.fill();
    // The fifth row cannot take the value: the four before it must stay as they were.
    EXPECT_THROW(db.run("update offcpt set oc_mtp = case when oc_nu=5 then 'abc' else 1 end"),
                 sql::Error);
    // The failing statement left every oc_mtp as it was.
    EXPECT_EQ(db.rows("select * from offcpt order by oc_nu", {"oc_mtp"}),
              (std::vector<std::string>{"250", "250", "199", "899", "120", "300", "250", "49900"}));
    // A CASE that writes a value that is not a date to record 8 must also fail and leave the table
    // whole.
    EXPECT_THROW(
        db.run("update offcpt set oc_datea = case when oc_nu=8 then 20041399 else oc_datea end"),
        sql::Error);
    EXPECT_EQ(db.rows("select count(*) as nb from offre", {"nb"}), (std::vector<std::string>{"6"}));
    // Reopening reads from the files, so the old date of record 8 is what was kept on disk.
    db.reopen();
    EXPECT_EQ(db.rows("select * from offcpt where oc_nu=8", {"oc_datea"}),
              (std::vector<std::string>{"20041231"}));
}

TEST(Engine, KeyColumnsAreLookedUpNotScanned) {
    DataFolder db;
    db.fill();
    // Joins the detail column of every plan row, one line per row.
    auto plan = [&](const std::string& st) {
        auto rs = db.engine().query("EXPLAIN QUERY PLAN " + st);
        std::string out;
        for (size_t r = 0; r < rs->rowCount(); ++r)
            out += rs->value(r, rs->columnIndex("detail")).toText() + "\n";
        return out;
    };
    // A full scan is "INDEX 0:"; look-ups carry another index number.
    std::string join =
        plan("select * from offcpt , offre , compte  where offcpt.oc_nuoffre=offre.o_nuoffre  and "
             "offcpt.oc_nucpt= compte.co_nucpte order by oc_datea");
    // One table is read through; the other two are reached by key.
    size_t scans = 0;
    // Counts each "INDEX 0:" in the joined plan of the three-table join.
    for (size_t at = join.find("INDEX 0:"); at != std::string::npos;
         at = join.find("INDEX 0:", at + 1))
        ++scans;
    EXPECT_EQ(scans, 1u) << join;
    // Reads on a keyed column (max on a key, equality on a key, or equality on both columns of
    // bdvaleur) must show no scan.
    for (const char* st :
         {"select max(oc_nu) as nb from offcpt", "select max(o_nuoffre) as nb from offre",
          "select * from offre where o_numzelt=1002", "select * from offre where o_nuoffre=3",
          "select * from offcpt where oc_nuoffre=1", "select * from offcpt where oc_nucpt=2",
          "select * from offcpt where oc_nu=4", "select * from compte where co_nucpte=2",
          "select * from bdvaleur where b_type=2 and b_libelle=\"X\""}) {
        EXPECT_EQ(plan(st).find("INDEX 0:"), std::string::npos) << st;
    }
}

// The plan of each read shows in EXPLAIN QUERY PLAN as its number: a scan 0,
// a record number 1, a key look-up 2 with the column from bit 8, an index
// tag's order 3 (7 descending) with the tag from bit 8.
TEST(Engine, QueryPlansShowThePlanNumbers) {
    DataFolder db;
    db.fill();
    // statement is a single-table read, and index is the plan number its detail must contain.
    struct Case {
        const char* statement;
        const char* index;
    } cases[] = {
        {"select * from offcpt where oc_mtp = 5", "INDEX 0:"},
        {"select * from offcpt where rowid = 3", "INDEX 1:"},
        {"select * from offcpt where oc_nu = 4", "INDEX 2:"},
        {"select * from offcpt where oc_nuoffre = 1", "INDEX 258:"},
        {"select * from offcpt where oc_nucpt = 2", "INDEX 514:"},
        {"select * from offcpt order by oc_nu", "INDEX 3:"},
        {"select * from offcpt order by oc_nu desc", "INDEX 7:"},
    };
    // 258 is 2 plus 1 << 8, a key look-up on column 1. 514 is 2 plus 2 << 8, column 2. 7 is the
    // tag order 3 with the descending bit 4 added.
    for (const auto& c : cases) {
        auto rs = db.engine().query(std::string("EXPLAIN QUERY PLAN ") + c.statement);
        // A read of one table gives exactly one plan row.
        ASSERT_EQ(rs->rowCount(), 1u) << c.statement;
        EXPECT_NE(rs->value(0, rs->columnIndex("detail")).toText().find(c.index), std::string::npos)
            << c.statement << ": " << rs->value(0, rs->columnIndex("detail")).toText();
    }
}

TEST(Engine, KeyIndexesFollowEveryChange) {
    DataFolder db;
    db.fill();
    auto look = [&](const std::string& st) { return db.rows(st, {"oc_nu"}); };
    // Before any change, purchases 1, 2 and 7 are those for offer 1.
    EXPECT_EQ(look("select * from offcpt where oc_nuoffre=1"),
              (std::vector<std::string>{"1", "2", "7"}));
    // Purchase 2 moves to offer 2, purchase 7 is deleted, and purchase 9 for offer 1 is added. The
    // key index must follow all three.
    db.run("update offcpt set oc_nuoffre=2 where oc_nu=2");
    db.run("delete from offcpt where oc_nu=7");
    db.run("INSERT INTO offcpt (oc_nu,oc_nuoffre,oc_nucpt) VALUES (9,1,1)");
    // The failing update would have set oc_nuoffre to 1 on every other row, so its changes must
    // not remain in the key index.
    EXPECT_THROW(db.run("update offcpt set oc_nuoffre=case when oc_nu=8 then 'bad' else 1 end"),
                 sql::Error);
    EXPECT_EQ(look("select * from offcpt where oc_nuoffre=1"),
              (std::vector<std::string>{"1", "9"}));
    EXPECT_EQ(look("select * from offcpt where oc_nuoffre=2"),
              (std::vector<std::string>{"2", "3"}));
    // Text '2' finds the same integer key as 2.
    EXPECT_EQ(look("select * from offcpt where oc_nuoffre='2'"),
              (std::vector<std::string>{"2", "3"}));
    // 2.5 matches no integer key, so it returns no rows.
    EXPECT_EQ(look("select * from offcpt where oc_nuoffre=2.5"), (std::vector<std::string>{}));
    // Packing renumbers the records, and the look-up must still find the same purchases.
    db.table("offcpt").pack();
    EXPECT_EQ(look("select * from offcpt where oc_nuoffre=1"),
              (std::vector<std::string>{"1", "9"}));
    // A two-column equality that matches accented text.
    EXPECT_EQ(
        db.rows("select * from bdvaleur where b_type=2 and b_libelle=\"NESTLÉ\"", {"b_libelle"}),
        (std::vector<std::string>{"NESTLÉ"}));
}

TEST(Engine, AKeyOutOfTheRangeOfIntegersMatchesNothing) {
    DataFolder db;
    db.fill();
    auto look = [&](const std::string& where) {
        return db.rows("select * from offcpt where " + where, {"oc_nu"});
    };
    // Each value lies outside the range of a 64-bit integer: 9223372036854775808.0 is one above
    // the largest, and -9.3e18 is below the smallest. Others are far beyond that range, or are
    // given as text.
    for (const char* v :
         {"1e105", "-1e105", "9223372036854775808.0", "-9.3e18", "9e999", "-9e999", "'1e105'"}) {
        SCOPED_TRACE(v);
        EXPECT_EQ(look(std::string("oc_nuoffre=") + v), (std::vector<std::string>{}));
        // In an IN list, the out-of-range value drops out while 2 is still found.
        EXPECT_EQ(look(std::string("oc_nu in (") + v + ", 2)"), (std::vector<std::string>{"2"}));
    }
    // 1.0 matches the integer key 1.
    EXPECT_EQ(look("oc_nuoffre=1.0"), (std::vector<std::string>{"1", "2", "7"}));
    // An out-of-range key inside a subquery also matches nothing.
    EXPECT_EQ(db.rows("select * from offre where o_nuoffre in (select o_nuoffre from offcpt where "
                      "oc_nucpt = 99999999999999999999999999999999999999999999999993)",
                      {"o_nuoffre"}),
              (std::vector<std::string>{}));
}

// Equality on a column with an index tag of its own (oc_nu), or leading a
// compound tag (oc_nuoffre in str(oc_nuoffre)+str(oc_nucpt), read by the
// key's prefix), is answered from the tag until the column has been looked
// up often, then from a key index: both the same, in file order, changes of
// a group not yet committed included.
TEST(Engine, TagAndKeyIndexLookUpsAgree) {
    const struct {
        const char* column;
        // Each expected entry is the probe value, then oc_nu|oc_nuoffre of a matching row.
        std::vector<std::string> want;
    } cases[] = {
        {"oc_nu", {"1:1|1", "20:20|2", "'2':2|1", "12:12|1"}},
        {"oc_nuoffre",
         {"1:1|1", "1:2|1", "1:7|1", "1:12|1", "3:5|3", "4:11|4", "'2':20|2", "'2':10|2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        DataFolder db;
        db.fill();
        // Purchase 3 becomes 20 and purchase 4 is deleted, both committed. The group below stays
        // open while the look-ups run.
        db.run("update offcpt set oc_nu=20 where oc_nu=3");
        db.run("delete from offcpt where oc_nu=4");
        db.engine().beginGroup();
        db.run("INSERT INTO offcpt (oc_nu,oc_nuoffre,oc_nucpt) VALUES (10,2,9)");
        db.run("INSERT INTO offcpt (oc_nu,oc_nuoffre,oc_nucpt) VALUES (11,4,9)");
        db.run("INSERT INTO offcpt (oc_nu,oc_nuoffre,oc_nucpt) VALUES (12,1,1)");
        // Record 8 moves to offer 1 and then to 6, so no entry for offer 1 may be left behind for
        // it.
        db.run("update offcpt set oc_nuoffre=1 where oc_nu=8");
        db.run("update offcpt set oc_nuoffre=6 where oc_nu=8");
        // Probes with 99, 2.5 and -1 must match nothing. '2' must match as the number 2.
        auto answers = [&] {
            std::vector<std::string> out;
            for (const char* n : {"1", "3", "4", "20", "12", "99", "'2'", "2.5", "-1"})
                for (const auto& r :
                     db.rows(std::string("select * from offcpt where ") + c.column + "=" + n,
                             {"oc_nu", "oc_nuoffre"}))
                    out.push_back(n + std::string(":") + r);
            return out;
        };
        // Both lists are sorted, because this comparison checks only which rows come back. Order
        // within one key is checked below.
        auto want = c.want;
        std::sort(want.begin(), want.end());
        auto got = answers();
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want);
        // The extra look-ups make the column looked up often, so the next answers come from the
        // key index, as the header comment says.
        for (int i = 0; i < 60; ++i)
            answers();
        got = answers();
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want);
        // File order within one key, whichever answers.
        const std::vector<std::string> ones = c.column == std::string("oc_nu")
                                                  ? std::vector<std::string>{"1"}
                                                  : std::vector<std::string>{"1", "2", "7", "12"};
        // Without sorting, purchases for offer 1 come back in file order, so 12, appended last,
        // comes last.
        EXPECT_EQ(db.rows(std::string("select * from offcpt where ") + c.column + "=1", {"oc_nu"}),
                  ones);
        db.engine().commitGroup();
    }
}

// A key column written by another program in the forms a number field can
// take: a look-up (the first by a scan, the next from the key index) finds
// what comparing the column's value finds.
TEST(Engine, KeyLookUpsReadNumbersAsTheColumnDoes) {
    DataFolder db;
    db.fill();
    // Right-aligned digits with leading zeros, negatives with and without a trailing blank, a plus
    // sign, all blanks and all zeros. One form goes into each of the first six records.
    const std::vector<std::string> forms = {"  0077", "    -5", "   -5 ",
                                            "   +12", "      ", "000000"};
    {
        auto& t = db.table("offre");
        const auto& f = t.fields()[t.fieldIndex("o_numzelt")];
        // Each form is written as exactly 6 bytes, so the field must be 6 wide.
        ASSERT_EQ(f.width, 6);
        // After the header, each record starts with one flag byte, so record i's field is at at +
        // i * step.
        const uint64_t at = t.headerLength() + 1 + f.offset, step = t.recordLength();
        const fs::path path = t.path();
        // The file is closed before it is written directly and opened again afterwards.
        db.close();
        std::fstream io(path, std::ios::binary | std::ios::in | std::ios::out);
        for (size_t i = 0; i < forms.size(); ++i) {
            io.seekp(std::streamoff(at + i * step));
            io.write(forms[i].data(), 6);
        }
    }
    db.open();
    for (const char* n : {"77", "-5", "12", "0", "1001"}) {
        SCOPED_TRACE(n);
        // Adding 0 compares the column's value instead of looking up the key, which gives the
        // expected offers.
        const auto want =
            db.rows(std::string("select * from offre where o_numzelt + 0 = ") + n, {"o_nuoffre"});
        // Three passes: the header comment says the first look-up scans and later ones use the key
        // index. All must match the expected offers.
        for (int pass = 0; pass < 3; ++pass)
            EXPECT_EQ(
                db.rows(std::string("select * from offre where o_numzelt = ") + n, {"o_nuoffre"}),
                want);
    }
}

TEST(Engine, OrderedByAnIndexTag) {
    DataFolder db;
    db.fill();
    // Purchase 0 is appended at the end of the file. The orderings below therefore cannot be file
    // order and must come from the tag.
    db.run("delete from offcpt where oc_nu=8");
    db.run("INSERT INTO offcpt (oc_nu,oc_nuoffre,oc_nucpt) VALUES (0,1,1)");
    EXPECT_EQ(db.rows("select * from offcpt order by oc_nu desc", {"oc_nu"}),
              (std::vector<std::string>{"7", "6", "5", "4", "3", "2", "1", "0"}));
    // The filter keeps only the purchases below 260, still in tag order.
    EXPECT_EQ(db.rows("select * from offcpt where oc_mtp < 260 order by oc_nu", {"oc_nu"}),
              (std::vector<std::string>{"0", "1", "2", "3", "5", "7"}));
    EXPECT_EQ(db.rows("select max(oc_nu) as a, min(oc_nu) as b from offcpt", {"a", "b"}),
              (std::vector<std::string>{"7|0"}));
    EXPECT_EQ(db.rows("select min(oc_nu) as b from offcpt", {"b"}),
              (std::vector<std::string>{"0"}));
}

TEST(Engine, DeletedRecordsAreHidden) {
    DataFolder db;
    db.fill();
    db.run("delete from offre where o_nuoffre=2");
    EXPECT_EQ(db.rows("select * from offre where o_nuoffre=2", {"o_nuoffre"}),
              (std::vector<std::string>{}));
    EXPECT_EQ(db.rows("select count(*) as nb from offre", {"nb"}), (std::vector<std::string>{"5"}));
    // The record stays in the file, marked deleted.
    EXPECT_TRUE(db.table("offre").isDeleted(2));
    EXPECT_EQ(db.rows("select max(o_nuoffre) as nb from offre", {"nb"}),
              (std::vector<std::string>{"6"}));
    // Once the highest offer is deleted, max falls to the next live one.
    db.run("delete from offre where o_nuoffre=6");
    EXPECT_EQ(db.rows("select max(o_nuoffre) as nb from offre", {"nb"}),
              (std::vector<std::string>{"5"}));

    // A join reaches offers by key without reading them: a deleted offer's
    // purchases still find no offer, from the index tag, then from the key
    // index that answers once the column has been looked up often.
    const std::string join = "select * from offcpt, offre where oc_nuoffre = o_nuoffre "
                             "order by oc_nu";
    // Rows are oc_nu|o_nuoffre, so a "|2" shows a join that reached the deleted offer 2.
    auto want = db.rows(join, {"oc_nu", "o_nuoffre"});
    ASSERT_FALSE(want.empty());
    for (const auto& row : want)
        EXPECT_EQ(row.find("|2"), std::string::npos) << row;
    db.run("delete from offre where o_nuoffre=1");
    // Offer 1 is deleted too, and the rows joined to it drop out of the expected rows.
    std::erase_if(want, [](const std::string& row) { return row.ends_with("|1"); });
    // 80 passes, so the later ones are answered from the key index, and each must match.
    for (int i = 0; i < 80; ++i)
        ASSERT_EQ(db.rows(join, {"oc_nu", "o_nuoffre"}), want) << "pass " << i;
}

TEST(Engine, ErrorsCarryTheEnginesMessageAndPosition) {
    DataFolder db;
    struct Case {
        const char* statement;
        const char* message;
    } cases[] = {
        {"select * fromm offre",
         "near \"fromm\": syntax error at line : 1, Column: 10, token: fromm"},
        {"select * from offre\nwhere o_nuoffre=1 order bye o_type",
         "near \"bye\": syntax error at line : 2, Column: 25, token: bye"},
        {"select nosuch from offre",
         "no such column: nosuch at line : 1, Column: 8, token: nosuch"},
        {"select * from nowhere", "no such table: nowhere at line : 1, Column: 15, token: nowhere"},
        // Columns count characters, accented ones included.
        {"update compte set co_intit=\"ÉLÈVE\", nosuch=1",
         "no such column: nosuch at line : 1, Column: 37, token: nosuch"},
        {"select * from offre; delete from offre",
         "Only one statement can be run at a time at line : 1, Column: 22, token: delete"},
        {"", "SQL statement cannot be empty"},
    };
    // Every statement must throw sql::Error, and its text must equal the expected message exactly.
    for (const auto& c : cases) {
        try {
            db.run(c.statement);
            ADD_FAILURE() << c.statement;
        } catch (const sql::Error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // Text that is not a date in a date field, or not a number in a number field, is refused on
    // insert.
    EXPECT_THROW(db.run("INSERT INTO offre (o_nuoffre,o_datefin) VALUES (1,\"tomorrow\")"),
                 sql::Error);
    EXPECT_THROW(db.run("INSERT INTO offre (o_nuoffre) VALUES (\"twelve\")"), sql::Error);
}

TEST(Engine, UpperKnowsAccentedLetters) {
    DataFolder db;
    // Runs on an empty folder with no fill, so compte holds only this row.
    db.run("INSERT INTO compte (co_nucpte,co_intit) VALUES (1,\"élève àçœÿ ß\")");
    // ß has no single uppercase letter and stays as it is.
    EXPECT_EQ(db.rows("select upper(co_intit) as u from compte", {"u"}),
              (std::vector<std::string>{"ÉLÈVE ÀÇŒŸ ß"}));
}

TEST(Engine, ForeignTablesCanBeQueried) {
    testsupport::TempDir dir;
    // The table and its memo file are copied to a temporary folder, and the copy is what gets
    // opened.
    std::filesystem::copy(testsupport::fixture("dbase/dbase_8b.dbf"), dir / "dbase_8b.dbf");
    std::filesystem::copy(testsupport::fixture("dbase/dbase_8b.dbt"), dir / "dbase_8b.dbt");
    auto t = dbase::Table::open(dir / "dbase_8b.dbf");
    // A bare engine knows only the table attached as "sample".
    sql::Engine e;
    e.attach("sample", *t);
    auto rs = e.query("select character, numerical, date, memo from sample where numerical >= 9 "
                      "order by numerical desc");
    ASSERT_EQ(rs->rowCount(), 2u);
    // Columns follow the select list: 0 is character, 2 is date, 3 is memo.
    EXPECT_EQ(rs->value(0, 0).toText(), "Ten records stored in this database");
    EXPECT_EQ(rs->value(1, 3).toText(), "Nineth memo");
    // The second row's date is blank and reads as empty.
    EXPECT_TRUE(rs->value(1, 2).isEmpty());
}

// A number with a plus sign, stored by another program or given as text, is
// its value in every way the engine reads it: the column, a comparison, a
// key look-up.
TEST(Engine, APlusSignedNumberIsItsValue) {
    DataFolder db;
    db.fill();
    {
        auto& t = db.table("offre");
        const auto& f = t.fields()[t.fieldIndex("o_numzelt")];
        const auto& key = t.fields()[t.fieldIndex("o_nuoffre")];
        // Offset of o_numzelt in the first record, which is offer 1.
        const uint64_t at = t.headerLength() + 1 + f.offset;
        // The offer number of record 3, which an index tag holds.
        const uint64_t keyAt = t.headerLength() + 2 * t.recordLength() + 1 + key.offset;
        // "+3" right-aligned in the key's width.
        const std::string three = std::string(key.width - 2, ' ') + "+3";
        const fs::path path = t.path();
        db.close();
        std::fstream io(path, std::ios::binary | std::ios::in | std::ios::out);
        io.seekp(std::streamoff(at)); // offer 1
        io.write("   +12", 6);
        io.seekp(std::streamoff(keyAt));
        io.write(three.data(), std::streamsize(three.size()));
    }
    db.open();
    // "+5" given as text goes into number columns here and in the update below.
    db.run(R"(update offre set o_numzelt="+5" where o_nuoffre=2)");
    db.run(R"(update offcpt set oc_mtp="+750" where oc_nu=1)");
    EXPECT_EQ(db.rows("select * from offre where o_nuoffre<3 order by o_nuoffre", {"o_numzelt"}),
              (std::vector<std::string>{"12", "5"}));
    // Repeated passes, so a look-up that the header comments say is answered from the key index
    // gives the same rows.
    for (int pass = 0; pass < 3; ++pass) {
        EXPECT_EQ(db.rows("select * from offre where o_numzelt = 12", {"o_nuoffre"}),
                  std::vector<std::string>{"1"});
        EXPECT_EQ(db.rows("select * from offre where o_numzelt = 5", {"o_nuoffre"}),
                  std::vector<std::string>{"2"});
    }
    // The key written as "+3" is found by looking up 3.
    EXPECT_EQ(db.rows("select * from offre where o_nuoffre = 3", {"o_produit"}),
              std::vector<std::string>{"chocolat noir"});
    // Offer 3, stored as "+3", sorts as 3 among the other offers.
    EXPECT_EQ(db.rows("select * from offre where o_nuoffre < 5 order by o_nuoffre", {"o_nuoffre"}),
              (std::vector<std::string>{"1", "2", "3", "4"}));
    // "+750" was stored as 750, so doubling gives 1500.
    EXPECT_EQ(db.rows("select oc_mtp * 2 as x from offcpt where oc_nu=1", {"x"}),
              std::vector<std::string>{"1500"});
}
