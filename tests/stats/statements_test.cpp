// The statements of the statistics, as the page writes them: texts checked
// against the ones the users' habits were made with, and run by the engine.

#include "stats/statements.h"
#include "store/database.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

namespace {

using stats::AccountSort;
using stats::DateColumn;
using stats::Interval;

// Both intervals cover March 2004 with both ends included; they differ only in the column, which
// writes oc_datea for Purchase and oc_dater for Refund, with the dates as #dd/mm/yyyy#.
const Interval March{DateColumn::Purchase, QDate(2004, 3, 1), QDate(2004, 3, 31)};
const Interval MarchRefunds{DateColumn::Refund, QDate(2004, 3, 1), QDate(2004, 3, 31)};

// Each text is compared character for character, doubled and trailing spaces included, so any
// change of spacing or clause order fails here. The per-account statement groups by co_intit and
// orders either by co_intit or by a selected column's position: oc_nucpt is 1, so Purchases gives
// "order by 3" (nbachat), Paid 4 (mtachat) and Received 5 (mtremb); descending appends " DESC ".
TEST(StatsStatements, TextsAreTheOnesThePageHasAlwaysWritten) {
    struct Case {
        QString statement;
        const char* expected;
    };
    const Case cases[] = {
        {stats::generalStatement(March),
         "select count(*) as nb, sum(oc_mtp) as mt1 , sum(oc_mtrb) as mt2, sum(oc_mtremb) as mt3  "
         "from offcpt where ( oc_datea between #01/03/2004# and #31/03/2004# )"},
        {stats::generalStatement(MarchRefunds),
         "select count(*) as nb, sum(oc_mtp) as mt1 , sum(oc_mtrb) as mt2, sum(oc_mtremb) as mt3  "
         "from offcpt where ( oc_dater between #01/03/2004# and #31/03/2004# )"},
        {stats::refundCountStatement(March),
         "select count(*) as nb from offcpt where  oc_datea between #01/03/2004# and #31/03/2004# "
         "and oc_mtremb>0"},
        {stats::accountStatement(March, AccountSort::Title, false),
         "select oc_nucpt,co_intit, count(oc_nuoffre) as nbachat, sum(oc_mtp) as mtachat ,  "
         "sum(oc_mtremb) as mtremb  from offcpt, compte where  compte.co_nucpte=offcpt.oc_nucpt  "
         "and ( oc_datea between #01/03/2004# and #31/03/2004# )  group by co_intit  order by "
         "co_intit "},
        {stats::accountStatement(MarchRefunds, AccountSort::Title, true),
         "select oc_nucpt,co_intit, count(oc_nuoffre) as nbachat, sum(oc_mtp) as mtachat ,  "
         "sum(oc_mtremb) as mtremb  from offcpt, compte where  compte.co_nucpte=offcpt.oc_nucpt  "
         "and ( oc_dater between #01/03/2004# and #31/03/2004# )  group by co_intit  order by "
         "co_intit  DESC "},
        {stats::accountStatement(March, AccountSort::Purchases, false),
         "select oc_nucpt,co_intit, count(oc_nuoffre) as nbachat, sum(oc_mtp) as mtachat ,  "
         "sum(oc_mtremb) as mtremb  from offcpt, compte where  compte.co_nucpte=offcpt.oc_nucpt  "
         "and ( oc_datea between #01/03/2004# and #31/03/2004# )  group by co_intit  order by 3 "},
        {stats::accountStatement(March, AccountSort::Paid, true),
         "select oc_nucpt,co_intit, count(oc_nuoffre) as nbachat, sum(oc_mtp) as mtachat ,  "
         "sum(oc_mtremb) as mtremb  from offcpt, compte where  compte.co_nucpte=offcpt.oc_nucpt  "
         "and ( oc_datea between #01/03/2004# and #31/03/2004# )  group by co_intit  order by 4  "
         "DESC "},
        {stats::accountStatement(March, AccountSort::Received, false),
         "select oc_nucpt,co_intit, count(oc_nuoffre) as nbachat, sum(oc_mtp) as mtachat ,  "
         "sum(oc_mtremb) as mtremb  from offcpt, compte where  compte.co_nucpte=offcpt.oc_nucpt  "
         "and ( oc_datea between #01/03/2004# and #31/03/2004# )  group by co_intit  order by 5 "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.statement.toStdString(), c.expected);
}

// An ignored end is replaced by a fixed far date, 1900-01-01 for the start and 2200-01-01 for the
// end, whatever date was passed; the column is kept as given. With the start ignored, 2004-03-01
// to 2004-03-31 becomes 1900-01-01 to 2004-03-31.
TEST(StatsStatements, IgnoredEndsOpenThePeriodWide) {
    struct Case {
        bool ignoreStart, ignoreEnd;
        QDate start, end;
    };
    const QDate from(2004, 3, 1), to(2004, 3, 31);
    const Case cases[] = {
        {false, false, from, to},
        {true, false, QDate(1900, 1, 1), to},
        {false, true, from, QDate(2200, 1, 1)},
        {true, true, QDate(1900, 1, 1), QDate(2200, 1, 1)},
    };
    for (const Case& c : cases) {
        const Interval p =
            stats::interval(DateColumn::Refund, from, c.ignoreStart, to, c.ignoreEnd);
        EXPECT_EQ(p.column, DateColumn::Refund);
        EXPECT_EQ(p.start, c.start) << c.ignoreStart << c.ignoreEnd;
        EXPECT_EQ(p.end, c.end) << c.ignoreStart << c.ignoreEnd;
    }
}

// A new temporary folder gets fresh, empty tables from reopenTables. Both ends are ignored, so the
// invalid dates passed with {} are replaced and never reach the statements.
TEST(StatsStatements, TheEngineRunsEveryOrderOverEmptyTables) {
    testsupport::TempDir dir;
    store::Database db(QString::fromStdString(dir.path().string()));
    db.reopenTables();
    const Interval wide = stats::interval(DateColumn::Refund, {}, true, {}, true);
    auto general = db.select(stats::generalStatement(wide));
    // Without a group by, the aggregate gives exactly one row even over no rows; the grouped
    // per-account statement gives none, for each of the eight sort and direction pairs.
    ASSERT_EQ(general.rowCount(), 1u);
    EXPECT_EQ(store::fieldInt(general, "nb"), 0);
    EXPECT_EQ(store::fieldInt(general, "mt1"), 0) << "a sum over no row reads 0";
    EXPECT_EQ(db.select(stats::refundCountStatement(wide)).rowCount(), 1u);
    for (AccountSort sort :
         {AccountSort::Title, AccountSort::Purchases, AccountSort::Paid, AccountSort::Received})
        for (bool descending : {false, true})
            EXPECT_EQ(db.select(stats::accountStatement(wide, sort, descending)).rowCount(), 0u);
}

} // namespace
