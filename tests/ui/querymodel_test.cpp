// Lists over query components: what the cells say and how they are drawn,
// and the view following the query's refills, patches, removals and current row.

#include "store/database.h"
#include "support/qtprint.h"
#include "support/tempdir.h"
#include "support/typing.h"
#include "ui/querymodel.h"
#include "ui/valuelists.h"

#include <QComboBox>
#include <QImage>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

using ui::CellFormat;

// Each test gets a fresh temporary folder, a database on it, a query shown in a table view through
// bindGrid, and four inserted purchases. The query stays unopened until fill(). Members are built
// in the order they are declared, and each of dir, db and query uses the one before it, so that
// order must stay.
class Lists : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    store::Database db{QString::fromStdString(dir.path().string())};
    store::Query query{"xQueryoffcpt", db};
    QTableView view;
    ui::QueryModel* model = nullptr;

    // Covers a coloured date column, an amount in cents with a colour for each case, a plain text
    // column, and one naming a field the table lacks, which must read as empty cells.
    const QList<ui::GridColumn> columns = {
        {"Date Achat", 72, "oc_datea", QColor(0xFFFBF0), CellFormat::Date},
        {"Mt Remb", 60, "oc_mtremb", QColor(0xF0E699), CellFormat::Cents, ui::AmountBlue,
         ui::NothingReceivedRed},
        {"Commentaire", 90, "oc_comment"},
        {"Absent", 30, "nosuchfield"},
    };

    // The inserts run before bindGrid and before any fill(), so every test starts with the same
    // four rows. An ASSERT failing here ends SetUp only.
    void SetUp() override {
        db.reopenTables();
        // Purchases 1 to 4: a date or none, a refund received or none.
        const char* rows[] = {"1,#05/03/2004#,1250,\"PREMIER\"", "2,#01/01/1990#,0,\"DEUX\"",
                              "3,#31/12/2010#,300,\"TROIS\"", "4,#01/02/2011#,-75,\"QUATRE\""};
        // Dates are written #day/month/year#. The 1990-01-01 row is the one the format test
        // expects to show with no date.
        for (const char* r : rows)
            ASSERT_TRUE(db.runStatement(
                QString("INSERT INTO offcpt (oc_nu,oc_datea,oc_mtremb,oc_comment) VALUES (%1)")
                    .arg(r)));
        // bindGrid takes the view, the query and the columns, and hands back the model the helpers
        // below read from.
        model = ui::bindGrid(&view, query, columns);
        view.resize(400, 200);
    }
    // The condition is put between the table name and the ordering, so it must begin with a space,
    // as in " where oc_nu>=3". Left empty, it gives all rows by oc_nu.
    void fill(const QString& condition = {}) {
        store::openQuery(query, "select * from offcpt" + condition + " order by oc_nu");
    }
    // Reads through the model rather than the view, so it works without the view being shown. A
    // role with no value gives an empty string.
    QString cell(int row, int column, int role = Qt::DisplayRole) {
        return model->index(row, column).data(role).toString();
    }
    // Comment column of every row, in model order, to see which rows a patch or a removal left.
    QStringList comments() {
        QStringList out;
        for (int r = 0; r < model->rowCount(); ++r)
            out << cell(r, 2);
        return out;
    }
    // -1 when the view has no current index.
    int viewRow() { return view.currentIndex().row(); }
};

// Shows the formats: cents become units with a decimal comma and no trailing zeros (1250 gives
// "12,5", 300 gives "3", -75 gives "-0,75"), and dates lose their leading zeros (05/03/2004 gives
// "5/3/2004").
TEST_F(Lists, CellsFollowTheirColumnsFormats) {
    fill();
    EXPECT_EQ(model->rowCount(), 4);
    QStringList titles;
    for (int c = 0; c < model->columnCount(); ++c) {
        titles << model->headerData(c, Qt::Horizontal).toString();
        EXPECT_EQ(view.columnWidth(c), columns[c].width) << c;
    }
    EXPECT_EQ(titles, QStringList({"Date Achat", "Mt Remb", "Commentaire", "Absent"}));

    struct Case {
        int row;
        const char* date;
        const char* refund;
        QColor refundColour;
    };
    const Case cases[] = {
        {0, "5/3/2004", "12,5", ui::AmountBlue},
        {1, "", "0", ui::NothingReceivedRed}, // no date yet, nothing received
        {2, "31/12/2010", "3", ui::AmountBlue},
        {3, "1/2/2011", "-0,75", ui::AmountBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(cell(c.row, 0), QString(c.date));
        EXPECT_EQ(cell(c.row, 1), QString(c.refund));
        EXPECT_EQ(model->index(c.row, 1).data(Qt::ForegroundRole).value<QColor>(), c.refundColour);
        EXPECT_EQ(model->index(c.row, 0).data(Qt::BackgroundRole).value<QColor>(),
                  QColor(0xFFFBF0));
        EXPECT_EQ(cell(c.row, 3), QString()) << "a field the result lacks gives an empty cell";
    }
    // Columns given no colour return an invalid variant, so the view's defaults apply.
    EXPECT_FALSE(model->index(0, 0).data(Qt::ForegroundRole).isValid())
        << "the view's own text colour";
    EXPECT_FALSE(model->index(0, 2).data(Qt::BackgroundRole).isValid());
}

// Row 3 is selected so that rows 0 and 1 stay unselected and are drawn over the column colour
// instead of the selection highlight.
TEST_F(Lists, CellsAreDrawnAtTheTopLeftOverTheColumnColour) {
    fill();
    view.show();
    view.selectRow(3);
    QImage image = view.viewport()->grab().toImage();
    // Row 0: "12,5" in blue over the column colour; row 1: "0" in red.
    struct Case {
        int row;
        QColor ink;
    };
    for (const Case& c : {Case{0, ui::AmountBlue}, Case{1, ui::NothingReceivedRed}}) {
        SCOPED_TRACE(c.row);
        const QRect rect = view.visualRect(model->index(c.row, 1));
        // Near the bottom-right corner the short text never reaches, so the pixel there must be
        // the column colour.
        EXPECT_EQ(image.pixelColor(rect.right() - 2, rect.bottom() - 1), QColor(0xF0E699));
        // The first inked pixel lies at the cell's top-left corner, with no inner margin.
        int left = rect.right(), top = rect.bottom();
        bool inked = false;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x) {
                QColor p = image.pixelColor(x, y);
                // Strict thresholds keep only clearly blue or clearly red pixels, so blended edges
                // over the yellow background do not count as ink.
                const bool ink = c.ink == ui::AmountBlue
                                     ? p.blue() > 150 && p.red() < 120 && p.green() < 120
                                     : p.red() > 150 && p.green() < 120 && p.blue() < 120;
                if (!ink) continue;
                inked = true;
                left = std::min(left, x);
                top = std::min(top, y);
            }
        ASSERT_TRUE(inked);
        // Ink must start within 2 pixels of the left edge and in the upper half, which a centred
        // or padded layout would fail.
        EXPECT_LE(left - rect.left(), 2);
        EXPECT_LE(top - rect.top(), rect.height() / 2);
    }
}

// Clicking row 2 moves the query there, and setting the query to row 1 moves the view. So the
// patch and the first removal below act on row 1.
TEST_F(Lists, TheViewFollowsTheQuery) {
    fill();
    EXPECT_EQ(viewRow(), 0) << "a filled list starts on its first row";

    // The user's row becomes the query's, and the other way round.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                      view.visualRect(model->index(2, 0)).center());
    EXPECT_EQ(query.currentRow(), 2);
    query.setCurrentRow(1);
    EXPECT_EQ(viewRow(), 1);

    // A patch shows at once, in place.
    query.patchCurrent(
        {{"oc_comment", store::Value::text("CHANGE")}, {"oc_mtremb", store::Value::integer(0)}});
    EXPECT_EQ(comments(), QStringList({"PREMIER", "CHANGE", "TROIS", "QUATRE"}));
    // The patched amount of 0 is shown as "0".
    EXPECT_EQ(cell(1, 1), QString("0"));

    // A removed row goes; the next row becomes current, the previous one after the last.
    query.deleteCurrent();
    EXPECT_EQ(comments(), QStringList({"PREMIER", "TROIS", "QUATRE"}));
    EXPECT_EQ(query.currentRow(), 1);
    EXPECT_EQ(viewRow(), 1);
    query.setCurrentRow(2);
    query.deleteCurrent();
    EXPECT_EQ(comments(), QStringList({"PREMIER", "TROIS"}));
    EXPECT_EQ(query.currentRow(), 1);
    EXPECT_EQ(viewRow(), 1);

    // A refill replaces the rows and returns to the first.
    fill(" where oc_nu>=3");
    EXPECT_EQ(comments(), QStringList({"TROIS", "QUATRE"}));
    EXPECT_EQ(viewRow(), 0);
    // Closing the query empties the model, but bindGrid's column widths survive.
    query.close();
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(view.columnWidth(1), 60) << "refills keep the columns' widths";
}

// Remembering three brands and one handler, then loading the brand list, shows that only that list
// is read, sorted, and that it replaces the box's old items while the typed text stays.
TEST(ValueLists, LoadingABoxReplacesItsItemsAndKeepsItsText) {
    testsupport::TempDir dir;
    store::Database db(QString::fromStdString(dir.path().string()));
    db.reopenTables();
    for (const char* brand : {"NESTLÉ", "DANONE", "LU"})
        EXPECT_TRUE(store::rememberValue(db, store::ValueList::Brands, QString::fromUtf8(brand)));
    EXPECT_TRUE(store::rememberValue(db, store::ValueList::Handlers, "HIGHCO"));

    QComboBox box;
    box.setEditable(true);
    box.addItems({"ANCIENNE", "VALEUR"});
    box.setEditText(QString::fromUtf8("TAPÉ"));
    ui::loadValueList(db, &box, store::ValueList::Brands);
    QStringList items;
    for (int i = 0; i < box.count(); ++i)
        items << box.itemText(i);
    EXPECT_EQ(items, QStringList({"DANONE", "LU", QString::fromUtf8("NESTLÉ")}));
    EXPECT_EQ(box.currentText(), QString::fromUtf8("TAPÉ"));

    // With the tables closed, loading still clears the items and keeps the text.
    db.closeTables(); // no tables: an empty list, the text still kept
    ui::loadValueList(db, &box, store::ValueList::Brands);
    EXPECT_EQ(box.count(), 0);
    EXPECT_EQ(box.currentText(), QString::fromUtf8("TAPÉ"));
}

} // namespace
