// The purchases of an offer in the offer window opened from the offers page:
// purchases added, changed, refunded and deleted there, in both modes, with
// the purchase window and the refund entry opened from inside the window.

#include "offers/offerpurchases.h"
#include "offers/offerspage.h"
#include "offers/tfoffre.h"
#include "purchases/tfachat.h"
#include "support/windowfixture.h"
#include "ui/checkeddateedit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>

namespace {

using testsupport::child;
using testsupport::onModal;
using Kind = ui::ScriptedPrompts::Kind;

// Columns of the grid.
enum Column { BoughtOn, Account, Paid, Expected, Received, RefundedOn };

// Fixture for the purchases tab of the offer window: accounts 1 DUPONT and 2 MARTIN are stored,
// then the offers page is built and shown, and the helpers below drive the modal windows the tab
// opens.
class OfferPurchasesTest : public testsupport::WindowFixture {
protected:
    std::unique_ptr<offers::OffersPage> page;
    // The base fixture takes the page as its root widget through this override.
    QWidget* root() override { return page.get(); }

    void SetUp() override {
        run(R"(INSERT INTO compte (co_nucpte,co_intit) VALUES (1,"DUPONT"))");
        run(R"(INSERT INTO compte (co_nucpte,co_intit) VALUES (2,"MARTIN"))");
        page = std::make_unique<offers::OffersPage>(services());
        // With the postage box ticked, the refund proposed is the amount paid plus this price, so
        // 12.5 paid gives 12,95 in the first test.
        page->setStampPrice(0.45);
        page->resize(777, 500);
        page->show();
        // Started on an empty offre table; storeOffers starts it again once offers exist.
        page->startUp();
    }
    // Offer 1 LU/PRINCE with three purchases, offer 2 without any.
    void storeOffers() {
        // Offer 1 has the postage flag "N" and offer 2 has "O"; the move test later picks offer 2
        // by typing "DAN".
        run(R"(INSERT INTO offre (o_nuoffre,o_type,o_marque,o_produit,o_fraisp) VALUES (1,"ODR","LU","PRINCE","N"))");
        run(R"(INSERT INTO offre (o_nuoffre,o_type,o_marque,o_produit,o_fraisp) VALUES (2,"ODR","DANONE","YAOURT","O"))");
        // Amounts are stored in hundredths (1250 shows as 12,5). A refund date of 01/01/1990 shows
        // as an empty cell, as the grid test expects for purchase 1.
        storePurchase(1, 1, 2, "05/03/2024", 1250, 1250, 0, "01/01/1990");
        storePurchase(2, 1, 1, "05/03/2024", 300, 345, 345, "10/04/2024");
        storePurchase(3, 1, 1, "15/01/2024", 1000, 1000, 0, "01/01/1990");
        // The three purchases above are written straight to offcpt, so the offer's stored count is
        // refreshed before the page reads its list again.
        EXPECT_TRUE(db().refreshPurchaseCount(1));
        page->startUp();
    }

    offers::Tfoffre* window() { return page->offerWindow(); }
    offers::OfferPurchases* tab() { return window()->purchasesTab(); }
    QTableView* grid() { return tab()->grid(); }

    // Opens the offer window by `button` of the page and runs `actions` inside it.
    void inOfferWindow(const char* button, const std::function<void(QDialog*)>& actions) {
        // Registered before the click, because the modal offer window opens inside click() and
        // only this handler can act in it. The handler checks that the purchases tab is enabled
        // and titled, with the '&' mnemonic removed, then switches to that tab.
        onModal("Tfoffre", [&](QDialog* w) {
            auto* pages = child<QTabWidget>(w, "PageControl1");
            const int index = pages->indexOf(tab());
            EXPECT_TRUE(pages->isTabEnabled(index));
            EXPECT_EQ(pages->tabText(index).remove('&'), QString::fromUtf8("Achats effectués"));
            pages->setCurrentIndex(index);
            actions(w);
        });
        click(button);
    }
    // Opens offer 1, LU/PRINCE, from its row of the offers list.
    void inStoredOffer(const std::function<void(QDialog*)>& actions) {
        store::Query& list = page->list();
        // Moves the list's current row until it reaches offer 1. If no row matches, the loop ends
        // on the last row and the assertion below stops the test.
        for (int r = 0; r < int(list.rows().rowCount()); ++r) {
            list.setCurrentRow(r);
            if (store::fieldInt(list.rows(), "o_nuoffre") == 1) break;
        }
        ASSERT_EQ(store::fieldInt(list.rows(), "o_nuoffre"), 1);
        inOfferWindow("svisumodifoffre", actions);
    }

    // oc_nu of the grid's rows, top to bottom.
    QList<qint64> numbers() {
        QList<qint64> out;
        // Reads the tab's query rows rather than the grid model, so the order seen is the order of
        // the query's statement.
        const auto& rs = tab()->list().rows();
        for (size_t r = 0; r < rs.rowCount(); ++r)
            out << rs.value(r, rs.columnIndex("oc_nu")).toText().toLongLong();
        return out;
    }
    QString cell(int row, int column, int role = Qt::DisplayRole) {
        return grid()->model()->index(row, column).data(role).toString();
    }
    void selectPurchase(qint64 purchase) {
        // indexOf gives -1 for a purchase not listed, which the assertion reports with that
        // number. The click on column 0 must make it the tab's current purchase.
        const int row = int(numbers().indexOf(purchase));
        ASSERT_GE(row, 0) << purchase;
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {},
                          grid()->visualRect(grid()->model()->index(row, 0)).center());
        ASSERT_EQ(tab()->currentPurchase(), purchase);
    }
    void clickTitle(int column) {
        QHeaderView* titles = grid()->horizontalHeader();
        // Clicks 5 pixels into the section, so the title of any column that is visible in the
        // header can be hit.
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, {},
                          QPoint(titles->sectionViewportPosition(column) + 5, 5));
    }

    QStringList purchases() {
        // tableRows joins the chosen columns with '|', giving rows such as "1|1|2|1250|1295".
        return tableRows("select * from offcpt order by oc_nu",
                         {"oc_nu", "oc_nuoffre", "oc_nucpt", "oc_mtp", "oc_mtrb"});
    }
    QStringList offersStored() {
        return tableRows("select * from offre order by o_nuoffre",
                         {"o_nuoffre", "o_marque", "o_fraisp", "o_nbachat"});
    }

    static void press(QDialog* w, const char* name) {
        QTest::mouseClick(child<QPushButton>(w, name), Qt::LeftButton);
    }
    static void typeOffer(QDialog* w, const QString& brand, const QString& product) {
        // The brand is typed into the combo box's own line edit.
        testsupport::retype(child<QComboBox>(w, "emarque")->lineEdit(), brand);
        testsupport::retype(child<QLineEdit>(w, "eproduit"), product);
    }
    // Typing the amount paid, then leaving it: the refund proposed is then shown.
    static void typePaid(QDialog* w, const QString& text) {
        auto* paid = child<QLineEdit>(w, "emtpaye");
        testsupport::retype(paid, text);
        // Focus is retried until the dialog is active and the amount box holds it. Moving focus on
        // to erembprevu afterwards is the leave that makes the window fill in the proposed refund.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            w->activateWindow();
            paid->setFocus(Qt::TabFocusReason);
            return paid->hasFocus();
        }));
        child<QLineEdit>(w, "erembprevu")->setFocus(Qt::TabFocusReason);
    }
    static void chooseAccount(QDialog* w, const QString& filter) {
        // The picker opens from spcherchecompte, searches for the filter and double-clicks the
        // first row, so the filter must put the wanted account first ("DUP" gives DUPONT).
        onModal("TFliste", [filter](QDialog* picker) {
            testsupport::retype(child<QLineEdit>(picker, "erecherche"), filter);
            QTest::mouseClick(child<QPushButton>(picker, "sprecherche"), Qt::LeftButton);
            auto* list = child<QTableView>(picker, "DBGrid1");
            testsupport::doubleClick(list->viewport(),
                                     list->visualRect(list->model()->index(0, 0)).center());
        });
        press(w, "spcherchecompte");
    }
    // One purchase added through "Ajouter": what the purchase window showed as
    // the offer and proposed as the refund for the amount paid.
    struct Added {
        QString offerShown;
        QString proposed;
        // Starts true, so it reads false only when the window really hid the offer picker.
        bool offerPickerShown = true;
    };
    Added addPurchase(QDialog* offerWindow, const QString& account, const QDate& boughtOn,
                      const QString& paid) {
        Added added;
        // The offer shown and the picker's visibility are read as the window opens, before the
        // account, date and amount are filled in and SOK is pressed.
        onModal("TFachat", [&](QDialog* w) {
            added.offerShown = child<QLineEdit>(w, "eoffre")->text();
            added.offerPickerShown = child<QPushButton>(w, "spchercheoffre")->isVisible();
            chooseAccount(w, account);
            child<ui::CheckedDateEdit>(w, "edateachat")->setDate(boughtOn);
            typePaid(w, paid);
            added.proposed = child<QLineEdit>(w, "erembprevu")->text();
            press(w, "SOK");
        });
        press(offerWindow, "sajouteachat");
        return added;
    }
    void leave(QDialog* w) {
        // Answers Yes to the question that Return asks, so the offer window closes.
        prompts.answerYesNo(true);
        press(w, "sretour");
    }
};

// A new offer takes number 1. The first purchase is added with the postage box unticked, so 10 is
// proposed. The second is added with the box ticked, so 12,95 is proposed and 1295 is stored. Both
// purchases wait in the grid until OK stores the offer with flag "O" and a count of 2.
TEST_F(OfferPurchasesTest, AnOfferCreatedWithTwoPurchasesIsStoredWithItsCount) {
    QSignalSpy purchasesChanged(page.get(), &offers::OffersPage::purchasesChanged);
    qint64 reserved = 0;
    inOfferWindow("sajoutoffre", [&](QDialog* w) {
        reserved = window()->reservedNumber();
        typeOffer(w, "LU", " PRINCE ");
        child<QCheckBox>(w, "efraisdeport")->setChecked(false);
        const Added first = addPurchase(w, "DUP", QDate(2024, 3, 5), "10");
        EXPECT_EQ(first.offerShown, QString("LU/PRINCE")) << "brand and product trimmed";
        EXPECT_FALSE(first.offerPickerShown);
        EXPECT_EQ(first.proposed, QString("10"));
        // The box of the offer not stored yet decides the postage.
        child<QCheckBox>(w, "efraisdeport")->click();
        const Added second = addPurchase(w, "MAR", QDate(2024, 2, 1), "12.5");
        EXPECT_EQ(second.proposed, QString("12,95")) << "stamp price added";
        EXPECT_TRUE(window()->purchasesChanged());
        // Purchase 2, bought on 1 February, comes before purchase 1, bought on 5 March.
        EXPECT_EQ(numbers(), (QList<qint64>{2, 1})) << "by date of purchase";
        EXPECT_EQ(cell(0, Account), QString("MARTIN"));
        EXPECT_EQ(cell(0, Paid), QString("12,5"));
        EXPECT_TRUE(offersStored().isEmpty()) << "the offer waits for OK";
        press(w, "SOK");
    });
    EXPECT_EQ(reserved, 1);
    EXPECT_TRUE(window()->saved());
    EXPECT_EQ(offersStored(), QStringList{"1|LU|O|2"});
    EXPECT_EQ(purchases(), (QStringList{"1|1|1|1000|1000", "2|1|2|1250|1295"}));
    // The offers list shows the new offer with its count.
    ASSERT_EQ(page->list().rows().rowCount(), 1u);
    EXPECT_EQ(store::fieldInt(page->list().rows(), "o_nbachat"), 2);
    EXPECT_EQ(purchasesChanged.count(), 1);
    EXPECT_TRUE(prompts.calls().isEmpty());
}

// With offers 1 and 2 stored, the new offer reserves 3 and its purchases take 4 and 5. Answering
// No keeps everything. Leaving with Yes drops both purchases and stores no offer.
TEST_F(OfferPurchasesTest, ReturnFromACreationTakesItsPurchasesBack) {
    storeOffers();
    inOfferWindow("sajoutoffre", [&](QDialog* w) {
        EXPECT_EQ(window()->reservedNumber(), 3);
        EXPECT_TRUE(numbers().isEmpty());
        typeOffer(w, "LESIEUR", "HUILE");
        addPurchase(w, "DUP", QDate(2024, 3, 5), "4");
        addPurchase(w, "MAR", QDate(2024, 3, 6), "5");
        EXPECT_EQ(numbers(), (QList<qint64>{4, 5}));
        prompts.answerYesNo(false);
        press(w, "sretour");
        EXPECT_TRUE(w->isVisible()) << "No keeps the window and the purchases";
        leave(w);
    });
    EXPECT_FALSE(window()->saved());
    EXPECT_EQ(purchases().size(), 3) << "only the stored offer's purchases remain";
    EXPECT_EQ(offersStored().size(), 2);
}

// The postage box is left as it opens, and the offer is stored with flag "N" and one purchase.
TEST_F(OfferPurchasesTest, PurchasesAddedToANewOfferNeedTheOfferStored) {
    // OK with nothing typed would leave them under a number no offer holds.
    inOfferWindow("sajoutoffre", [&](QDialog* w) {
        addPurchase(w, "DUP", QDate(2024, 3, 5), "4");
        prompts.clear();
        press(w, "SOK");
        ASSERT_EQ(prompts.calls().size(), 1);
        EXPECT_EQ(prompts.calls()[0].text, QString("Il faut saisir le libelle du produit"));
        EXPECT_TRUE(w->isVisible());
        typeOffer(w, "LU", "PRINCE");
        press(w, "SOK");
    });
    EXPECT_EQ(offersStored(), QStringList{"1|LU|N|1"});
}

TEST_F(OfferPurchasesTest, TheGridOfAStoredOfferDrawsAmountsAndDates) {
    storeOffers();
    inStoredOffer([&](QDialog* w) {
        // The order is by purchase date, then by account name. Purchases 1 and 2 share 5 March, so
        // purchase 2 (DUPONT) comes before purchase 1 (MARTIN), and purchase 3 (15 January) comes
        // first.
        EXPECT_EQ(tab()->list().statement().toStdString(),
                  std::string("select * from offcpt , offre , compte  where "
                              "offcpt.oc_nuoffre=offre.o_nuoffre  and offcpt.oc_nucpt= "
                              "compte.co_nucpte and offcpt.oc_nuoffre=1 order by  oc_datea  , "
                              "co_intit "));
        EXPECT_EQ(numbers(), (QList<qint64>{3, 2, 1})) << "same date: by account";
        const QStringList titles = {"D. Achat",   "Compte",  QString::fromUtf8("Mt Payé"),
                                    "Mt Remb P.", "Mt Remb", "D. Remb"};
        for (int c = 0; c < titles.size(); ++c)
            EXPECT_EQ(grid()->model()->headerData(c, Qt::Horizontal).toString(), titles[c]);
        // Row 2 is purchase 1. Dates are drawn without leading zeros, and decimals with a comma.
        EXPECT_EQ(cell(2, BoughtOn), QString("5/3/2024"));
        EXPECT_EQ(cell(2, Account), QString("MARTIN"));
        EXPECT_EQ(cell(2, Paid), QString("12,5"));
        EXPECT_EQ(cell(2, Received), QString("0"));
        // The received amount is red when it is 0 (purchase 1) and blue when it is 345 (purchase
        // 2, row 1).
        EXPECT_EQ(grid()->model()->index(2, Received).data(Qt::ForegroundRole).value<QColor>(),
                  QColor(255, 0, 0));
        EXPECT_EQ(grid()->model()->index(1, Received).data(Qt::ForegroundRole).value<QColor>(),
                  QColor(0, 0, 255));
        EXPECT_EQ(cell(2, RefundedOn), QString()) << "no refund date";
        EXPECT_EQ(cell(1, RefundedOn), QString("10/4/2024"));
        EXPECT_EQ(grid()->model()->index(0, Account).data(Qt::BackgroundRole).value<QColor>(),
                  QColor(0xA6CAF0));
        press(w, "SOK");
    });
}

TEST_F(OfferPurchasesTest, TitleClicksSortAndReverse) {
    storeOffers();
    inStoredOffer([&](QDialog* w) {
        const QString head = "select * from offcpt , offre , compte  where "
                             "offcpt.oc_nuoffre=offre.o_nuoffre  and offcpt.oc_nucpt= "
                             "compte.co_nucpte and offcpt.oc_nuoffre=1 order by ";
        // Each step is one title click and the order clause it must produce. A second click on the
        // same title adds desc, and a click on another title sorts ascending again. The sort by
        // date also reverses its account tie-break.
        struct Step {
            int column;
            const char* order;
            QList<qint64> rows;
        };
        const Step steps[] = {
            {Paid, " oc_mtp ", {2, 3, 1}},
            {Paid, " oc_mtp  desc ", {1, 3, 2}},
            {Account, " co_intit ", {}},
            {Account, " co_intit  desc ", {}},
            {BoughtOn, " oc_datea  , co_intit ", {3, 2, 1}},
            {BoughtOn, " oc_datea  desc  , co_intit  desc ", {1, 2, 3}},
            {RefundedOn, " oc_dater ", {}},
            {Received, " oc_mtremb ", {}},
            {Expected, " oc_mtrb ", {}},
            {Expected, " oc_mtrb  desc ", {}},
        };
        for (const Step& s : steps) {
            SCOPED_TRACE(s.order);
            clickTitle(s.column);
            EXPECT_EQ(tab()->list().statement().toStdString(), (head + s.order).toStdString());
            // Rows are left empty where the order is not checked. For the account sort, purchases
            // 2 and 3 are both DUPONT, so their order is a tie.
            if (!s.rows.isEmpty()) {
                EXPECT_EQ(numbers(), s.rows);
            }
        }
        press(w, "SOK");
    });
    // The next opening starts by date of purchase again.
    inStoredOffer([&](QDialog* w) {
        // Sorting done in one opening does not carry over to the next one.
        EXPECT_EQ(tab()->sort(), offers::OfferPurchaseSort::BoughtOn);
        EXPECT_FALSE(tab()->descending());
        press(w, "SOK");
    });
}

TEST_F(OfferPurchasesTest, ADeleteStaysAfterReturnAndTheCountIsShownInPlace) {
    storeOffers();
    QSignalSpy purchasesChanged(page.get(), &offers::OffersPage::purchasesChanged);
    // Counts resets of the page's list, to show that the list is patched rather than run again.
    QSignalSpy listRefilled(&page->list(), &store::Query::reset);
    inStoredOffer([&](QDialog* w) {
        selectPurchase(2);
        // With No, the one confirmation is asked, no row is removed and nothing is flagged as
        // changed.
        prompts.answerYesNo(false);
        press(w, "ssupprimeachat");
        ASSERT_EQ(prompts.calls().size(), 1);
        EXPECT_EQ(prompts.calls()[0].caption, QString("Demande de confirmation"));
        EXPECT_EQ(prompts.calls()[0].text, QString::fromUtf8("Suppression de l'achat sélectionné"));
        EXPECT_EQ(numbers().size(), 3);
        EXPECT_FALSE(window()->purchasesChanged());

        prompts.answerYesNo(true);
        // The grid's context action deletes just as the button does. Unlike purchases added to a
        // new offer, the deletion survives leaving with Return.
        tab()->findChild<QAction*>("acsupprimeachatoffre")->trigger();
        EXPECT_EQ(numbers(), (QList<qint64>{3, 1}));
        EXPECT_TRUE(window()->purchasesChanged());
        leave(w);
    });
    EXPECT_EQ(purchases(), (QStringList{"1|1|2|1250|1250", "3|1|1|1000|1000"}));
    // The offer's stored count drops from 3 to 2.
    EXPECT_EQ(tableRows("select * from offre where o_nuoffre=1", {"o_nbachat"}), QStringList{"2"});
    EXPECT_EQ(purchasesChanged.count(), 1);
    // Patched in the current row, the list not run again.
    EXPECT_EQ(store::fieldInt(page->list().rows(), "o_nuoffre"), 1);
    EXPECT_EQ(store::fieldInt(page->list().rows(), "o_nbachat"), 2);
    EXPECT_EQ(listRefilled.count(), 0);
}

TEST_F(OfferPurchasesTest, ChangeAndRefundFromTheGridPatchTheRow) {
    storeOffers();
    QSignalSpy purchasesChanged(page.get(), &offers::OffersPage::purchasesChanged);
    inStoredOffer([&](QDialog* w) {
        selectPurchase(1);
        // Registered before the double-click that opens purchase 1's window. Purchase 1 is row 2
        // in date order, and the amount 13 is stored as 1300.
        onModal("TFachat", [&](QDialog* p) {
            EXPECT_EQ(child<QLineEdit>(p, "eoffre")->text(), QString("LU/PRINCE"));
            testsupport::retype(child<QLineEdit>(p, "emtpaye"), "13");
            press(p, "SOK");
        });
        testsupport::doubleClick(grid()->viewport(),
                                 grid()->visualRect(grid()->model()->index(2, 0)).center());
        EXPECT_EQ(cell(2, Paid), QString("13"));

        // The refund entry opens from the grid's action. 12,5 is stored as 1250 and is drawn in
        // the same row.
        onModal("Tfsaisieremb", [&](QDialog* r) {
            testsupport::retype(child<QLineEdit>(r, "emtrembourse"), "12,5");
            press(r, "SOK");
        });
        tab()->findChild<QAction*>("acsaisierembachatoffre")->trigger();
        EXPECT_EQ(cell(2, Received), QString("12,5"));
        EXPECT_EQ(numbers(), (QList<qint64>{3, 2, 1})) << "patched, not reloaded";
        leave(w);
    });
    EXPECT_EQ(tableRows("select * from offcpt where oc_nu=1", {"oc_mtp", "oc_mtremb"}),
              QStringList{"1300|1250"});
    EXPECT_EQ(purchasesChanged.count(), 1) << "the purchases list shows the new amounts";
    EXPECT_EQ(prompts.calls().size(), 1) << "only the question of Return";
}

TEST_F(OfferPurchasesTest, APurchaseMovedToAnotherOfferLeavesTheGridAndBothCountsAreShown) {
    storeOffers();
    inStoredOffer([&](QDialog* w) {
        selectPurchase(3);
        onModal("TFachat", [&](QDialog* p) {
            // A picker nested inside the purchase window, registered before spchercheoffre opens
            // it. "DAN" puts offer 2 (DANONE) first.
            onModal("TFliste", [](QDialog* picker) {
                testsupport::retype(child<QLineEdit>(picker, "erecherche"), "DAN");
                QTest::mouseClick(child<QPushButton>(picker, "sprecherche"), Qt::LeftButton);
                auto* list = child<QTableView>(picker, "DBGrid1");
                testsupport::doubleClick(list->viewport(),
                                         list->visualRect(list->model()->index(0, 0)).center());
            });
            press(p, "spchercheoffre");
            press(p, "SOK");
        });
        // svoirachat opens the selected purchase. Once it is saved under offer 2, purchase 3
        // leaves the grid of offer 1.
        press(w, "svoirachat");
        EXPECT_EQ(numbers(), (QList<qint64>{2, 1}));
        EXPECT_TRUE(window()->purchaseMoved());
        leave(w);
    });
    QStringList counts;
    const auto& rows = page->list().rows();
    // Both offers are ODR, so the page lists DANONE before LU. Their counts go from 0 and 3 to 1
    // and 2.
    for (size_t r = 0; r < rows.rowCount(); ++r)
        counts << rows.value(r, rows.columnIndex("o_marque")).toText() + ' ' +
                      rows.value(r, rows.columnIndex("o_nbachat")).toText();
    EXPECT_EQ(counts, (QStringList{"DANONE 1", "LU 2"}));
    EXPECT_EQ(tableRows("select * from offcpt where oc_nu=3", {"oc_nuoffre"}), QStringList{"2"});
}

} // namespace
