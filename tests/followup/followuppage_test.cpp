// The follow-up page on its own over the known purchases: the list with its
// ages and colours, the totals, both grids, the sort by a title, and the
// commands of a row through the real windows.

#include "fixture.h"

#include "followup/statements.h"
#include "purchases/tfsaisieremb.h"
#include "stats/statspage.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>

namespace {

using followuptest::gridRows;
using followuptest::Today;
using testsupport::child;

// Columns of the list, by title.
enum Column { Age, BoughtOn, Account, Brand, Product, Expected, OfferEnd, Handler, Address };

// Stores the known purchases before building the page, pins its day to Today so every age is
// fixed, and shows it at 900 by 600 so clicks on titles and cells land on them.
class FollowUp : public followuptest::FollowUpData {
protected:
    std::unique_ptr<followup::FollowUpPage> page;

    void SetUp() override {
        storeKnownPurchases();
        page = std::make_unique<followup::FollowUpPage>(services());
        page->setToday(Today);
        page->resize(900, 600);
        page->show();
    }
    QWidget* root() override { return page.get(); }

    // Returns the purchase numbers in the page's row order, read from the oc_nu column of its
    // list; order checks go through this.
    QList<qint64> numbers() {
        QList<qint64> out;
        const auto& rs = page->list().rows();
        for (size_t r = 0; r < rs.rowCount(); ++r)
            out << rs.value(r, rs.columnIndex("oc_nu")).toInteger();
        return out;
    }
    // Each row as number:age:colour ("-" for none).
    QStringList agesAndColours() {
        // The colour comes from the Brand cell's background, and any colour other than the two
        // named ones counts as "-". Row r takes its number from numbers(), which relies on the
        // grid rows and the list rows being in the same order.
        QStringList out;
        QAbstractItemModel* m = page->grid()->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            const QVariant b = m->index(r, Brand).data(Qt::BackgroundRole);
            const QColor c = b.value<QColor>();
            const char* colour = c == followup::VeryLateRed  ? "red"
                                 : c == followup::LateOrange ? "orange"
                                                             : "-";
            out << QString("%1:%2:%3")
                       .arg(numbers().value(r))
                       .arg(m->index(r, Age).data().toString())
                       .arg(colour);
        }
        return out;
    }
    // The four boxes hold the count and amount awaited, then the count and amount late.
    QStringList boxes() {
        return {text("labnbattente"), text("labmtattente"), text("labnbretard"),
                text("labmtretard")};
    }
    // Clicks 5 pixels into the column's section inside the title bar's viewport.
    void clickTitle(int column) {
        QHeaderView* titles = page->grid()->horizontalHeader();
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, {},
                          QPoint(titles->sectionViewportPosition(column) + 5, 5));
    }
    // Fails at once if the purchase is not listed; otherwise it clicks the row's first cell and
    // requires the page to take it as current.
    void selectPurchase(qint64 purchase) {
        const int row = int(numbers().indexOf(purchase));
        ASSERT_GE(row, 0) << purchase;
        QRect cell = page->grid()->visualRect(page->grid()->model()->index(row, 0));
        QTest::mouseClick(page->grid()->viewport(), Qt::LeftButton, {}, cell.center());
        ASSERT_EQ(page->currentPurchase(), purchase);
    }
};

TEST_F(FollowUp, ListsWhatIsOwedOldestFirstWithLateRowsColoured) {
    // The thresholds are strict: 56 days is on time, 57 late; 112 is late,
    // 113 very late. Unknown ages come last and are never late.
    EXPECT_EQ(agesAndColours(), QStringList({"5:200:red", "4:113:red", "3:112:orange",
                                             "2:57:orange", "1:56:-", "6:10:-", "7::-"}));
    const QStringList rows = gridRows(page->grid());
    // Purchase 5's offer is gone, so only the placeholder brand appears among the offer columns,
    // and 400 expected cents show as 4.
    EXPECT_EQ(rows.value(0), QString::fromUtf8("200|13/11/2025|ALICE|(offre supprimée)||4|||"));
    // Dates drop their leading zeros, and the address's line breaks become spaces.
    EXPECT_EQ(rows.value(3), QString("57|5/4/2026|ALICE|LU|PRINCE|7|30/9/2026|HIGHCO|"
                                     "HIGHCO - Offre LU CS 12345 13100 Aix"));
    EXPECT_EQ(rows.value(5),
              QString::fromUtf8("10|22/5/2026|(compte supprimé)|NESTLE|CAFE|9,99|"
                                "30/9/2026|HIGHCO|HIGHCO - Nestlé CS 999 13100 Aix"));
    // Purchase 7, dated 01/01/1990, shows both its age and its date as empty.
    EXPECT_EQ(rows.value(6).section('|', 0, 2), QString("||BRUNO")) << "no purchase date";
    // Loading raises no prompt, even with an offer and an account gone.
    EXPECT_TRUE(prompts.calls().isEmpty());
}

TEST_F(FollowUp, TotalsAndGridsAddUpTheSameRows) {
    // Awaited: 7 purchases, 5 + 7 + 3 + 12,5 + 4 + 9,99 + 1 = 42,49. Late (57, 112, 113 and 200
    // days): 7 + 3 + 12,5 + 4 = 26,5.
    EXPECT_EQ(boxes(), QStringList({"7", "42,49", "4", "26,5"}));
    QStringList accounts = gridRows(page->accountGrid());
    // The account rows are sorted first, so only their content is under test, not their order.
    accounts.sort();
    EXPECT_EQ(accounts, QStringList({QString::fromUtf8("(compte supprimé)|1|0|9,99|0"),
                                     "ALICE|3|2|16|11", "BRUNO|3|2|16,5|15,5"}));
    // Medians over refunds received with an amount and both dates: 20, 30, 41
    // gives 30; 10 and 25 give 17.5, rounded up.
    EXPECT_EQ(gridRows(page->handlerGrid()),
              QStringList({QString::fromUtf8("(offre supprimée)|1|1|0|"), "HIGHCO|4|1|3|30",
                           "TAKE|2|2|2|18"}));
}

TEST_F(FollowUp, DelayChangesTheColoursAndTheLateTotals) {
    followup::FollowUpSettings s;
    s.delayWeeks = 16; // 112 days: only the 113 and 200 days old are late, none very late
    page->setSettings(s);
    EXPECT_EQ(agesAndColours(), QStringList({"5:200:orange", "4:113:orange", "3:112:-", "2:57:-",
                                             "1:56:-", "6:10:-", "7::-"}));
    EXPECT_EQ(boxes(), QStringList({"7", "42,49", "2", "16,5"}));
    // One day earlier, the ages become 199, 112, 111, 56, 55 and 9, and all six exceed 7 days;
    // every amount except the undated 1 is late, 42,49 - 1 = 41,49.
    page->setToday(Today.addDays(-1));
    s.delayWeeks = 1;
    page->setSettings(s);
    EXPECT_EQ(boxes(), QStringList({"7", "42,49", "6", "41,49"}))
        << "9 days old is late after one week, as all others with a date";
}

TEST_F(FollowUp, TitlesSortAndASecondClickReverses) {
    // Ascending by expected amount: 7 (1), 3 (3), 5 (4), 1 (5), 2 (7), 6 (9,99), 4 (12,5); the
    // second click reverses this exactly.
    clickTitle(Expected);
    EXPECT_EQ(numbers(), (QList<qint64>{7, 3, 5, 1, 2, 6, 4}));
    clickTitle(Expected);
    EXPECT_EQ(numbers(), (QList<qint64>{4, 6, 2, 1, 5, 3, 7}));
    clickTitle(Age);
    EXPECT_EQ(numbers(), (QList<qint64>{5, 4, 3, 2, 1, 6, 7}));
    // Reversing the age sort moves the undated purchase 7 to the front, so it is not pinned to the
    // end.
    clickTitle(Age);
    EXPECT_EQ(numbers(), (QList<qint64>{7, 6, 1, 2, 3, 4, 5}));
    clickTitle(Address);
    // A click on the address title leaves the sort on Age, the last one chosen.
    EXPECT_EQ(page->sort(), followup::FollowUpSort::Age) << "the address does not sort";
}

TEST_F(FollowUp, TotalsEqualTheStatisticsOfTheSamePurchases) {
    // Left with only followed purchases, the statistics of every date count
    // exactly them: those whose offer or account is gone, and the undated one.
    run("delete from offcpt where oc_nu>7");
    page->reload();
    stats::StatsPage statistics(services());
    statistics.show();
    child<QCheckBox>(&statistics, "Chdatedebstat")->setChecked(true);
    child<QCheckBox>(&statistics, "chdatefinstat")->setChecked(true);
    child<QPushButton>(&statistics, "saffichestatgene")->click();
    EXPECT_EQ(child<QLineEdit>(&statistics, "labnbachat")->text(), text("labnbattente"));
    EXPECT_EQ(child<QLineEdit>(&statistics, "labmtrembprevu")->text(), text("labmtattente"));
    EXPECT_EQ(text("labmtattente"), QString("42,49"));
}

TEST_F(FollowUp, ARefundEnteredFromThePageTakesTheRowAwayAtOnce) {
    selectPurchase(2);
    testsupport::onModal("Tfsaisieremb", [&](QDialog* w) {
        testsupport::retype(child<QLineEdit>(w, "emtrembourse"), "7");
        QTest::mouseClick(child<QPushButton>(w, "SOK"), Qt::LeftButton);
    });
    // The spy is made after onModal is set up but before the trigger, so it counts only this
    // entry.
    QSignalSpy changed(page.get(), &followup::FollowUpPage::purchasesChanged);
    find<QAction>("macsuivisaisieremb")->trigger();
    EXPECT_EQ(changed.count(), 1);
    // Purchase 2 leaves: 6 awaited, 42,49 - 7 = 35,49; 3 late, 26,5 - 7 = 19,5.
    EXPECT_EQ(numbers(), (QList<qint64>{5, 4, 3, 1, 6, 7}));
    EXPECT_EQ(boxes(), QStringList({"6", "35,49", "3", "19,5"}));
    EXPECT_EQ(tableRows("select * from offcpt where oc_nu=2", {"oc_mtremb", "oc_topremb"}),
              QStringList({"700|O"}));
    // The selection moves to the row that followed the one removed, purchase 1.
    EXPECT_EQ(page->currentPurchase(), 1) << "the next row is chosen";
}

TEST_F(FollowUp, ChangesMadeElsewhereShowWhenThePageIsShown) {
    page->hide();
    run("update offcpt set oc_topremb=\"O\", oc_mtremb=500 where oc_nu=1");
    storePurchase(20, 1, 1, "01/01/2026", 100, 100, 0, "01/01/1990");
    page->show();
    // The list is reloaded when the page is shown. Purchase 1, now refunded, is gone, and purchase
    // 20, 151 days old, sorts between the 200-day and 113-day purchases.
    EXPECT_EQ(numbers(), (QList<qint64>{5, 20, 4, 3, 2, 6, 7}));
}

TEST_F(FollowUp, CommandsWaitForARow) {
    for (const char* name : {"macsuivivoirachat", "macsuivisaisieremb", "macsuivivoiroffre"})
        EXPECT_TRUE(find<QAction>(name)->isEnabled()) << name;
    // With every followed purchase deleted, the actions are disabled, the totals are zero and the
    // account grid is empty.
    run("delete from offcpt where oc_nu<=7");
    page->reload();
    for (const char* name : {"macsuivivoirachat", "macsuivisaisieremb", "macsuivivoiroffre"})
        EXPECT_FALSE(find<QAction>(name)->isEnabled()) << name;
    EXPECT_EQ(boxes(), QStringList({"0", "0", "0", "0"}));
    EXPECT_TRUE(gridRows(page->accountGrid()).isEmpty());
    EXPECT_EQ(gridRows(page->handlerGrid()), QStringList({"HIGHCO|0|0|3|30", "TAKE|0|0|2|18"}))
        << "the refunds received still give the medians";
}

TEST_F(FollowUp, ExportWritesTheListAsTheOffersExportDoes) {
    // A product that would start a formula, with a separator in it.
    run(R"(UPDATE offre SET o_produit="=CAFE;X" WHERE o_nuoffre=3)");
    page->reload();
    const QString path = folder + "suivi.txt";
    prompts.answerFile(path);
    click("sexportsuivi");
    // Two prompts are made: the file chooser answered with `path`, then the message that the
    // export is done.
    ASSERT_EQ(prompts.calls().size(), 2);
    EXPECT_EQ(prompts.calls()[1].text, QString::fromUtf8("L'exportation est terminée : 7 lignes"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.contains("(compte supprim\xe9)")) << "Windows-1252";
    // The Windows-1252 bytes are read as Latin-1, where é is 0xE9 in both, and splitting on CR LF
    // leaves an empty element after the last line ending.
    const QStringList lines = QString::fromLatin1(bytes).split("\r\n");
    ASSERT_EQ(lines.size(), 9) << "header, seven rows, nothing after the last CR LF";
    EXPECT_EQ(lines[0], QString("COMPTE;MARQUE;PRODUIT;DATEACHAT;AGE;MONTANTPAYE;REMBPREVU;"
                                "FINOFFRE;GESTIONNAIRE;ADRESSE;RETARD;"));
    // Every line ends with ';'. RETARD is TRES EN RETARD when very late, EN RETARD when late, and
    // empty otherwise.
    EXPECT_EQ(lines[1], QString::fromLatin1("ALICE;(offre supprim\xe9"
                                            "e);;13/11/2025;200;4;4;;;;"
                                            "TRES EN RETARD;"));
    EXPECT_EQ(lines[4], QString("ALICE;LU;PRINCE;5/4/2026;57;7;7;30/9/2026;HIGHCO;"
                                "HIGHCO - Offre LU CS 12345 13100 Aix;EN RETARD;"));
    EXPECT_EQ(lines[6], QString::fromLatin1("(compte supprim\xe9);NESTLE;'=CAFEX;22/5/2026;10;9,99;"
                                            "9,99;30/9/2026;HIGHCO;HIGHCO - Nestl\xe9 CS 999 "
                                            "13100 Aix;;"));
    EXPECT_EQ(lines[7], QString("BRUNO;LU;PRINCE;;;1;1;30/9/2026;HIGHCO;"
                                "HIGHCO - Offre LU CS 12345 13100 Aix;;"));
    EXPECT_EQ(lines[8], QString());
}

// Setting purchase 4's expected refund to 0 removes it from the list. Renaming offer 2's product
// shows on purchase 3's row, and purchase 5's offer action only reports that the offer is gone.
TEST_F(FollowUp, PurchaseAndOfferWindowsOpenOnTheRowAndTheirChangesShow) {
    QSignalSpy purchasesChanged(page.get(), &followup::FollowUpPage::purchasesChanged);
    QSignalSpy offersChanged(page.get(), &followup::FollowUpPage::offersChanged);
    selectPurchase(4);
    testsupport::onModal("TFachat", [&](QDialog* w) {
        EXPECT_TRUE(child<QLineEdit>(w, "eoffre")->text().contains("DANONE"));
        testsupport::retype(child<QLineEdit>(w, "erembprevu"), "0");
        QTest::mouseClick(child<QPushButton>(w, "SOK"), Qt::LeftButton);
    });
    find<QAction>("macsuivivoirachat")->trigger();
    EXPECT_EQ(numbers(), (QList<qint64>{5, 3, 2, 1, 6, 7})) << "nothing expected any more";
    EXPECT_EQ(purchasesChanged.count(), 1);

    selectPurchase(3);
    testsupport::onModal("Tfoffre", [&](QDialog* w) {
        auto* product = child<QLineEdit>(w, "eproduit");
        EXPECT_EQ(product->text(), QString("YAOURT"));
        testsupport::retype(product, "YAOURT NATURE");
        QTest::mouseClick(child<QPushButton>(w, "SOK"), Qt::LeftButton);
    });
    find<QAction>("macsuivivoiroffre")->trigger();
    EXPECT_EQ(offersChanged.count(), 1);
    // With purchase 4 gone, purchase 3 is the second row, and column 4 is its product.
    EXPECT_EQ(gridRows(page->grid()).value(1).section('|', 4, 4), QString("YAOURT NATURE"));

    selectPurchase(5);
    find<QAction>("macsuivivoiroffre")->trigger();
    // For purchase 5 no offer window opens; there is a single message, since offer 99 does not
    // exist.
    ASSERT_EQ(prompts.calls().size(), 1);
    EXPECT_EQ(prompts.calls()[0].text, QString::fromUtf8("L'offre de cet achat n'existe plus."));
}

} // namespace
