// The purchases page and the purchase window, driven as a user would:
// criteria typed, titles clicked, buttons, the popup menu, the list picker;
// answers through the scripted services; then the tables read back.

#include "fixture.h"

#include <QGroupBox>
#include <QLabel>

namespace {

using namespace purchasetest;

// start() opens the page on the fixture's tables, and every check after it reads the list as
// drawn. Rows come oldest purchase first, so the numbers 2, 3, 1 match the dates 1/1/2004,
// 15/6/2023 and 5/3/2024 read back on the next line.
TEST_F(Purchases, TheListJoinsOffersAndAccountsAndDrawsAmountsAndDates) {
    start();
    EXPECT_EQ(numbers(), (QList<qint64>{2, 3, 1})) << "by purchase date, without offer 0";
    // Dates are drawn as day/month/year without leading zeros, so 5 March 2024 reads 5/3/2024.
    EXPECT_EQ(shown(BoughtOn), (QStringList{"1/1/2004", "15/6/2023", "5/3/2024"}));
    EXPECT_EQ(shown(Account), (QStringList{"MARTIN", "MARTIN", "DUPONT"}));
    EXPECT_EQ(shown(Brand), (QStringList{"DANONE", "LU", "LU"}));
    EXPECT_EQ(shown(Product), (QStringList{"YAOURT", "PRINCE", "PRINCE"}));
    // Amounts are drawn with a decimal comma and no trailing zeros, so twelve and a half reads
    // 12,5 and ten reads 10.
    EXPECT_EQ(shown(Paid), (QStringList{"3", "10", "12,5"}));
    // Only the DANONE row expects more than was paid: 3 + 0,45 = 3,45.
    EXPECT_EQ(shown(Expected), (QStringList{"3,45", "10", "12,5"}));
    EXPECT_EQ(shown(Received), (QStringList{"3,45", "0", "0"}));
    // The two LU rows have received nothing, and their refund date cells are empty.
    EXPECT_EQ(shown(RefundedOn), (QStringList{"10/2/2004", "", ""}));

    // Reads the foreground colour the model gives a cell, so the colour rules are checked without
    // painting anything.
    auto colour = [&](int row, int column) {
        return list()->model()->index(row, column).data(Qt::ForegroundRole).value<QColor>();
    };
    EXPECT_EQ(colour(2, Paid), QColor(0, 0, 255));
    EXPECT_EQ(colour(2, Expected), QColor(0, 0, 255));
    EXPECT_EQ(colour(0, Received), QColor(0, 0, 255));
    // The bottom row is purchase 1, with 0 received. It is drawn red, while the top row's received
    // amount is blue.
    EXPECT_EQ(colour(2, Received), QColor(255, 0, 0)) << "nothing received yet";
    EXPECT_TRUE(list()->horizontalHeader()->font().bold());
    EXPECT_EQ(list()->toolTip(),
              QString::fromUtf8(
                  "En cliquant sur les entetes de colonnes vous pouvez trier la liste affichée"));
    // Collects the list's context actions as text, skipping separators and marking any disabled
    // one with " (off)". Because no expected entry carries that mark, the check also proves every
    // action is enabled on a filled list.
    QStringList menu;
    for (QAction* a : list()->actions())
        if (!a->isSeparator()) menu << a->text() + (a->isEnabled() ? "" : " (off)");
    EXPECT_EQ(menu, (QStringList{"Ajouter Achat", "Voir/Modifier Achat", "Supprimer Achat",
                                 "Saisir remboursement", "Ouvrir document 1 du compte",
                                 "Ouvrir document 2 du compte"}));
}

TEST_F(Purchases, TitleClicksSortAndKeepTheCriteriaLastApplied) {
    start();
    // Paid ascending gives the same order as the date, because the amounts 3, 10 and 12,5 grow
    // with the dates.
    clickTitle(Paid);
    EXPECT_EQ(numbers(), (QList<qint64>{2, 3, 1}));
    clickTitle(Paid);
    EXPECT_EQ(numbers(), (QList<qint64>{1, 3, 2})) << "the same title again: descending";
    // Account ascending puts DUPONT's purchase 1 before both MARTIN rows. Those two fall back to
    // date order: 2 from 2004, then 3 from 2023.
    clickTitle(Account);
    EXPECT_EQ(numbers(), (QList<qint64>{1, 2, 3})) << "by account, then date, ascending";
    // The second click also reverses the date tie-break, so MARTIN's 3 comes before its 2.
    clickTitle(Account);
    EXPECT_EQ(numbers(), (QList<qint64>{3, 2, 1}));

    // retype only fills the box. The criteria take effect on Return or on the display button.
    retype("ecrachcompte", "mar");
    EXPECT_EQ(text("ecrachcompte"), QString("MAR")) << "typed in capitals";
    // The sort moves to date ascending, but all three rows stay, because MAR has not been applied
    // yet.
    clickTitle(BoughtOn);
    EXPECT_EQ(numbers(), (QList<qint64>{2, 3, 1})) << "typed criteria wait to be applied";
    // Return applies MAR, leaving MARTIN's purchases 2 and 3.
    QTest::keyClick(find<QLineEdit>("ecrachcompte"), Qt::Key_Return);
    EXPECT_EQ(numbers(), (QList<qint64>{2, 3}));
    // Date is already the sort in force after the previous click, so this click turns it
    // descending.
    clickTitle(BoughtOn);
    EXPECT_EQ(numbers(), (QList<qint64>{3, 2})) << "the applied criteria stay with a new sort";
}

TEST_F(Purchases, AccountsSortInDictionaryOrderAndTheirCriterionIgnoresAccents) {
    // Four accounts with accented or lower-case titles are added, each with one purchase (numbers
    // 5 to 8), all dated March 2024.
    run(R"(INSERT INTO compte (co_nucpte,co_intit) VALUES (3,"ÉMILE"))");
    run(R"(INSERT INTO compte (co_nucpte,co_intit) VALUES (4,"DÉSIRÉ"))");
    run(R"(INSERT INTO compte (co_nucpte,co_intit) VALUES (5,"durand"))");
    run(R"(INSERT INTO compte (co_nucpte,co_intit) VALUES (6,"ZOÉ"))");
    storePurchase(5, 1, 3, "01/03/2024", 100, 100, 0, "01/01/1990");
    storePurchase(6, 1, 4, "02/03/2024", 100, 100, 0, "01/01/1990");
    storePurchase(7, 1, 5, "03/03/2024", 100, 100, 0, "01/01/1990");
    storePurchase(8, 1, 6, "04/03/2024", 100, 100, 0, "01/01/1990");
    start();
    clickTitle(Account);
    // The order ignores accents and case: DÉSIRÉ comes before DUPONT, and durand before ÉMILE. The
    // two MARTIN rows stay in date order.
    EXPECT_EQ(shown(Account),
              (QStringList{"DÉSIRÉ", "DUPONT", "durand", "ÉMILE", "MARTIN", "MARTIN", "ZOÉ"}));
    EXPECT_EQ(numbers(), (QList<qint64>{6, 1, 7, 5, 2, 3, 8}));
    clickTitle(Account);
    EXPECT_EQ(numbers(), (QList<qint64>{8, 3, 2, 5, 7, 1, 6}));

    // The plain form, the accented form and a single letter each keep only ÉMILE's purchase 5.
    // With "e", DÉSIRÉ and ZOÉ are left out, so the account criterion matches the start of the
    // title, not any position in it.
    for (const char* typed : {"emi", "ÉMI", "e"}) {
        SCOPED_TRACE(typed);
        retype("ecrachcompte", QString::fromUtf8(typed));
        QTest::keyClick(find<QLineEdit>("ecrachcompte"), Qt::Key_Return);
        EXPECT_EQ(numbers(), QList<qint64>{5});
    }
    // "du" becomes DU as typed and still matches durand, so case is ignored as well. The sort,
    // left descending by account, keeps 7 before 1.
    retype("ecrachcompte", "du");
    QTest::keyClick(find<QLineEdit>("ecrachcompte"), Qt::Key_Return);
    EXPECT_EQ(numbers(), (QList<qint64>{7, 1})) << "DUPONT and durand, by account descending";
}

TEST_F(Purchases, EveryTitleSortsByItsOwnColumn) {
    start();
    using purchases::PurchaseSort;
    // Each column title paired with the sort its click must select, in column order.
    const std::pair<const char*, PurchaseSort> titles[] = {
        {"Date Achat", PurchaseSort::BoughtOn}, {"Compte", PurchaseSort::Account},
        {"Marque", PurchaseSort::Brand},        {"Produit", PurchaseSort::Product},
        {"Mt Payé", PurchaseSort::Paid},        {"Rb Prévu", PurchaseSort::Expected},
        {"Mt Remb", PurchaseSort::Received},    {"Date Remb", PurchaseSort::RefundedOn},
    };
    // The model must have exactly as many columns as titles, so no column escapes the loop below.
    ASSERT_EQ(list()->model()->columnCount(), int(std::size(titles)));
    // From the last title back, so that no click lands on the sort in force.
    for (int column = int(std::size(titles)) - 1; column >= 0; --column) {
        const auto [title, sort] = titles[column];
        SCOPED_TRACE(title);
        EXPECT_EQ(list()->model()->headerData(column, Qt::Horizontal).toString(),
                  QString::fromUtf8(title));
        // A click on a title that is not the sort in force selects ascending order.
        clickTitle(column);
        EXPECT_EQ(page->sort(), sort);
        EXPECT_FALSE(page->descending());
        // With no criteria applied, the list statement must equal the one built for this sort,
        // ascending, with an empty condition.
        EXPECT_EQ(page->list().statement(), purchases::purchaseListStatement(sort, false, ""));
    }
}

TEST_F(Purchases, EachCriterionRestrictsTheList) {
    start();
    struct Case {
        const char* box; // a text box, or a date group's picker name
        QString typed;
        QList<qint64> expected;
    };
    // Amount bounds include their limits: a minimum of 10 keeps 10 and 12,5, and a maximum of 3.45
    // keeps only 3. A single space in the account box keeps nothing. A start date of 02/01/2004
    // drops purchase 2, bought on 1/1/2004.
    const Case cases[] = {
        {"ecrachtype", "s", {2}},
        {"ecrachmarque", "l", {3, 1}},
        {"ecrachproduit", "YA", {2}},
        {"ecrachgestionnaire", "HIG", {3, 1}},
        {"ecrachcompte", "DU", {1}},
        {"ecrachcompte", " ", {}},
        {"ecrachmtp1", "10", {3, 1}},
        {"ecrachmtp2", "10", {2, 3}},
        {"ecrachmtp2", "3.45", {2}},
        {"ecrachmtp1", "-5", {2, 3, 1}},
        {"dtdateachatdeb", "01/01/2004", {2, 3, 1}},
        {"dtdateachatdeb", "02/01/2004", {3, 1}},
        {"dtdateachatfin", "15/06/2023", {2, 3}},
    };
    // Every text criterion; all are emptied before each case, so only that case's criterion is in
    // force.
    const char* texts[] = {"ecrachtype",   "ecrachmarque", "ecrachproduit", "ecrachgestionnaire",
                           "ecrachcompte", "ecrachmtp1",   "ecrachmtp2"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " " + c.typed.toStdString());
        for (const char* name : texts)
            find<QLineEdit>(name)->clear();
        // A ticked date box leaves its bound out. Both boxes are ticked first, and a date case
        // unticks only the box of the picker it sets.
        find<QCheckBox>("chdateachatdeb")->setChecked(true);
        find<QCheckBox>("chdateachatfin")->setChecked(true);
        if (QString(c.box).startsWith("dt")) {
            find<QCheckBox>(QString(c.box) == "dtdateachatdeb" ? "chdateachatdeb"
                                                               : "chdateachatfin")
                ->setChecked(false);
            // Case dates are written dd/MM/yyyy and read with that same format.
            find<ui::CheckedDateEdit>(c.box)->setDate(QDate::fromString(c.typed, "dd/MM/yyyy"));
            // A date change has no text box to press Return in, so the display button applies it.
            click("spafficheachat");
        } else {
            retype(c.box, c.typed);
            QTest::keyClick(find<QLineEdit>(c.box), Qt::Key_Return);
        }
        EXPECT_EQ(numbers(), c.expected);
    }
    // Minimum and maximum together, both inclusive.
    retype("ecrachmtp1", "10");
    retype("ecrachmtp2", "10");
    click("spafficheachat");
    EXPECT_EQ(numbers(), QList<qint64>{3});
}

// A bound that is no amount is said; the criteria last applied stay.
TEST_F(Purchases, AnAmountBoundThatIsNoAmountIsRefused) {
    start();
    retype("ecrachmtp2", "10");
    click("spafficheachat");
    ASSERT_EQ(numbers(), (QList<qint64>{2, 3}));
    // The condition applied with the maximum of 10. Each refusal below must leave it untouched.
    const QString applied = page->storedCondition();
    struct Case {
        const char* box;
        QString typed;
        const char* refusal;
    };
    // "1e3" is refused even though it reads as a number in exponent form, and "12,345" for its
    // third decimal. 100000000 is a well-formed amount but out of range, so it gets the range
    // message instead.
    const Case cases[] = {
        {"ecrachmtp1", "abc", "Le montant minimum est incorrect"},
        {"ecrachmtp1", "1e3", "Le montant minimum est incorrect"},
        {"ecrachmtp2", "12,345", "Le montant maximum est incorrect"},
        {"ecrachmtp2", "100000000",
         "Le montant maximum doit être compris entre -9 999 999,99 et 99 999 999,99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        prompts.clear();
        retype(c.box, c.typed);
        QTest::keyClick(find<QLineEdit>(c.box), Qt::Key_Return);
        expectRefusal(QString::fromUtf8(c.refusal));
        EXPECT_EQ(page->storedCondition(), applied);
        EXPECT_EQ(numbers(), (QList<qint64>{2, 3}));
        // Puts the box back so the next case starts from the applied state: the maximum returns to
        // 10 and the minimum is emptied.
        retype(c.box, c.box == QString("ecrachmtp2") ? "10" : "");
    }
}

TEST_F(Purchases, AddingAPurchaseThroughBothPickersProposesTheRefundAndRecountsItsOffer) {
    start();
    // Counts offersChanged emissions across the whole add.
    QSignalSpy offersChanged(page.get(), &purchases::PurchasesPage::offersChanged);
    bool pickersShown = false;
    // The handler runs when the TFachat dialog opens modally. The checks inside happen while the
    // window is on screen, and pickersShown carries a result out of it.
    testsupport::onModal("TFachat", [&](QDialog* w) {
        EXPECT_EQ(w->windowTitle(), QString("Gestion des Achats/Remboursements"));
        pickersShown = child<QPushButton>(w, "spchercheoffre")->isVisible() &&
                       child<QPushButton>(w, "spcherchecompte")->isVisible();
        EXPECT_FALSE(child<QGroupBox>(w, "grremb")->isVisible());
        EXPECT_FALSE(child<QLabel>(w, "labtopremb")->isVisible());
        EXPECT_EQ(box(w, "emtpaye")->text(), QString("0"));
        // A new purchase starts with a paid amount of 0 and today's date.
        EXPECT_EQ(picker(w, "edateachat")->date(), QDate::currentDate());
        // DAN picks the DANONE/YAOURT offer, and MAR the MARTIN account below.
        choose(w, "spchercheoffre", "DAN");
        EXPECT_EQ(box(w, "eoffre")->text(), QString("DANONE/YAOURT"));
        choose(w, "spcherchecompte", "MAR");
        EXPECT_EQ(box(w, "ecompte")->text(), QString("MARTIN"));
        picker(w, "edateachat")->setDate(QDate(2024, 9, 1));
        // Paying 10 on this offer proposes 10 + 0,45 = 10,45.
        typePaid(w, "10");
        EXPECT_EQ(box(w, "erembprevu")->text(), QString("10,45")) << "postage refunded";
        type(w, "ecomgene", QString::fromUtf8("acheté en promo"));
        press(w, "SOK");
    });
    // The add button opens the window modally, and the handler above drives it.
    click("sajoutachat");
    EXPECT_TRUE(pickersShown);
    EXPECT_TRUE(page->purchaseWindow()->saved());
    EXPECT_EQ(page->purchaseWindow()->purchaseNumber(), 5);
    // Amounts land in cents (10 becomes 1000 and 10,45 becomes 1045), the purchase date as
    // 20240901, and nothing received as 0 with 19900101 and N.
    EXPECT_EQ(purchaseRow(5),
              QString::fromUtf8("2|2|20240901|1000|1045|0|19900101|N||acheté en promo"));
    // Offer 2 now counts two purchases.
    EXPECT_EQ(purchaseCount(2), 2);
    // Purchase 5, dated September 2024, is the newest, so it is listed last.
    EXPECT_EQ(numbers(), (QList<qint64>{2, 3, 1, 5})) << "the list is reloaded";
    EXPECT_EQ(offersChanged.count(), 1);
    EXPECT_TRUE(prompts.calls().isEmpty());
}

TEST_F(Purchases, TheRefundProposedOnLeavingTheAmountPaid) {
    // One window is reused. Each case sets the mode, offer, postage flag and stamp price again
    // before exec.
    purchases::TFachat window(services());
    struct Case {
        ui::Mode mode;
        qint64 offer;
        bool postageFlag;
        QString paid;
        QString proposed;
    };
    // Offer 2 refunds postage, so 12.5 proposes 12,5 + 0,45 = 12,95. Offer 1 adds nothing unless
    // the flag is set. A paid text that is no amount, or a negative one, proposes 0. With no offer
    // chosen, the 7 typed first is left as it is.
    const Case cases[] = {
        {ui::Mode::CreateForOffer, 1, false, "10", "10"},
        {ui::Mode::CreateForOffer, 2, false, "10", "10,45"},
        {ui::Mode::CreateForOffer, 1, true, "10", "10,45"}, // an offer not stored yet
        {ui::Mode::CreateForOffer, 2, false, "12.5", "12,95"},
        {ui::Mode::CreateForOffer, 1, false, "0,1", "0,1"},
        {ui::Mode::CreateForOffer, 1, false, "abc", "0"},
        {ui::Mode::CreateForOffer, 2, false, "1e9", "0"}, // no amount: nothing to propose
        {ui::Mode::CreateForOffer, 2, false, "-3", "0"},
        {ui::Mode::CreateForOffer, 2, false, "", "0"},
        {ui::Mode::Create, 0, false, "10", "7"}, // no offer chosen: left as typed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paid.toStdString() + " offer " + std::to_string(c.offer));
        window.setMode(c.mode);
        window.setOfferNumber(c.offer);
        window.setPostageRefunded(c.postageFlag);
        window.setStampPrice(0.45);
        testsupport::onModal("TFachat", [&](QDialog* w) {
            // Typing 7 first shows whether leaving the paid box overwrites the expected refund.
            type(w, "erembprevu", "7");
            typePaid(w, c.paid);
            EXPECT_EQ(box(w, "erembprevu")->text(), c.proposed);
            // leave closes without saving, so each case gets a fresh exec.
            leave(w);
        });
        window.exec();
    }
}

TEST_F(Purchases, AmountsTypedAreStoredAsCents) {
    start();
    // The page's own window, reused for every case in Change mode on purchase 3.
    purchases::TFachat& window = *page->purchaseWindow();
    struct Case {
        QString typed;
        QString shown;
        std::optional<qint64> cents; // nothing: refused
        const char* refusal = "Le montant payé est incorrect";
    };
    // Points become commas as they are typed, and spaces between thousands are accepted, so "1
    // 000,50" gives 100050 cents. The largest amount accepted is 99999999,99, stored as 9999999999
    // cents.
    const Case cases[] = {
        {"12.5", "12,5", 1250},
        {"12,5", "12,5", 1250},
        {"0.05", "0,05", 5},
        {"7", "7", 700},
        {"1000000", "1000000", 100000000},
        {"1 000,50", "1 000,50", 100050},
        {"99999999,99", "99999999,99", 9999999999},
        {"", "", std::nullopt},
        {"abc", "abc", std::nullopt},
        {"12.5.3", "12,5,3", std::nullopt},
        {"12a", "12a", std::nullopt},
        {"12,345", "12,345", std::nullopt}, // three decimals: not stored as 12,34
        {"1e9", "1e9", std::nullopt},       // not stored as 0
        {"-3", "-3", std::nullopt, "Le montant payé ne peut pas être négatif"},
        {"100000000", "100000000", std::nullopt,
         "Le montant payé ne peut pas dépasser 99 999 999,99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        prompts.clear();
        window.setMode(ui::Mode::Change);
        window.setPurchaseNumber(3);
        testsupport::onModal("TFachat", [&](QDialog* w) {
            // A refused text goes only into the paid box, so that box's message is the one shown.
            if (!c.cents) {
                type(w, "emtpaye", c.typed);
                EXPECT_EQ(box(w, "emtpaye")->text(), c.shown);
                press(w, "SOK");
                expectRefusal(QString::fromUtf8(c.refusal));
                EXPECT_TRUE(w->isVisible());
                EXPECT_EQ(box(w, "emtpaye")->text(), c.shown) << "kept as typed";
                leave(w);
                return;
            }
            // Ticking the refund box lets erembreel take an amount, so all three boxes get the
            // same text.
            tickRefund(w, true);
            for (const char* name : {"emtpaye", "erembprevu", "erembreel"}) {
                type(w, name, c.typed);
                EXPECT_EQ(box(w, name)->text(), c.shown) << name;
            }
            press(w, "SOK");
        });
        window.exec();
        if (!c.cents) {
            EXPECT_FALSE(window.saved());
            continue;
        }
        ASSERT_TRUE(window.saved());
        const QString cents = QString::number(*c.cents);
        // Each amount column holds the same cents. oc_topremb is O when the received amount is
        // above zero.
        EXPECT_EQ(purchaseRow(3, {"oc_mtp", "oc_mtrb", "oc_mtremb", "oc_topremb"}),
                  cents + '|' + cents + '|' + cents + '|' + (*c.cents > 0 ? "O" : "N"));
    }
}

// Each failing check replaces the message, so the last failure is the one shown. Paid "x" with
// expected "y" gives the expected-refund message, and an unreadable received amount takes
// precedence over both.
TEST_F(Purchases, OnlyTheLastFailingCheckIsShown) {
    // Purchase 5 has a refund stored without its date; purchase 6 no account.
    storePurchase(5, 1, 1, "05/03/2024", 1250, 1250, 500, "01/01/1990");
    storePurchase(6, 1, 0, "05/03/2024", 1250, 1250, 0, "01/01/1990");
    purchases::TFachat window(services());
    struct Case {
        qint64 purchase;
        QString paid, expected;
        std::optional<QString> received; // ticks the refund box first
        const char* message;
    };
    // Purchase 5, still missing its refund date, shows that message unless the expected refund is
    // negative, which is checked later. A negative paid amount gives way to an unreadable received
    // one. An empty received amount is refused once the box is ticked. Purchase 6 shows the
    // account message over every bad amount.
    const Case cases[] = {
        {5, "x", "1", {}, "Le montant payé est incorrect"},
        {5, "x", "y", {}, "Le montant du remboursement prévu est incorrect"},
        {5, "x", "y", "z", "Le montant remboursé est incorrect"},
        {5, "1", "1", "z", "Le montant remboursé est incorrect"},
        {5, "x", "1", "", "Le montant remboursé est incorrect"},
        {5, "1", "1", {}, "La date de remboursement n'est pas précisée"},
        {5, "1", "-1", {}, "Le montant du remboursement prévu ne peut pas être négatif"},
        {5, "-1", "1", "1e2", "Le montant remboursé est incorrect"},
        {6, "x", "y", "z", "Le compte est incorrect"},
        {6, "1", "1", {}, "Le compte est incorrect"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        prompts.clear();
        window.setMode(ui::Mode::Change);
        window.setPurchaseNumber(c.purchase);
        testsupport::onModal("TFachat", [&](QDialog* w) {
            type(w, "emtpaye", c.paid);
            type(w, "erembprevu", c.expected);
            if (c.received) {
                tickRefund(w, true);
                type(w, "erembreel", *c.received);
            }
            press(w, "SOK");
            expectRefusal(QString::fromUtf8(c.message));
            EXPECT_TRUE(w->isVisible());
            leave(w);
        });
        window.exec();
    }
    // A new purchase with neither offer nor account: the account's message.
    prompts.clear();
    // A new purchase checks the offer before the account. With neither set, the account message
    // shows; once DUPONT is chosen, the offer message shows.
    window.setMode(ui::Mode::Create);
    testsupport::onModal("TFachat", [&](QDialog* w) {
        press(w, "SOK");
        expectRefusal("Le compte est incorrect");
        prompts.clear();
        choose(w, "spcherchecompte", "DUP");
        press(w, "SOK");
        expectRefusal(QString::fromUtf8("L'offre n'est pas choisie"));
        leave(w);
    });
    window.exec();
    // No case saved anything: beyond purchase 4, only the two rows stored by this test exist.
    EXPECT_EQ(tableRows("select * from offcpt where oc_nu>4", {"oc_nu"}), (QStringList{"5", "6"}));
}

TEST_F(Purchases, AChangeIsWrittenAndShownInTheListRowWithoutAReload) {
    start();
    // selectPurchase makes purchase 1 the current row, and rowOf finds where it is drawn, for the
    // double-click.
    selectPurchase(1);
    const int row = rowOf(1);
    // Kept to prove that the list is patched in place, not reloaded with a new statement.
    const QString statement = page->list().statement();
    testsupport::onModal("TFachat", [&](QDialog* w) {
        // In Change mode the offer can still be picked, but the account picker is hidden.
        EXPECT_TRUE(child<QPushButton>(w, "spchercheoffre")->isVisible());
        EXPECT_FALSE(child<QPushButton>(w, "spcherchecompte")->isVisible());
        EXPECT_EQ(box(w, "eoffre")->text(), QString("LU/PRINCE"));
        EXPECT_EQ(box(w, "ecompte")->text(), QString("DUPONT"));
        EXPECT_EQ(picker(w, "edateachat")->date(), QDate(2024, 3, 5));
        EXPECT_EQ(box(w, "emtpaye")->text(), QString("12,5"));
        EXPECT_FALSE(child<QCheckBox>(w, "Chdateremb")->isChecked());
        picker(w, "edateachat")->setDate(QDate(2024, 3, 6));
        type(w, "emtpaye", "20");
        type(w, "erembprevu", "20.5");
        // Ticking the refund shows the grremb group with its date and received amount.
        tickRefund(w, true);
        EXPECT_TRUE(child<QGroupBox>(w, "grremb")->isVisible());
        picker(w, "edateremb")->setDate(QDate(2024, 5, 2));
        type(w, "erembreel", "20.5");
        // The double quotes in the comment must be stored as typed.
        type(w, "ecommentaire", R"(chèque "CIC")");
        press(w, "SOK");
    });
    // Double-clicking the row's first cell opens the window on that purchase.
    testsupport::doubleClick(list()->viewport(),
                             list()->visualRect(list()->model()->index(row, 0)).center());
    ASSERT_TRUE(page->purchaseWindow()->saved());
    // Paid 20, expected 20,5 and received 20,5 become 2000, 2050 and 2050. The refund date
    // 20240502 and O record the refund.
    EXPECT_EQ(purchaseRow(1),
              QString::fromUtf8(R"(1|1|20240306|2000|2050|2050|20240502|O|chèque "CIC"|)"));
    EXPECT_EQ(page->list().statement(), statement);
    // The row's cells are redrawn in place from the saved values.
    EXPECT_EQ(list()->model()->index(row, BoughtOn).data().toString(), QString("6/3/2024"));
    EXPECT_EQ(list()->model()->index(row, Received).data().toString(), QString("20,5"));
    EXPECT_EQ(list()->model()->index(row, RefundedOn).data().toString(), QString("2/5/2024"));
    EXPECT_EQ(purchaseCount(1), 2) << "a change leaves the count alone";

    // Unticking the refund after typing one takes it back.
    page->purchaseWindow()->setMode(ui::Mode::Change);
    page->purchaseWindow()->setPurchaseNumber(1);
    testsupport::onModal("TFachat", [&](QDialog* w) {
        // The refund saved above reopens ticked.
        EXPECT_TRUE(child<QCheckBox>(w, "Chdateremb")->isChecked());
        EXPECT_TRUE(child<QLabel>(w, "labtopremb")->isVisible());
        EXPECT_EQ(box(w, "erembreel")->text(), QString("20,5"));
        tickRefund(w, false);
        // Unticking resets the received amount to 0 and hides the group.
        EXPECT_EQ(box(w, "erembreel")->text(), QString("0"));
        EXPECT_FALSE(child<QGroupBox>(w, "grremb")->isVisible());
        press(w, "SOK");
    });
    page->purchaseWindow()->exec();
    // Taking the refund back stores the same 0, 19900101 and N that a new purchase with nothing
    // received gets.
    EXPECT_EQ(purchaseRow(1, {"oc_mtremb", "oc_dater", "oc_topremb"}), QString("0|19900101|N"));
}

TEST_F(Purchases, ARefundStoredWithoutItsDateIsKeptUntilTheUserSays) {
    // Purchase 5 has 500 cents received, while its refund date holds 19900101.
    storePurchase(5, 1, 1, "05/03/2024", 1250, 1250, 500, "01/01/1990");
    purchases::TFachat window(services());
    window.setMode(ui::Mode::Change);
    window.setPurchaseNumber(5);
    testsupport::onModal("TFachat", [&](QDialog* w) {
        // The box opens unticked and the group hidden, while labtopremb is still shown.
        EXPECT_FALSE(child<QCheckBox>(w, "Chdateremb")->isChecked());
        EXPECT_FALSE(child<QGroupBox>(w, "grremb")->isVisible());
        EXPECT_TRUE(child<QLabel>(w, "labtopremb")->isVisible());
        type(w, "ecomgene", "relu");
        // Saving without a date is refused, and the window keeps the comment typed.
        press(w, "SOK");
        expectRefusal(QString::fromUtf8("La date de remboursement n'est pas précisée"));
        tickRefund(w, true);
        // Ticking brings back the stored 500 cents, shown as 5.
        EXPECT_EQ(box(w, "erembreel")->text(), QString("5"));
        picker(w, "edateremb")->setDate(QDate(2024, 4, 1));
        press(w, "SOK");
    });
    window.exec();
    // The comment typed before the refusal is saved along with the date.
    EXPECT_EQ(purchaseRow(5, {"oc_mtremb", "oc_dater", "oc_topremb", "oc_comgene"}),
              QString("500|20240401|O|relu"));
}

TEST_F(Purchases, APurchaseMovedToAnotherOfferIsCountedUnderBoth) {
    start();
    QSignalSpy offersChanged(page.get(), &purchases::PurchasesPage::offersChanged);
    selectPurchase(1);
    testsupport::onModal("TFachat", [&](QDialog* w) {
        // Moves purchase 1 from offer 1 to offer 2.
        choose(w, "spchercheoffre", "DAN");
        EXPECT_EQ(box(w, "eoffre")->text(), QString("DANONE/YAOURT"));
        EXPECT_EQ(box(w, "erembprevu")->text(), QString("12,5")) << "choosing keeps the refund";
        press(w, "SOK");
    });
    click("svimodifachat");
    ASSERT_TRUE(page->purchaseWindow()->saved());
    // movedFrom reports the offer the purchase left, 1.
    EXPECT_EQ(page->purchaseWindow()->movedFrom(), 1);
    EXPECT_EQ(purchaseRow(1, {"oc_nuoffre", "oc_nucpt"}), QString("2|1"));
    // Offer 1 drops from 2 purchases to 1, and offer 2 rises from 1 to 2. A single offersChanged
    // covers both.
    EXPECT_EQ(purchaseCount(1), 1);
    EXPECT_EQ(purchaseCount(2), 2);
    EXPECT_EQ(shown(Brand), (QStringList{"DANONE", "LU", "DANONE"})) << "reloaded";
    EXPECT_EQ(offersChanged.count(), 1);
}

TEST_F(Purchases, APurchaseForAnOfferKeepsThatOffer) {
    purchases::TFachat window(services());
    window.setMode(ui::Mode::CreateForOffer);
    window.setOfferNumber(9); // reserved by an offer window, not stored yet
    window.setOfferLabelPreset("NOUVELLE/OFFRE");
    window.setPostageRefunded(true);
    // Paying 2 with postage at 1,16 proposes 3,16.
    window.setStampPrice(1.16);
    testsupport::onModal("TFachat", [&](QDialog* w) {
        // The offer is fixed, so its picker is hidden and the preset label is shown.
        EXPECT_FALSE(child<QPushButton>(w, "spchercheoffre")->isVisible());
        EXPECT_TRUE(child<QPushButton>(w, "spcherchecompte")->isVisible());
        EXPECT_EQ(box(w, "eoffre")->text(), QString("NOUVELLE/OFFRE"));
        choose(w, "spcherchecompte", "MAR");
        typePaid(w, "2");
        EXPECT_EQ(box(w, "erembprevu")->text(), QString("3,16"));
        press(w, "SOK");
    });
    window.exec();
    EXPECT_TRUE(window.saved());
    // The purchase is stored under offer 9, although no such offer is in the tables.
    EXPECT_EQ(purchaseRow(5, {"oc_nuoffre", "oc_nucpt", "oc_mtp", "oc_mtrb"}),
              QString("9|2|200|316"));

    // The next opener's presets start afresh.
    window.setMode(ui::Mode::CreateForOffer);
    window.setOfferNumber(1);
    // Only the mode and the offer are set this time, so the label and the postage flag come from
    // the tables.
    testsupport::onModal("TFachat", [&](QDialog* w) {
        EXPECT_EQ(box(w, "eoffre")->text(), QString("LU/PRINCE")) << "looked up";
        typePaid(w, "2");
        EXPECT_EQ(box(w, "erembprevu")->text(), QString("2")) << "no postage flag left over";
        leave(w);
    });
    window.exec();
    EXPECT_FALSE(window.saved());
}

TEST_F(Purchases, DeletingFromThePageAsksThenRecountsTheOffer) {
    start();
    QSignalSpy offersChanged(page.get(), &purchases::PurchasesPage::offersChanged);
    selectPurchase(3);
    // The first answer is No, so nothing is deleted and the list keeps all three rows.
    prompts.answerYesNo(false);
    click("ssuppachat");
    expectOneBox(Kind::YesNo, "Demande de confirmation",
                 QString::fromUtf8("Suppression de l'achat sélectionné"));
    EXPECT_EQ(prompts.calls()[0].icon, ui::PromptIcon::Question);
    EXPECT_EQ(numbers(), (QList<qint64>{2, 3, 1}));

    prompts.answerYesNo(true);
    // The menu action deletes the same selected purchase, this time confirmed.
    trigger("macsuppachat");
    EXPECT_EQ(numbers(), (QList<qint64>{2, 1}));
    // purchaseRow gives an empty string for a number no longer in the table.
    EXPECT_EQ(purchaseRow(3), QString());
    // Offer 1 counts one purchase fewer, and offersChanged fires once.
    EXPECT_EQ(purchaseCount(1), 1);
    EXPECT_EQ(offersChanged.count(), 1);
}

TEST_F(Purchases, AccountDocumentsOpenFromTheCurrentRow) {
    start();
    selectPurchase(1);
    trigger("macouvdoc1");
    // Purchase 1's account has only a first document, so the second action opens nothing.
    trigger("macouvdoc2"); // none
    EXPECT_EQ(desktop.openedFiles(), QStringList{folder + "doc/rib.pdf"});
}

TEST_F(Purchases, CommandsOnAnEmptyListDoNothing) {
    // Empties the list: no purchase numbered above 0 is left.
    run("delete from offcpt where oc_nu>0");
    start();
    // With no current row, each action must neither prompt nor open the window.
    for (const char* action : {"macvimodifachat", "macsuppachat", "macsaisieremb", "macouvdoc1"})
        trigger(action);
    testsupport::doubleClick(list()->viewport(), QPoint(20, 20));
    EXPECT_TRUE(prompts.calls().isEmpty());
    EXPECT_FALSE(page->purchaseWindow()->isVisible());
}

TEST_F(Purchases, ChangingAPurchaseDeletedMeanwhileSaysSo) {
    start();
    selectPurchase(1);
    // The row is deleted after it was selected, so the window opens on a purchase that no longer
    // exists.
    run("delete from offcpt where oc_nu=1");
    testsupport::onModal("TFachat", [&](QDialog* w) {
        // The account box opens empty.
        EXPECT_EQ(box(w, "ecompte")->text(), QString());
        press(w, "SOK");
        // Saving closes the window. The refusal comes afterwards, on the page.
        EXPECT_FALSE(w->isVisible());
    });
    click("svimodifachat");
    expectRefusal(QString::fromUtf8("Cet achat n'existe plus : il a été supprimé."));
    EXPECT_FALSE(page->purchaseWindow()->saved());
    // The page reloads, so purchase 1 is gone from the list.
    EXPECT_EQ(numbers(), (QList<qint64>{2, 3})) << "the list shows the tables again";
}

// A folder that refuses writes: the tables reopened read-only, as the engine
// opens those of a folder it cannot write (root writes anyway).
class RefusedWrites : public Purchases {
protected:
    // Tables are closed, switched to read-only and reopened, so every write fails from then on.
    void refuseWrites() {
        db().closeTables();
        db().setReadOnly(true);
        db().reopenTables();
    }
    // Checks for exactly one error box, with the given start and the engine's read-only text.
    void expectEngineRefusal(const QString& what) {
        ASSERT_EQ(prompts.calls().size(), 1);
        const auto& call = prompts.calls().front();
        EXPECT_EQ(call.kind, Kind::Error);
        EXPECT_EQ(call.caption, QString::fromUtf8("Opération Impossible"));
        EXPECT_TRUE(call.text.startsWith(what)) << call.text.toStdString();
        EXPECT_TRUE(call.text.contains("read-only")) << call.text.toStdString();
    }
};

TEST_F(RefusedWrites, ARefusedSaveIsShownAndTheWindowKeepsWhatWasTyped) {
    start();
    // Writes are refused only after start, so the page loads normally.
    refuseWrites();
    selectPurchase(1);
    testsupport::onModal("TFachat", [&](QDialog* w) {
        type(w, "emtpaye", "99");
        type(w, "ecomgene", "garde");
        press(w, "SOK");
        // The save fails with the engine's message, and the window stays open holding both typed
        // values.
        expectEngineRefusal(
            QString::fromUtf8("Les modifications de l'achat n'ont pas pu être enregistrées."));
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(box(w, "emtpaye")->text(), QString("99"));
        EXPECT_EQ(box(w, "ecomgene")->text(), QString("garde"));
        // Cleared so the next expectEngineRefusal sees a single box.
        prompts.clear();
        leave(w);
    });
    click("svimodifachat");
    EXPECT_FALSE(page->purchaseWindow()->saved());
    // Purchase 1 is the last row in date order and still shows 12,5.
    EXPECT_EQ(shown(Paid).last(), QString("12,5")) << "the row is not patched";

    prompts.clear();
    // A new purchase for offer 1 is refused the same way.
    page->purchaseWindow()->setMode(ui::Mode::CreateForOffer);
    page->purchaseWindow()->setOfferNumber(1);
    testsupport::onModal("TFachat", [&](QDialog* w) {
        choose(w, "spcherchecompte", "DUP");
        typePaid(w, "4");
        press(w, "SOK");
        expectEngineRefusal(QString::fromUtf8("L'achat n'a pas pu être enregistré."));
        EXPECT_EQ(box(w, "ecompte")->text(), QString("DUPONT"));
        EXPECT_EQ(box(w, "erembprevu")->text(), QString("4"));
        prompts.clear();
        leave(w);
    });
    page->purchaseWindow()->exec();
    // Offer 1 still counts its two purchases.
    EXPECT_EQ(purchaseCount(1), 2);

    prompts.clear();
    QSignalSpy offersChanged(page.get(), &purchases::PurchasesPage::offersChanged);
    selectPurchase(3);
    prompts.answerYesNo(true);
    click("ssuppachat");
    // Two boxes: the confirmation answered Yes, then the error.
    ASSERT_EQ(prompts.calls().size(), 2);
    EXPECT_EQ(prompts.calls()[1].kind, Kind::Error);
    EXPECT_TRUE(
        prompts.calls()[1].text.startsWith(QString::fromUtf8("L'achat n'a pas pu être supprimé.")));
    // The row is still listed, and offersChanged never fired.
    EXPECT_EQ(numbers(), (QList<qint64>{2, 3, 1})) << "the row is back";
    EXPECT_EQ(offersChanged.count(), 0);
}

} // namespace
