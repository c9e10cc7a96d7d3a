// The statistics page on its own, over a small known set of purchases: the
// criteria set as a user sets them, the display button and the list's
// titles clicked, then the five boxes, the chart's bars and the list read back.

#include "sql/engine.h"
#include "stats/statspage.h"
#include "support/result.h"
#include "support/windowfixture.h"
#include "ui/checkeddateedit.h"

#include <QBarSet>
#include <QChart>
#include <QCheckBox>
#include <QHeaderView>
#include <QLegend>
#include <QRadioButton>
#include <QStackedBarSeries>
#include <QTableView>

namespace {

using stats::DateColumn;
using Kind = ui::ScriptedPrompts::Kind;

// Two accounts share a title; one has no purchase.
const char* const Accounts[] = {"1,\"ALICE\"", "2,\"BRUNO\"", "3,\"ALICE\"", "4,\"CHLOE\"",
                                "5,\"DENIS\""};
// oc_nu, oc_nuoffre, oc_nucpt, oc_datea, oc_mtp, oc_mtrb, oc_mtremb, oc_dater, oc_topremb.
// Purchases 2, 5 and 6 are not refunded (refund date: the no-date value);
// purchase 3 was refunded without its flag.
const char* const Purchases[] = {
    "1,1,1,#28/02/2004#,1000,1000,1000,#15/03/2004#,\"O\"",
    "2,1,1,#01/03/2004#,1250,1300,0,#01/01/1990#,\"N\"",
    "3,2,2,#15/03/2004#,500,550,550,#10/04/2004#,\"N\"",
    "4,2,3,#31/03/2004#,2000,2000,1500,#31/03/2004#,\"O\"",
    "5,3,2,#01/04/2004#,300,300,0,#01/01/1990#,\"N\"",
    "6,3,4,#10/05/2004#,1250,0,0,#01/01/1990#,\"N\"",
};

// What the criteria controls are set to.
struct Criteria {
    // Picks the radio button: raDateremb for Refund, raDateachat otherwise.
    DateColumn column;
    QDate start;
    QDate end; // invalid: "Ne pas tenir compte"
};

// Before each test, fills compte and offcpt with the rows above, then builds the page on the
// fixture's services and shows it at a fixed size, so the list's header has laid-out sections for
// clickTitle to hit.
class Statistics : public testsupport::WindowFixture {
protected:
    std::unique_ptr<stats::StatsPage> page;

    // Each insert is asserted, so a refused row stops the test before the page reads a partial
    // set. The criteria then start from 2004-01-01 to 2004-12-31 until a case sets its own.
    void SetUp() override {
        for (const char* a : Accounts)
            ASSERT_TRUE(testsupport::ok(db().runStatement(
                QString("INSERT INTO compte (co_nucpte,co_intit) VALUES (%1)").arg(a))));
        for (const char* p : Purchases)
            ASSERT_TRUE(testsupport::ok(db().runStatement(
                QString("INSERT INTO offcpt (oc_nu,oc_nuoffre,oc_nucpt,oc_datea,oc_mtp,oc_mtrb,"
                        "oc_mtremb,oc_dater,oc_topremb) VALUES (%1)")
                    .arg(p))));
        page = std::make_unique<stats::StatsPage>(services());
        page->resize(760, 480);
        page->show();
        page->resetCriteria(QDate(2004, 1, 1), QDate(2004, 12, 31));
    }
    QWidget* root() override { return page.get(); }

    // An invalid start or end ticks its "Ne pas tenir compte" box.
    void setCriteria(const Criteria& c) {
        // The boxes are ticked before any date is written, and a date is written only when valid,
        // so an ignored end leaves the edit's earlier date in place.
        find<QRadioButton>(c.column == DateColumn::Refund ? "raDateremb" : "raDateachat")->click();
        find<QCheckBox>("Chdatedebstat")->setChecked(!c.start.isValid());
        find<QCheckBox>("chdatefinstat")->setChecked(!c.end.isValid());
        if (c.start.isValid()) find<ui::CheckedDateEdit>("edatedebstat")->setDate(c.start);
        if (c.end.isValid()) find<ui::CheckedDateEdit>("edatefinstat")->setDate(c.end);
    }
    void display(const Criteria& c) {
        // The button is clicked after the controls are set, so the figures follow whatever
        // setCriteria left.
        setCriteria(c);
        click("saffichestatgene");
    }

    // Paid, expected, received, purchases, refunds.
    QStringList boxes() {
        // Label texts in this order: amounts paid, expected and received, then the counts of
        // purchases and refunds.
        QStringList out;
        for (const char* name :
             {"labmtachat", "labmtrembprevu", "labmtrembreel", "labnbachat", "labnbremb"})
            out << text(name);
        return out;
    }
    // The list's rows as drawn: title|purchases|paid|received.
    QStringList accountRows() {
        // Reads the model's data rather than painted cells; with four columns a row reads
        // title|purchases|paid|received, with a decimal comma.
        QAbstractItemModel* m = page->accountGrid()->model();
        QStringList rows;
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < m->columnCount(); ++c)
                cells << m->index(r, c).data().toString();
            rows << cells.join('|');
        }
        return rows;
    }
    QStringList accountTitles() {
        QStringList titles;
        for (const QString& row : accountRows())
            titles << row.section('|', 0, 0);
        return titles;
    }
    // Each bar as label=value, its value read in its own column of the series.
    QStringList bars() {
        QStringList out;
        const QList<QBarSet*> sets = page->series()->barSets();
        // Set i keeps its value only at index i, so at(i) is its bar. A sum of 3750 reads 37.5
        // with a point, where the boxes write 37,5.
        for (int i = 0; i < sets.size(); ++i)
            out << QString("%1=%2").arg(sets[i]->label()).arg(sets[i]->at(i));
        return out;
    }
    void clickTitle(int column) {
        // Clicks 5 pixels inside the section's left edge, at half the header's height, so the
        // click lands on that column's title rather than on a border.
        QHeaderView* header = page->accountGrid()->horizontalHeader();
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    }
};

const QDate Mar1(2004, 3, 1), Mar31(2004, 3, 31);

// Worked for March by purchase date: purchases 2, 3 and 4 give paid 1250+500+2000=3750, shown
// "37,5"; expected 1300+550+2000, "38,5"; received 0+550+1500, "20,5"; 3 purchases, 2 with a
// refund above 0. ALICE adds accounts 1 and 3: 2 purchases, 32,5 paid, 15 received.
TEST_F(Statistics, FiguresOfEachPeriodInTheBoxesTheChartAndTheList) {
    // Before the first display the boxes are empty strings, whereas an empty period later shows
    // "0".
    EXPECT_EQ(boxes(), QStringList({"", "", "", "", ""})) << "nothing before the first display";
    EXPECT_TRUE(bars().isEmpty());
    EXPECT_TRUE(accountRows().isEmpty());

    struct Case {
        const char* what;
        Criteria criteria;
        QStringList boxes;
        QStringList bars;
        QStringList accounts;
    };
    // Refunds count where oc_mtremb>0, whatever oc_topremb says, so purchase 3, flagged "N",
    // counts. On refund date with both ends ignored, 1900 to 2200 takes in the 1990-01-01 no-date
    // rows, so all six count: 1000+1250+500+2000+300+1250=6300, "63". Starting at 1990-01-02
    // leaves 1, 3 and 4. "paid only" still has three bars, two at 0; the last case has none.
    const Case cases[] = {
        {"purchase date, both ends included",
         {DateColumn::Purchase, Mar1, Mar31},
         {"37,5", "38,5", "20,5", "3", "2"},
         {"Achat=37.5", "R. prévu=38.5", "R. Réel=20.5"},
         {"ALICE|2|32,5|15", "BRUNO|1|5|5,5"}},
        {"refund date, same period",
         {DateColumn::Refund, Mar1, Mar31},
         {"30", "30", "25", "2", "2"},
         {"Achat=30", "R. prévu=30", "R. Réel=25"},
         {"ALICE|2|30|25"}},
        {"refund date, both ends ignored: the purchases not refunded too",
         {DateColumn::Refund, {}, {}},
         {"63", "51,5", "30,5", "6", "3"},
         {"Achat=63", "R. prévu=51.5", "R. Réel=30.5"},
         {"ALICE|3|42,5|25", "BRUNO|2|8|5,5", "CHLOE|1|12,5|0"}},
        {"refund date from a day after the no-date value: refunded ones only",
         {DateColumn::Refund, QDate(1990, 1, 2), {}},
         {"35", "35,5", "30,5", "3", "3"},
         {"Achat=35", "R. prévu=35.5", "R. Réel=30.5"},
         {"ALICE|2|30|25", "BRUNO|1|5|5,5"}},
        {"purchase date, start ignored",
         {DateColumn::Purchase, {}, QDate(2004, 2, 29)},
         {"10", "10", "10", "1", "1"},
         {"Achat=10", "R. prévu=10", "R. Réel=10"},
         {"ALICE|1|10|10"}},
        {"purchase date, end ignored",
         {DateColumn::Purchase, QDate(2004, 4, 1), {}},
         {"15,5", "3", "0", "2", "0"},
         {"Achat=15.5", "R. prévu=3", "R. Réel=0"},
         {"BRUNO|1|3|0", "CHLOE|1|12,5|0"}},
        {"paid only",
         {DateColumn::Purchase, QDate(2004, 5, 10), QDate(2004, 5, 10)},
         {"12,5", "0", "0", "1", "0"},
         {"Achat=12.5", "R. prévu=0", "R. Réel=0"},
         {"CHLOE|1|12,5|0"}},
        {"a period without purchases",
         {DateColumn::Purchase, QDate(2005, 1, 1), QDate(2005, 12, 31)},
         {"0", "0", "0", "0", "0"},
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        display(c.criteria);
        EXPECT_EQ(boxes(), c.boxes);
        EXPECT_EQ(bars(), c.bars);
        EXPECT_EQ(accountRows(), c.accounts);
    }
    // None of these displays raised a message box.
    EXPECT_TRUE(prompts.calls().isEmpty());
}

TEST_F(Statistics, TheChartHasOneSeriesOfThreeColouredBarsWithReadableValues) {
    display({DateColumn::Purchase, Mar1, Mar31});
    QChart* chart = page->chart();
    EXPECT_EQ(chart->title(), "Montants");
    EXPECT_FALSE(chart->legend()->isVisible());
    ASSERT_EQ(chart->series().size(), 1);
    QAbstractBarSeries* series = page->series();
    EXPECT_EQ(series->name(), QString::fromUtf8("Montants sur la période"));
    EXPECT_TRUE(series->isLabelsVisible());
    const QList<QBarSet*> sets = series->barSets();
    ASSERT_EQ(sets.size(), 3);
    // The three sets take these colours in order.
    const QColor colours[] = {QColor(0x0000FF), QColor(0x008000), QColor(0xFF0000)};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sets[i]->color(), colours[i]);
        // Each set holds its own bar only, so the bars stand one per column.
        for (int j = 0; j < 3; ++j) {
            if (j != i) {
                EXPECT_EQ(sets[i]->at(j), 0.0);
            }
        }
        // Values are written above the bars, over the white background.
        EXPECT_NE(sets[i]->labelColor(), QColor(Qt::white));
    }

    // Emptied when the three sums are 0, filled again by the next display.
    display({DateColumn::Purchase, QDate(2005, 1, 1), QDate(2005, 12, 31)});
    // count is the number of bar sets left in the series.
    EXPECT_EQ(series->count(), 0);
    display({DateColumn::Purchase, Mar1, Mar31});
    EXPECT_EQ(series->count(), 3);
}

TEST_F(Statistics, TitleClicksSortTheListAndTheDisplayButtonBringsBackTheTitleOrder) {
    // Both ends ignored on refund date, so all three titles are listed.
    display({DateColumn::Refund, {}, {}});
    const QStringList byTitle = {"ALICE", "BRUNO", "CHLOE"};
    ASSERT_EQ(accountTitles(), byTitle);

    using stats::AccountSort;
    struct Click {
        int column;
        QStringList titles;
        AccountSort sort;
        bool descending;
    };
    // ALICE 3 purchases, 42,5 paid, 25 received; BRUNO 2, 8, 5,5; CHLOE 1, 12,5, 0.
    const Click clicks[] = {
        {2, {"BRUNO", "CHLOE", "ALICE"}, AccountSort::Paid, false},
        {2, {"ALICE", "CHLOE", "BRUNO"}, AccountSort::Paid, true},
        {2, {"BRUNO", "CHLOE", "ALICE"}, AccountSort::Paid, false},
        {1, {"CHLOE", "BRUNO", "ALICE"}, AccountSort::Purchases, false},
        {3, {"CHLOE", "BRUNO", "ALICE"}, AccountSort::Received, false},
        {3, {"ALICE", "BRUNO", "CHLOE"}, AccountSort::Received, true},
        {0, {"ALICE", "BRUNO", "CHLOE"}, AccountSort::Title, false},
        {0, {"CHLOE", "BRUNO", "ALICE"}, AccountSort::Title, true},
    };
    // A click on a new column sorts it ascending, and a click on the column already sorted flips
    // the direction. Columns 0 to 3 map to Title, Purchases, Paid and Received: paid BRUNO 8 <
    // CHLOE 12,5 < ALICE 42,5 gives the first order.
    for (const Click& c : clicks) {
        clickTitle(c.column);
        EXPECT_EQ(accountTitles(), c.titles) << "column " << c.column;
        EXPECT_EQ(page->sort(), c.sort);
        EXPECT_EQ(page->sortDescending(), c.descending);
    }

    // From Title descending these two clicks leave Paid descending, an order the display button
    // has to undo.
    clickTitle(2);
    clickTitle(2);
    display({DateColumn::Refund, {}, {}});
    EXPECT_EQ(accountTitles(), byTitle) << "the display button sorts by title, ascending";
    EXPECT_EQ(page->sort(), AccountSort::Title);
    EXPECT_FALSE(page->sortDescending());

    // A title click takes the period from the controls again; the boxes stay.
    setCriteria({DateColumn::Purchase, Mar1, Mar31});
    // Only the list is run again: March by purchase date, sorted by column 1 ascending, puts
    // BRUNO's 1 purchase before ALICE's 2, while the boxes keep the all-time figures of the last
    // display.
    clickTitle(1);
    EXPECT_EQ(accountRows(), QStringList({"BRUNO|1|5|5,5", "ALICE|2|32,5|15"}));
    EXPECT_EQ(boxes(), QStringList({"63", "51,5", "30,5", "6", "3"}));
}

TEST_F(Statistics, ARefusedGeneralStatementIsShownAndTheFiguresStay) {
    display({DateColumn::Purchase, Mar1, Mar31});
    const QStringList shown = boxes(), shownBars = bars(), shownRows = accountRows();
    // With the tables closed, the next general statement is refused by the engine.
    db().closeTables();

    display({DateColumn::Refund, {}, {}});
    // Exactly one box: after the refused general statement, the display goes no further.
    ASSERT_EQ(prompts.calls().size(), 1);
    const auto& box = prompts.calls().front();
    EXPECT_EQ(box.kind, Kind::Error);
    EXPECT_EQ(box.caption, QString::fromUtf8("Opération Impossible"));
    EXPECT_TRUE(box.text.contains("no such table: offcpt")) << box.text.toStdString();
    EXPECT_EQ(boxes(), shown);
    EXPECT_EQ(bars(), shownBars);
    EXPECT_EQ(accountRows(), shownRows) << "the per-account statement did not run";
}

TEST_F(Statistics, ARefusedPerAccountStatementIsShownAndLeavesTheListEmpty) {
    display({DateColumn::Purchase, Mar1, Mar31});
    // Only compte is detached, so the general statement over offcpt still runs and fills the
    // boxes, while the per-account statement, which joins compte, is refused.
    db().engine().detach("compte");

    display({DateColumn::Refund, {}, {}});
    EXPECT_EQ(boxes(), QStringList({"63", "51,5", "30,5", "6", "3"}));
    EXPECT_TRUE(accountRows().isEmpty());
    ASSERT_EQ(prompts.calls().size(), 1);
    EXPECT_EQ(prompts.calls().front().kind, Kind::Error);
    EXPECT_TRUE(prompts.calls().front().text.contains("compte"))
        << prompts.calls().front().text.toStdString();

    // Cleared so the count below covers only the title click.
    prompts.clear();
    clickTitle(2);
    EXPECT_EQ(prompts.calls().size(), 1) << "a title click reports it too";
    // The sort still moves to Paid although its statement is refused.
    EXPECT_EQ(page->sort(), stats::AccountSort::Paid);
}

} // namespace
