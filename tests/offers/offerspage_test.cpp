// The offers page on its own: criteria against the offers listed, the sort by
// column title, the counter, marks and deletion, read back from the tables.

#include "offers/offerspage.h"
#include "store/literals.h"
#include "support/result.h"
#include "support/windowfixture.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QSignalSpy>
#include <QTableView>

namespace {

using testsupport::child;

// Fixture with five offers, three purchases on offer 2 and today fixed at 12 May 2004, so that the
// expiry criterion is the same on every run.
class OffersPageTest : public testsupport::WindowFixture {
protected:
    std::unique_ptr<offers::OffersPage> page;
    QWidget* root() override { return page.get(); }

    void SetUp() override {
        // number, type, brand, product, handler, end date, proof, purchases, site, mark
        const char* rows[][10] = {
            {"1", "ODR", "NESTLE", "CAFE", "SOGEC", "30/06/2004", "O", "0", "100", " "},
            {"2", "SOR", "Nescafe", "DOSES", "HIGHCO", "11/05/2004", "N", "3", "0", "X"},
            {"3", "ODR", "LU", "PRINCE", "SOGEC", "01/01/1990", "N", "1", "0", " "},
            {"4", "PR", "DANONE", "YAOURT", "TAKE OFF", "12/05/2004", "O", "5", "345", "X"},
            {"5", "ODR", R"(L"OR)", "MIEL", "SOGEC", "01/01/2005", "N", "0", "0", " "},
        };
        // The nine-argument arg() fills %1 to %9 and leaves %10 for the second call. End dates go
        // in between # signs and are not quoted.
        for (auto& r : rows)
            ASSERT_TRUE(testsupport::ok(db().runStatement(
                QString("INSERT INTO offre (o_nuoffre,o_type,o_marque,o_produit,o_gestion,"
                        "o_datefin,o_preuve,o_nbachat,o_numzelt,o_top) VALUES "
                        "(%1,%2,%3,%4,%5,#%6#,%7,%8,%9,%10)")
                    .arg(r[0], store::textLiteral(r[1]), store::textLiteral(r[2]),
                         store::textLiteral(r[3]), store::textLiteral(r[4]), r[5],
                         store::textLiteral(r[6]), r[7], r[8])
                    .arg(store::textLiteral(r[9])))));
        for (int i = 1; i <= 3; ++i)
            ASSERT_TRUE(db().runStatement(
                QString("INSERT INTO offcpt (oc_nu,oc_nuoffre,oc_nucpt) VALUES (%1,2,1)").arg(i)));
        page = std::make_unique<offers::OffersPage>(services());
        page->setToday([] { return QDate(2004, 5, 12); });
        page->resize(777, 500);
        page->show();
        page->startUp();
    }

    QTableView* grid() { return page->grid(); }
    // The numbers of the offers listed, top to bottom.
    QStringList listed() {
        QStringList out;
        auto& rows = page->list().rows();
        // Reads the page's query rows, which are in the order of its statement.
        for (size_t r = 0; r < rows.rowCount(); ++r)
            out << rows.value(r, rows.columnIndex("o_nuoffre")).toText();
        return out;
    }
    void typeIn(const char* box, const QString& text) { retype(box, text); }
    void tick(const char* box, bool on) { find<QCheckBox>(box)->setChecked(on); }
    void selectRow(int row) {
        // Clicks column 1 of the row, which makes it the page's current row.
        QRect cell = grid()->visualRect(grid()->model()->index(row, 1));
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, cell.center());
    }
    void clickTitle(int column) {
        auto* header = grid()->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, 5));
    }
    QString counter() { return find<QLabel>("labnboffre")->text(); }
};

TEST_F(OffersPageTest, StartUpListsEveryOfferByTypeBrandAndProduct) {
    // By type, ODR comes before PR and SOR. Within ODR, the brands L"OR (5), LU (3) and NESTLE (1)
    // come in that order.
    EXPECT_EQ(listed(), QStringList({"5", "3", "1", "4", "2"}));
    EXPECT_EQ(counter(), QString("Offres correspondants aux criteres:5 / 5 offres au total dans "
                                 "la base"));
    EXPECT_EQ(page->list().statement(),
              QString("select * from offre order by  o_type  ,   o_marque   ,  o_produit "));
}

TEST_F(OffersPageTest, CriteriaListTheOffersTheyMatch) {
    struct Case {
        const char* what;
        std::function<void()> set;
        QStringList expected;
    };
    const Case cases[] = {
        {"brand typed in lower case, stored in any case",
         [&] { typeIn("ecroffmarq", "nes"); },
         {"1", "2"}},
        {"type prefix", [&] { typeIn("ecrOfftype", "OD"); }, {"5", "3", "1"}},
        {"handler prefix", [&] { typeIn("ecroffgestio", "TAKE"); }, {"4"}},
        {"a double quote typed is matched as typed", [&] { typeIn("ecroffmarq", R"(L")"); }, {"5"}},
        {"% and _ are no wildcards", [&] { typeIn("ecroffmarq", "%"); }, {}},
        {"site number", [&] { typeIn("enuquozelt", "345"); }, {"4"}},
        {"a count that is not a number is ignored",
         [&] { typeIn("enbachat", "12a"); },
         {"5", "3", "1", "4", "2"}},
        {"fewer purchases than", [&] { typeIn("enbachat", "2"); }, {"5", "3", "1"}},
        {"not expired: today, later, or no end date",
         [&] { tick("chnonperime", true); },
         {"5", "3", "1", "4"}},
        {"only without proof", [&] { tick("chavecpreuve", false); }, {"5", "3", "2"}},
        {"both proof boxes unticked: no proof criterion",
         [&] {
             tick("chavecpreuve", false);
             tick("chsanspreuve", false);
         },
         {"5", "3", "1", "4", "2"}},
        {"selected with proof",
         [&] {
             // Only offer 4 is both marked X and stored with proof "O".
             tick("chselection", true);
             tick("chsanspreuve", false);
         },
         {"4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from the same boxes: both proof boxes ticked and the other criteria
        // empty or unticked.
        for (const char* box : {"ecrOfftype", "ecroffmarq", "ecroffproduit", "ecroffgestio",
                                "enuquozelt", "enbachat"})
            find<QLineEdit>(box)->clear();
        tick("chnonperime", false);
        tick("chsanspreuve", true);
        tick("chavecpreuve", true);
        tick("chselection", false);
        c.set();
        click("Spreafficheoffre");
        EXPECT_EQ(listed(), c.expected);
        EXPECT_EQ(counter(), QString("Offres correspondants aux criteres:%1 / 5 offres au total "
                                     "dans la base")
                                 .arg(c.expected.size()));
    }
}

TEST_F(OffersPageTest, TextCriteriaIgnoreAccentsAndCaseAndListInDictionaryOrder) {
    // number, brand, product, handler; all of type AU, so the list is in brand order.
    const char* rows[][4] = {
        {"6", "ÉCOLOGIE", "ÉPONGE", "SOGEC"},     {"7", "écolo", "éponges", "SOGEC"},
        {"8", "Eco+", "SAVON", "OPÉRATION 2000"}, {"9", "ECO", "SAVON", "SOGEC"},
        {"10", "BECO", "EPONGE", "SOGEC"},        {"11", "Eau", "SAVON", "SOGEC"},
        {"12", "ZETA", "SAVON", "SOGEC"},         {"13", "abc", "SAVON", "SOGEC"},
        {"14", "ÉTÉ", "SAVON", "SOGEC"},          {"15", "Ôde", "SAVON", "SOGEC"},
    };
    // Type AU sorts after the five offers from SetUp, and typing "au" lists only these ten rows.
    for (auto& r : rows)
        ASSERT_TRUE(db().runStatement(
            QString("INSERT INTO offre (o_nuoffre,o_type,o_marque,o_produit,o_gestion) VALUES "
                    "(%1,\"AU\",%2,%3,%4)")
                .arg(r[0], store::textLiteral(r[1]), store::textLiteral(r[2]),
                     store::textLiteral(r[3]))));
    struct Case {
        const char* box;
        const char* typed;
        QStringList expected;
    };
    const Case cases[] = {
        {"ecrOfftype", "au", {"13", "10", "11", "8", "9", "7", "6", "14", "15", "12"}},
        {"ecroffmarq", "eco", {"8", "9", "7", "6"}},
        {"ecroffmarq", "ÉCO", {"8", "9", "7", "6"}},
        {"ecroffmarq", "écol", {"7", "6"}},
        {"ecroffproduit", "epon", {"10", "7", "6"}},
        {"ecroffgestio", "operation", {"8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " " + c.typed);
        for (const char* box : {"ecrOfftype", "ecroffmarq", "ecroffproduit", "ecroffgestio"})
            find<QLineEdit>(box)->clear();
        typeIn(c.box, QString::fromUtf8(c.typed));
        click("Spreafficheoffre");
        EXPECT_EQ(listed(), c.expected);
    }
}

TEST_F(OffersPageTest, EnterInACriterionBoxAppliesAndTickingDoesNot) {
    typeIn("ecroffmarq", "lu");
    // The box turns what is typed into capitals. Return applies the criteria, but ticking a box
    // does not run the list again.
    EXPECT_EQ(find<QLineEdit>("ecroffmarq")->text(), QString("LU")) << "typed in capitals";
    QTest::keyClick(find<QLineEdit>("ecroffmarq"), Qt::Key_Return);
    EXPECT_EQ(listed(), QStringList{"3"});
    tick("chselection", true);
    EXPECT_EQ(listed(), QStringList{"3"});
}

TEST_F(OffersPageTest, TitleClicksSortAndReverseWithTheStoredCondition) {
    typeIn("ecroffgestio", "SOGEC");
    click("Spreafficheoffre");
    // The title clicks build on the condition from the last apply ("SOGEC"), not on the text now
    // in the boxes.
    typeIn("ecroffgestio", ""); // typed since, not applied: the clicks keep SOGEC
    clickTitle(1);              // MARQUE
    EXPECT_EQ(
        page->list().statement(),
        QString(R"(select * from offre where  fold(o_gestion) like "SOGEC%" order by  o_marque  , )"
                "o_produit "));
    // The SOGEC offers by brand are L"OR (5), LU (3) and NESTLE (1). The second click reverses
    // brand and product alike.
    EXPECT_EQ(listed(), QStringList({"5", "3", "1"}));
    clickTitle(1);
    EXPECT_TRUE(page->list().statement().endsWith(" order by  o_marque  desc  , o_produit  desc "));
    EXPECT_EQ(listed(), QStringList({"1", "3", "5"}));
    clickTitle(7); // Achats: ascending again
    EXPECT_TRUE(page->list().statement().endsWith(" order by  o_nbachat  ,  o_marque , o_produit "))
        << page->list().statement().toStdString();
    EXPECT_EQ(page->sort(), offers::OfferSort::PurchaseCount);
    EXPECT_FALSE(page->sortDescending());
}

TEST_F(OffersPageTest, EveryTitleSortsByItsOwnColumn) {
    using offers::OfferSort;
    struct Title {
        const char* title;
        OfferSort sort;
        const char* order;
    };
    const Title titles[] = {
        {"TYPE", OfferSort::Type, " order by  o_type  ,   o_marque   ,  o_produit "},
        {"MARQUE", OfferSort::Brand, " order by  o_marque  , o_produit "},
        {"PRODUIT", OfferSort::Product, " order by  o_produit "},
        {"Gestionnaire", OfferSort::Handler, " order by  o_gestion  ,  o_marque  ,  o_produit "},
        {"Date de Fin", OfferSort::EndDate, " order by  o_datefin  ,   o_marque  ,  o_produit "},
        {"Rayon", OfferSort::Shelf, " order by  o_rayon  ,  o_marque , o_produit "},
        {"Preuve A", OfferSort::Proof, " order by  o_preuve  ,   o_marque "},
        {"Achats", OfferSort::PurchaseCount, " order by  o_nbachat  ,  o_marque , o_produit "},
        {"Quozelt", OfferSort::SiteNumber, " order by  o_numzelt  ,  o_marque , o_produit "},
        {"Sel", OfferSort::Mark, " order by  o_top  ,  o_marque , o_produit "},
    };
    // Widened so that all ten titles are inside the header's viewport where clickTitle clicks.
    page->resize(1000, 500);
    ASSERT_EQ(grid()->model()->columnCount(), int(std::size(titles)));
    // From the last title back, so that no click lands on the sort in force.
    for (int column = int(std::size(titles)) - 1; column >= 0; --column) {
        const Title& t = titles[column];
        SCOPED_TRACE(t.title);
        EXPECT_EQ(grid()->model()->headerData(column, Qt::Horizontal).toString(),
                  QString::fromUtf8(t.title));
        clickTitle(column);
        EXPECT_EQ(page->sort(), t.sort);
        EXPECT_FALSE(page->sortDescending());
        EXPECT_TRUE(page->list().statement().endsWith(t.order))
            << page->list().statement().toStdString();
    }
}

TEST_F(OffersPageTest, MarksOfOneOfferAndOfEveryMatchingOffer) {
    // mseloffre toggles the current offer's mark. The list row shows X at once, and a second
    // trigger stores an empty mark.
    selectRow(0); // offer 5, unmarked
    find<QAction>("mseloffre")->trigger();
    EXPECT_EQ(store::fieldText(page->list().rows(), "o_top"), QString("X")) << "shown at once";
    EXPECT_EQ(tableRows("select * from offre where o_nuoffre=5", {"o_top"}), QStringList{"X"});
    find<QAction>("mseloffre")->trigger();
    EXPECT_EQ(tableRows("select * from offre where o_nuoffre=5", {"o_top"}), QStringList{""});

    typeIn("ecroffmarq", "NES"); // read from the boxes, applied or not
    // Marks every offer that matches "NES", which is read from the box even though it was never
    // applied. Offer 4 was already marked, so the marked offers are 1, 2 and 4.
    find<QAction>("mseloffretout")->trigger();
    EXPECT_EQ(tableRows("select * from offre where o_top=\"X\" order by o_nuoffre", {"o_nuoffre"}),
              QStringList({"1", "2", "4"}));
    typeIn("ecroffmarq", "");
    // Clears every mark whatever the boxes hold, and none of these actions asks a question.
    find<QAction>("mdeseltoutesoffres")->trigger();
    EXPECT_TRUE(tableRows("select * from offre where o_top=\"X\"", {"o_nuoffre"}).isEmpty());
    EXPECT_TRUE(prompts.calls().isEmpty());
}

TEST_F(OffersPageTest, DeletingAnOfferTakesItsPurchasesAfterAQuestion) {
    QSignalSpy deleted(page.get(), &offers::OffersPage::offersDeleted);
    // In the starting order, row 4 is offer 2, which has the three purchases.
    selectRow(4); // offer 2, three purchases
    prompts.answerYesNo(false);
    click("ssupprimeoffre");
    EXPECT_EQ(listed().size(), 5);
    // The first answer was No and left all five offers. Yes deletes the offer and its purchases,
    // the counter falls to 4 of 4, and offersDeleted is emitted once.
    prompts.answerYesNo(true);
    click("ssupprimeoffre");
    ASSERT_EQ(prompts.calls().size(), 2);
    EXPECT_EQ(prompts.calls()[1].text, QString("Suppression de l offre Nescafe/DOSES"));
    EXPECT_EQ(prompts.calls()[1].caption, QString("Demande de confirmation"));
    EXPECT_EQ(listed(), QStringList({"5", "3", "1", "4"}));
    EXPECT_TRUE(counter().contains(":4 / 4 "));
    EXPECT_TRUE(tableRows("select * from offcpt", {"oc_nu"}).isEmpty());
    EXPECT_EQ(deleted.count(), 1);
}

TEST_F(OffersPageTest, TheMenuInItsOrderAndThePrintRequests) {
    QSignalSpy envelope(page.get(), &offers::OffersPage::envelopeRequested);
    QSignalSpy print(page.get(), &offers::OffersPage::printRequested);
    selectRow(3); // offer 4
    // The envelope request carries the number of the selected offer, 4.
    find<QAction>("macimprimeenveloppe")->trigger();
    ASSERT_EQ(envelope.count(), 1);
    EXPECT_EQ(envelope[0][0].toLongLong(), 4);
    click("simpressionoffres");
    EXPECT_EQ(print.count(), 1);
    QStringList menu;
    // The grid's actions make up its context menu, in this order, and all eleven are enabled.
    for (QAction* a : grid()->actions())
        menu << a->text();
    EXPECT_EQ(menu.size(), 11);
    for (QAction* a : grid()->actions())
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    EXPECT_EQ(menu.first(), QString("Ajouter une offre"));
    EXPECT_EQ(menu.last(), QString::fromUtf8("Déselectionner toutes les offres"));
}

} // namespace
