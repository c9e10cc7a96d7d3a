// The refund entry, opened from the purchases page: what it shows, what it
// writes to the purchase and to the list row, and what the statistics then
// count.

#include "fixture.h"

namespace {

using namespace purchasetest;

// Adds to the purchases fixture the two steps the refund tests repeat: opening the refund entry on
// a chosen purchase, and setting its refund date by the picker's object name.
class Refunds : public Purchases {
protected:
    // Opens the refund entry on `purchase` from the popup menu, with `actions` inside.
    void enterRefund(qint64 purchase, const std::function<void(QDialog*)>& actions) {
        // The purchase is selected and the window's handler registered before the menu action
        // fires, so the handler is already waiting when the action opens the window.
        selectPurchase(purchase);
        testsupport::onModal("Tfsaisieremb", actions);
        trigger("macsaisieremb");
    }
    static void setRefundDate(QDialog* w, const QDate& date) {
        picker(w, "dtDateremb")->setDate(date);
    }
};

// Checks three results of one save: the purchase row in the table, the list row on screen, and the
// counts the statistics statements read back.
TEST_F(Refunds, ARefundEnteredIsStoredShownInTheRowAndCountedByTheStatistics) {
    start();
    const int row = rowOf(1);
    // The list's statement is kept so the test can show later that saving patches the row in place
    // and leaves the list's statement as it was.
    const QString statement = page->list().statement();
    enterRefund(1, [&](QDialog* w) {
        EXPECT_EQ(w->windowTitle(), QString("Saisie du Remboursement"));
        EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "a fixed frame";
        EXPECT_EQ(box(w, "labproduit")->text(), QString("LU/PRINCE"));
        EXPECT_EQ(box(w, "labcompte")->text(), QString("DUPONT"));
        // Dates are shown day first without leading zeros, so 5 March 2024 reads 5/3/2024.
        EXPECT_EQ(box(w, "labdate")->text(), QString("5/3/2024"));
        // Amounts are shown with a decimal comma: the 1250 cents this purchase paid read 12,5.
        EXPECT_EQ(box(w, "labmtpaye")->text(), QString("12,5"));
        EXPECT_EQ(box(w, "labmtprevu")->text(), QString("12,5"));
        EXPECT_EQ(box(w, "emtrembourse")->text(), QString());
        // The refund date starts at today's date.
        EXPECT_EQ(picker(w, "dtDateremb")->date(), QDate::currentDate());
        type(w, "emtrembourse", "7.5");
        // A typed point is turned into a comma, so "7.5" shows as "7,5".
        EXPECT_EQ(box(w, "emtrembourse")->text(), QString("7,5"));
        setRefundDate(w, QDate(2024, 6, 1));
        type(w, "ecommentaire", QString::fromUtf8("chèque"));
        // Return in the comment box presses the window's default button, which saves.
        QTest::keyClick(box(w, "ecommentaire"), Qt::Key_Return); // the default button
    });
    EXPECT_TRUE(page->refundWindow()->saved());
    // The refund is stored as 750 cents, the date as yyyymmdd, the refunded flag as "O", and the
    // comment as typed.
    EXPECT_EQ(purchaseRow(1, {"oc_mtremb", "oc_dater", "oc_topremb", "oc_comment"}),
              QString::fromUtf8("750|20240601|O|chèque"));
    EXPECT_EQ(page->list().statement(), statement);
    EXPECT_EQ(list()->model()->index(row, Received).data().toString(), QString("7,5"));
    EXPECT_EQ(list()->model()->index(row, RefundedOn).data().toString(), QString("1/6/2024"));
    // Once the purchase is refunded, its received amount is drawn in blue.
    EXPECT_EQ(list()->model()->index(row, Received).data(Qt::ForegroundRole).value<QColor>(),
              QColor(0, 0, 255));

    // The statistics' statements, as they are written, over the refund dates of June 2024.
    const QStringList general = tableRows(
        "select count(*) as nb, sum(oc_mtp) as mt1 , sum(oc_mtrb) as mt2, sum(oc_mtremb) as mt3 "
        " from offcpt where ( oc_dater between #01/06/2024# and #30/06/2024# )",
        {"nb", "mt1", "mt2", "mt3"});
    // Only this purchase has a June refund date: 1250 cents paid, 1250 expected, 750 refunded.
    EXPECT_EQ(general, QStringList{"1|1250|1250|750"});
    const QStringList refunds =
        tableRows("select count(*) as nb from offcpt where  oc_dater between #01/06/2024# and "
                  "#30/06/2024# and oc_mtremb>0",
                  {"nb"});
    EXPECT_EQ(refunds, QStringList{"1"});
    const QStringList perAccount = tableRows(
        "select oc_nucpt,co_intit, count(oc_nuoffre) as nbachat, sum(oc_mtp) as mtachat ,  "
        "sum(oc_mtremb) as mtremb  from offcpt, compte where  compte.co_nucpte=offcpt.oc_nucpt "
        " and ( oc_dater between #01/01/1900# and #01/01/2200# )  group by co_intit  order by "
        "co_intit ",
        {"co_intit", "nbachat", "mtachat", "mtremb"});
    // The date range covers every purchase, so this groups all of them by account title: DUPONT
    // has 2 purchases, 1350 cents paid and 750 refunded.
    EXPECT_EQ(perAccount, (QStringList{"DUPONT|2|1350|750", "MARTIN|2|1300|345"}));
}

TEST_F(Refunds, AmountsOfTheRefundEntry) {
    start();
    struct Case {
        QString typed;
        QString shown;
        // An amount that is refused leaves the purchase unchanged, so a refused case has no cents
        // to expect.
        std::optional<qint64> cents; // nothing: refused
    };
    // The box keeps six characters, so "1234567" shows "123456" and is stored as 12345600 cents. A
    // space between digit groups is accepted, and "1 000" gives 100000 cents.
    const Case cases[] = {
        {"", "", std::nullopt},
        {"a", "a", std::nullopt},
        {"3,456", "3,456", std::nullopt}, // not stored as 3,45
        {"1e3", "1e3", std::nullopt},
        {"0", "0", 0}, // accepted, and the purchase still counts as refunded
        {"1234567", "123456", 12345600},
        {"3,45", "3,45", 345},
        {"-1", "-1", -100},
        {"1 000", "1 000", 100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Prompts are cleared for each case so that expectRefusal sees only this case's message.
        prompts.clear();
        // Purchase 2 already has its refund: the box starts empty all the same.
        enterRefund(2, [&](QDialog* w) {
            EXPECT_EQ(box(w, "emtrembourse")->text(), QString());
            type(w, "emtrembourse", c.typed);
            EXPECT_EQ(box(w, "emtrembourse")->text(), c.shown);
            // 29 February 2024 is used to show that a leap day is accepted.
            setRefundDate(w, QDate(2024, 2, 29));
            press(w, "SOK");
            // An accepted amount closes the window on OK, so nothing is left to do inside it.
            if (c.cents) return;
            expectRefusal("le montant saisi est incorrect");
            EXPECT_TRUE(w->isVisible());
            leave(w);
        });
        if (!c.cents) {
            // A refused amount keeps the purchase's earlier refund of 345 cents and its date.
            EXPECT_EQ(purchaseRow(2, {"oc_mtremb", "oc_dater"}), QString("345|20040210"));
            continue;
        }
        EXPECT_EQ(purchaseRow(2, {"oc_mtremb", "oc_dater", "oc_topremb"}),
                  QString("%1|20240229|O").arg(*c.cents));
    }
}

TEST_F(Refunds, LeavingAsksAndWritesNothing) {
    start();
    enterRefund(3, [&](QDialog* w) {
        type(w, "emtrembourse", "5");
        // Answering no to the confirmation keeps the window open, with the typed amount still in
        // the box.
        prompts.answerYesNo(false);
        press(w, "sretour");
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(box(w, "emtrembourse")->text(), QString("5"));
        prompts.answerYesNo(true);
        // Escape asks for confirmation just as the return button does. Answering yes closes the
        // window.
        QTest::keyClick(w, Qt::Key_Escape);
        EXPECT_FALSE(w->isVisible());
    });
    // One prompt comes for each attempt to leave. The second prompt's caption and text are
    // checked.
    ASSERT_EQ(prompts.calls().size(), 2);
    EXPECT_EQ(prompts.calls()[1].caption, QString("Demande de confirmation"));
    EXPECT_EQ(prompts.calls()[1].text, QString("Abandon de la saisie "));
    EXPECT_FALSE(page->refundWindow()->saved());
    // Purchase 3 keeps a zero refund and the "N" flag.
    EXPECT_EQ(purchaseRow(3, {"oc_mtremb", "oc_topremb"}), QString("0|N"));
}

TEST_F(Refunds, ARefundForAPurchaseDeletedMeanwhileSaysSo) {
    start();
    selectPurchase(1);
    // The purchase is deleted after it was selected but before the entry opens, so the window
    // finds no account for it.
    run("delete from offcpt where oc_nu=1");
    testsupport::onModal("Tfsaisieremb", [&](QDialog* w) {
        EXPECT_EQ(box(w, "labcompte")->text(), QString());
        type(w, "emtrembourse", "5");
        press(w, "SOK");
        // OK closes the window, and the refusal shown afterwards says that the purchase no longer
        // exists.
        EXPECT_FALSE(w->isVisible());
    });
    trigger("macsaisieremb");
    expectRefusal(QString::fromUtf8("Cet achat n'existe plus : il a été supprimé."));
    EXPECT_FALSE(page->refundWindow()->saved());
    // The list is reloaded from the tables, so purchase 1 is no longer listed.
    EXPECT_EQ(numbers(), (QList<qint64>{2, 3})) << "the list shows the tables again";
}

TEST_F(Refunds, ARefusedRefundKeepsTheWindowOpenWithWhatWasTyped) {
    start();
    // Closing the tables, making them read-only and reopening them makes the save fail.
    db().closeTables();
    db().setReadOnly(true);
    db().reopenTables();
    enterRefund(1, [&](QDialog* w) {
        type(w, "emtrembourse", "4");
        type(w, "ecommentaire", "virement");
        press(w, "SOK");
        // Exactly one error prompt comes, and the window stays open with both typed texts in it.
        ASSERT_EQ(prompts.calls().size(), 1);
        EXPECT_EQ(prompts.calls()[0].kind, Kind::Error);
        EXPECT_EQ(prompts.calls()[0].caption, QString::fromUtf8("Opération Impossible"));
        EXPECT_TRUE(prompts.calls()[0].text.startsWith(
            QString::fromUtf8("Le remboursement n'a pas pu être enregistré.")));
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(box(w, "emtrembourse")->text(), QString("4"));
        EXPECT_EQ(box(w, "ecommentaire")->text(), QString("virement"));
        prompts.clear();
        leave(w);
    });
    EXPECT_EQ(shown(Received).last(), QString("0")) << "the row is not patched";
}

} // namespace
