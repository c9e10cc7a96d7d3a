#pragma once
// One window (or page) tested on its own: a fresh temporary data folder with
// its tables, the services bundle with scripted message boxes and desktop,
// and controls reached by their object names under root().

#include "store/database.h"
#include "support/modal.h"
#include "support/result.h"
#include "support/tempdir.h"
#include "support/typing.h"
#include "ui/printtarget.h"
#include "ui/scripted.h"
#include "ui/services.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>
#include <memory>

namespace testsupport {

class WindowFixture : public ::testing::Test {
protected:
    TempDir dir;
    QString folder = QString::fromStdString(dir.path().string()) + '/';
    ui::ScriptedPrompts prompts;
    ui::ScriptedDesktop desktop;
    ui::PdfFileTarget printer{folder + "impression.pdf"};

    // The tables of the folder, opened on first use.
    virtual store::Database& db() {
        if (!database_) {
            database_ = std::make_unique<store::Database>(folder);
            database_->reopenTables();
            services_ =
                std::make_unique<ui::Services>(ui::Services{*database_, prompts, desktop, printer});
        }
        return *database_;
    }
    virtual const ui::Services& services() {
        db();
        return *services_;
    }
    // Closes the tables as the end of a run does; the next db() opens them again.
    void closeDatabase() {
        services_.reset();
        database_.reset();
    }

    // The window under test, where find() looks.
    virtual QWidget* root() = 0;

    template <class T = QWidget> T* find(const char* name) { return child<T>(root(), name); }
    QString text(const char* name) { return find<QLineEdit>(name)->text(); }
    void retype(const char* name, const QString& t) {
        testsupport::retype(find<QLineEdit>(name), t);
    }
    void click(const char* name) { QTest::mouseClick(find<QPushButton>(name), Qt::LeftButton); }

    // Runs a statement that changes the tables; a failure fails the test.
    void run(const QString& statement) {
        ASSERT_TRUE(testsupport::ok(db().runStatement(statement))) << statement.toStdString();
    }
    // A purchase: dates as dd/mm/yyyy, amounts in cents; refunded when `received` > 0.
    void storePurchase(int number, int offer, int account, const char* boughtOn, int paid,
                       int expected, int received, const char* refundedOn) {
        run(QString("INSERT INTO offcpt (oc_nu,oc_nuoffre,oc_nucpt,oc_datea,oc_mtp,oc_mtrb,"
                    "oc_mtremb,oc_dater,oc_topremb) VALUES (%1,%2,%3,#%4#,%5,%6,%7,#%8#,\"%9\")")
                .arg(number)
                .arg(offer)
                .arg(account)
                .arg(boughtOn)
                .arg(paid)
                .arg(expected)
                .arg(received)
                .arg(refundedOn)
                .arg(received > 0 ? "O" : "N"));
    }

    // The rows a statement reads from the tables, each as its fields joined by "|".
    QStringList tableRows(const QString& statement, const QStringList& fields) {
        QStringList out;
        auto rs = db().select(statement);
        for (size_t r = 0; r < rs->rowCount(); ++r) {
            QStringList cells;
            for (const QString& f : fields)
                cells << store::toQString(rs->value(r, rs->columnIndex(f.toStdString())));
            out << cells.join('|');
        }
        return out;
    }

private:
    std::unique_ptr<store::Database> database_;
    std::unique_ptr<ui::Services> services_;
};

} // namespace testsupport
