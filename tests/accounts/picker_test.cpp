// The list picker: accounts or offers, the prefix filter, and the number
// chosen by a double-click.

#include "accounts/tfliste.h"
#include "support/windowfixture.h"

#include <QTableView>

namespace {

using testsupport::child;

// Picker owns a TFliste built on the fixture's services and seeds the compte and offre tables.
// Each test drives the modal list through pick(), whose callback runs while the dialog is open.
// The test reads the results afterwards through picked() and number().
class Picker : public testsupport::WindowFixture {
protected:
    std::unique_ptr<accounts::TFliste> picker_;
    QWidget* root() override { return picker_.get(); }

    void SetUp() override {
        picker_ = std::make_unique<accounts::TFliste>(services());
        // Numbers out of title order, so that the order shown is the title's.
        const char* accounts[][2] = {
            {"1", "MARTIN"}, {"2", "DURAND"}, {"3", "DUBOIS"}, {"4", "DUPONT"}, {"5", "ADU"}};
        // The numbers follow insertion order, but the titles sort differently: ADU(5), DUBOIS(3),
        // DUPONT(4), DURAND(2), MARTIN(1). The order shown can therefore only come from the
        // titles.
        for (auto [n, title] : accounts)
            ASSERT_TRUE(db().runStatement(
                QString("INSERT INTO compte (co_nucpte,co_intit) VALUES (%1,\"%2\")")
                    .arg(n, title)));
        // Two offers share the brand LU, so the order within a brand has to come from the product.
        // BN (9) lists before PRINCE (7).
        const char* offers[][3] = {{"7", "LU", "PRINCE"},
                                   {"8", "DANONE", "YAOURT"},
                                   {"9", "LU", "BN"},
                                   {"10", "LESIEUR", "HUILE"}};
        for (auto [n, brand, product] : offers)
            ASSERT_TRUE(db().runStatement(
                QString(
                    "INSERT INTO offre (o_nuoffre,o_marque,o_produit) VALUES (%1,\"%2\",\"%3\")")
                    .arg(n, brand, product)));
    }

    accounts::TFliste* picker() { return picker_.get(); }

    // Opens the picker on `kind` with `actions` inside it, as an opener does.
    void pick(accounts::PickKind kind, const std::function<void(QDialog*)>& actions) {
        // The kind is set before the dialog opens. onModal registers the actions before exec()
        // because exec() blocks until the dialog closes.
        picker()->setKind(kind);
        testsupport::onModal("TFliste", actions);
        picker()->exec();
    }
    static QTableView* grid(QDialog* w) { return child<QTableView>(w, "DBGrid1"); }
    // Each row's cells joined by "|".
    static QStringList rows(QDialog* w) {
        QStringList out;
        // Reads the grid's model rather than the painted view, so every column of each row is
        // compared, the number column included.
        auto* m = grid(w)->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < m->columnCount(); ++c)
                cells << m->index(r, c).data().toString();
            out << cells.join('|');
        }
        return out;
    }
    static QStringList titles(QDialog* w) {
        QStringList out;
        auto* m = grid(w)->model();
        // Each column comes out as its header text and its width, for example "INTITULE 250".
        for (int c = 0; c < m->columnCount(); ++c)
            out << QString("%1 %2")
                       .arg(m->headerData(c, Qt::Horizontal).toString())
                       .arg(grid(w)->columnWidth(c));
        return out;
    }
    static void search(QDialog* w, const QString& filter) {
        testsupport::retype(child<QLineEdit>(w, "erecherche"), filter);
        QTest::mouseClick(child<QPushButton>(w, "sprecherche"), Qt::LeftButton);
    }
    static void doubleClickRow(QDialog* w, int row) {
        QTableView* g = grid(w);
        // The row index counts in the current, possibly filtered, model. Column 1 is clicked so
        // the cell is inside the title column.
        testsupport::doubleClick(g->viewport(), g->visualRect(g->model()->index(row, 1)).center());
    }
};

TEST_F(Picker, AccountsFilteredByTheStartOfTheirTitle) {
    QStringList all, du, lower;
    pick(accounts::PickKind::Account, [&](QDialog* w) {
        EXPECT_EQ(w->windowTitle(), QString("Liste"));
        // The last column is the title, 250 pixels wide. Only the first word of the first header
        // is checked.
        EXPECT_EQ(titles(w).last(), QString("INTITULE 250"));
        EXPECT_EQ(titles(w).first().section(' ', 0, 0), QString::fromUtf8("N°"));
        all = rows(w);
        search(w, "du");
        lower = rows(w);
        search(w, "DU");
        du = rows(w);
        // After the "DU" filter, row 1 is DUPONT, which is why the number expected below is 4.
        doubleClickRow(w, 1);
    });
    EXPECT_EQ(all, QStringList({"5|ADU", "3|DUBOIS", "4|DUPONT", "2|DURAND", "1|MARTIN"}));
    EXPECT_EQ(lower, du) << "the filter ignores case";
    EXPECT_EQ(du, QStringList({"3|DUBOIS", "4|DUPONT", "2|DURAND"}));
    EXPECT_TRUE(picker()->picked());
    EXPECT_EQ(picker()->number(), 4);
}

TEST_F(Picker, OffersByBrandThenProduct) {
    QStringList all, lu;
    QStringList columns;
    pick(accounts::PickKind::Offer, [&](QDialog* w) {
        columns = titles(w);
        all = rows(w);
        // Return in the search field runs the filter and leaves the dialog open, so the rows and
        // the double-click that follow still act on it.
        QTest::keyClicks(child<QLineEdit>(w, "erecherche"), "L");
        QTest::keyClick(child<QLineEdit>(w, "erecherche"),
                        Qt::Key_Return); // searches, does not close
        lu = rows(w);
        doubleClickRow(w, 0);
    });
    // mid(1) skips the number column and checks the brand and product columns with their widths.
    EXPECT_EQ(columns.mid(1), QStringList({"Marque 124", "Produit 124"}));
    EXPECT_EQ(all, QStringList({"8|DANONE|YAOURT", "10|LESIEUR|HUILE", "9|LU|BN", "7|LU|PRINCE"}));
    // "L" keeps every brand starting with L, LESIEUR and both LU offers, in brand-then-product
    // order. Row 0 is therefore offer 10.
    EXPECT_EQ(lu, QStringList({"10|LESIEUR|HUILE", "9|LU|BN", "7|LU|PRINCE"}));
    EXPECT_EQ(picker()->number(), 10);
}

TEST_F(Picker, LookUpsIgnoreAccentsAndListInDictionaryOrder) {
    // These titles differ only by accents or case. They test both the filter and the sort order.
    ASSERT_TRUE(db().runStatement(
        R"(INSERT INTO compte (co_nucpte,co_intit) VALUES (6,"ÉMILE"),(7,"EMMA"),(8,"élodie"))"));
    ASSERT_TRUE(
        db().runStatement(R"(INSERT INTO offre (o_nuoffre,o_marque,o_produit) VALUES )"
                          R"((11,"NESTLÉ","CAFÉ"),(12,"Nestle","THÉ"),(13,"NESCAFÉ","X"))"));
    QStringList all, em, nestle;
    pick(accounts::PickKind::Account, [&](QDialog* w) {
        all = rows(w);
        // "ém" matches ÉMILE and EMMA but not élodie, whose second letter is l. The accent on the
        // first letter matches E with or without it.
        search(w, QString::fromUtf8("ém"));
        em = rows(w);
        doubleClickRow(w, 0);
    });
    // The accented titles sort among the plain ones, élodie then ÉMILE then EMMA, between DURAND
    // and MARTIN.
    EXPECT_EQ(all, QStringList({"5|ADU", "3|DUBOIS", "4|DUPONT", "2|DURAND", "8|élodie", "6|ÉMILE",
                                "7|EMMA", "1|MARTIN"}));
    EXPECT_EQ(em, QStringList({"6|ÉMILE", "7|EMMA"}));
    pick(accounts::PickKind::Offer, [&](QDialog* w) {
        // "nestle" finds Nestle and NESTLÉ but not NESCAFÉ, whose fourth letter differs.
        search(w, "nestle");
        nestle = rows(w);
        doubleClickRow(w, 0);
    });
    EXPECT_EQ(nestle, QStringList({"12|Nestle|THÉ", "11|NESTLÉ|CAFÉ"}));
}

TEST_F(Picker, EmptyListGivesZeroAndClosingChoosesNothing) {
    pick(accounts::PickKind::Account, [&](QDialog* w) {
        search(w, "ZZZ");
        EXPECT_TRUE(rows(w).isEmpty());
        // With no rows left, a double-click on the empty grid still counts as a choice, and the
        // number chosen is 0.
        testsupport::doubleClick(grid(w)->viewport(), QPoint(30, 30));
    });
    EXPECT_TRUE(picker()->picked());
    EXPECT_EQ(picker()->number(), 0);

    // Each opening starts on the whole list; closing it chooses nothing.
    QString searchText;
    // -1 shows that the callback never ran if the value is unchanged.
    int shown = -1;
    pick(accounts::PickKind::Account, [&](QDialog* w) {
        searchText = child<QLineEdit>(w, "erecherche")->text();
        shown = int(rows(w).size());
        EXPECT_EQ(child<QPushButton>(w, "Sretour")->toolTip(), QString("Fermer la fenetre"));
        EXPECT_EQ(child<QPushButton>(w, "sprecherche")->toolTip(),
                  QString::fromUtf8("Réafficher la liste"));
        QTest::mouseClick(child<QPushButton>(w, "Sretour"), Qt::LeftButton);
    });
    // The search text from the previous opening is not kept.
    EXPECT_EQ(searchText, QString());
    // 5 is the full set of accounts from SetUp: the "ZZZ" filter used before is gone.
    EXPECT_EQ(shown, 5);
    EXPECT_FALSE(picker()->picked());
    // Closing through Sretour chooses nothing and shows no prompt.
    EXPECT_TRUE(prompts.calls().isEmpty());
}

} // namespace
