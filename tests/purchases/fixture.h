#pragma once
// The purchases page on its own over three accounts' worth of purchases,
// with helpers to drive its list, its windows and the list picker they open.

#include "purchases/purchasespage.h"
#include "purchases/tfachat.h"
#include "purchases/tfsaisieremb.h"
#include "support/windowfixture.h"
#include "ui/checkeddateedit.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTableView>

namespace purchasetest {

using testsupport::child;
using Kind = ui::ScriptedPrompts::Kind;

// Columns of the list, by title.
enum Column { BoughtOn, Account, Brand, Product, Paid, Expected, Received, RefundedOn };

class Purchases : public testsupport::WindowFixture {
protected:
    std::unique_ptr<purchases::PurchasesPage> page;

    // Two accounts, three offers (LESIEUR without purchases, DANONE refunding
    // postage) and four purchases, one of them under no stored offer.
    void SetUp() override {
        run(R"(INSERT INTO compte (co_nucpte,co_intit,co_word1) VALUES (1,"DUPONT","rib.pdf"))");
        run(R"(INSERT INTO compte (co_nucpte,co_intit) VALUES (2,"MARTIN"))");
        storeOffer(1, "ODR", "LU", "PRINCE", "HIGHCO", "N");
        storeOffer(2, "SOR", "DANONE", "YAOURT", "TAKE", "O");
        storeOffer(3, "PR", "LESIEUR", "HUILE", "HIGHCO", "N");
        storePurchase(1, 1, 1, "05/03/2024", 1250, 1250, 0, "01/01/1990");
        storePurchase(2, 2, 2, "01/01/2004", 300, 345, 345, "10/02/2004");
        storePurchase(3, 1, 2, "15/06/2023", 1000, 1000, 0, "01/01/1990");
        storePurchase(4, 0, 1, "01/02/2024", 100, 100, 0, "01/01/1990");
        for (int offer : {1, 2, 3})
            EXPECT_TRUE(db().refreshPurchaseCount(offer));
    }

    void storeOffer(int number, const char* type, const char* brand, const char* product,
                    const char* handler, const char* postage) {
        run(QString("INSERT INTO offre (o_nuoffre,o_type,o_marque,o_produit,o_gestion,o_fraisp) "
                    "VALUES (%1,\"%2\",\"%3\",\"%4\",\"%5\",\"%6\")")
                .arg(number)
                .arg(type, brand, product, handler, postage));
    }

    // Shown and filled as the start-up pass does, with the stamp price of the settings.
    void start() {
        page = std::make_unique<purchases::PurchasesPage>(services());
        page->resize(780, 480);
        page->setStampPrice(0.45);
        page->show();
        page->fillPurchaseList();
    }
    QWidget* root() override { return page.get(); }
    QTableView* list() { return page->grid(); }

    // The cells of one column, top to bottom.
    QStringList shown(int column) {
        QStringList out;
        for (int r = 0; r < list()->model()->rowCount(); ++r)
            out << list()->model()->index(r, column).data().toString();
        return out;
    }
    // oc_nu of the rows the list holds, top to bottom.
    QList<qint64> numbers() {
        QList<qint64> out;
        const auto& rs = page->list().rows();
        for (size_t r = 0; r < rs.rowCount(); ++r)
            out << rs.value(r, rs.columnIndex("oc_nu")).toText().toLongLong();
        return out;
    }
    int rowOf(qint64 purchase) { return int(numbers().indexOf(purchase)); }
    void selectPurchase(qint64 purchase) {
        const int row = rowOf(purchase);
        ASSERT_GE(row, 0) << purchase;
        QRect cell = list()->visualRect(list()->model()->index(row, 0));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, cell.center());
        ASSERT_EQ(page->currentPurchase(), purchase);
    }
    void clickTitle(int column) {
        QHeaderView* titles = list()->horizontalHeader();
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, {},
                          QPoint(titles->sectionViewportPosition(column) + 5, 5));
    }
    void trigger(const char* action) { find<QAction>(action)->trigger(); }

    // One row of offcpt: the fields joined by "|".
    QString purchaseRow(qint64 purchase,
                        const QStringList& fields = {"oc_nuoffre", "oc_nucpt", "oc_datea", "oc_mtp",
                                                     "oc_mtrb", "oc_mtremb", "oc_dater",
                                                     "oc_topremb", "oc_comment", "oc_comgene"}) {
        const QStringList rows =
            tableRows(QString("select * from offcpt where oc_nu=%1").arg(purchase), fields);
        return rows.isEmpty() ? QString() : rows.front();
    }
    qint64 purchaseCount(qint64 offer) {
        return tableRows(QString("select * from offre where o_nuoffre=%1").arg(offer),
                         {"o_nbachat"})
            .value(0)
            .toLongLong();
    }

    // Inside a window.
    static QLineEdit* box(QDialog* w, const char* name) { return child<QLineEdit>(w, name); }
    static void press(QDialog* w, const char* name) {
        QTest::mouseClick(child<QPushButton>(w, name), Qt::LeftButton);
    }
    static void type(QDialog* w, const char* name, const QString& text) {
        testsupport::retype(box(w, name), text);
    }
    // Typing in the amount paid, then leaving it for the next box. Focus
    // moves only in the active window, as the user's is: once a picker has
    // gone, the window system gives the activation back in its own time.
    static void typePaid(QDialog* w, const QString& text) {
        QLineEdit* paid = box(w, "emtpaye");
        type(w, "emtpaye", text);
        EXPECT_TRUE(QTest::qWaitFor([&] {
            w->activateWindow();
            paid->setFocus(Qt::TabFocusReason);
            return paid->hasFocus();
        }));
        box(w, "erembprevu")->setFocus(Qt::TabFocusReason);
    }
    static ui::CheckedDateEdit* picker(QDialog* w, const char* name) {
        return child<ui::CheckedDateEdit>(w, name);
    }
    static void tickRefund(QDialog* w, bool ticked) {
        auto* box = child<QCheckBox>(w, "Chdateremb");
        if (box->isChecked() != ticked) box->click();
    }
    // Chooses in the list picker the first row whose title (or brand) starts with `filter`.
    static void choose(QDialog* w, const char* button, const QString& filter) {
        testsupport::onModal("TFliste", [filter](QDialog* picker) {
            testsupport::retype(child<QLineEdit>(picker, "erecherche"), filter);
            QTest::mouseClick(child<QPushButton>(picker, "sprecherche"), Qt::LeftButton);
            auto* grid = child<QTableView>(picker, "DBGrid1");
            testsupport::doubleClick(grid->viewport(),
                                     grid->visualRect(grid->model()->index(0, 0)).center());
        });
        press(w, button);
    }
    // Leaving with the question answered Yes.
    void leave(QDialog* w) {
        prompts.answerYesNo(true);
        press(w, "sretour");
    }
    // The only box shown since the last clear: its caption and text.
    void expectOneBox(Kind kind, const QString& caption, const QString& text) {
        ASSERT_EQ(prompts.calls().size(), 1);
        EXPECT_EQ(prompts.calls()[0].kind, kind);
        EXPECT_EQ(prompts.calls()[0].caption, caption);
        EXPECT_EQ(prompts.calls()[0].text, text);
    }
    void expectRefusal(const QString& text) {
        expectOneBox(Kind::Warning, QString::fromUtf8("Opération Impossible"), text);
    }
};

} // namespace purchasetest
