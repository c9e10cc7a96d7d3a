#pragma once
// The application started as a user starts it, on a fresh temporary data
// folder, with message boxes and the desktop answered by scripted services.

#include "app/datafolder.h"
#include "app/forms.h"
#include "app/settings.h"
#include "app/tfprincip.h"
#include "store/database.h"
#include "support/modal.h"
#include "support/qtprint.h"
#include "support/tempdir.h"
#include "support/typing.h"
#include "ui/printtarget.h"
#include "ui/scripted.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>
#include <memory>

namespace testsupport {

class AppFixture : public ::testing::Test {
protected:
    TempDir dir;
    QString folder = app::dataFolderPath(QString::fromStdString(dir.path().string()));
    ui::ScriptedPrompts prompts;
    ui::ScriptedDesktop desktop;
    ui::PdfFileTarget printer{folder + "impression.pdf"};
    std::unique_ptr<app::AppForms> forms;

    app::TFprincip* create() {
        forms = std::make_unique<app::AppForms>(
            app::AppContext{folder, &prompts, &desktop, &printer, nullptr});
        return forms->principal();
    }
    // Shows the window; its first activation runs the start-up pass.
    app::TFprincip* start() {
        app::TFprincip* w = create();
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        EXPECT_FALSE(w->startUpPending());
        return w;
    }
    void quit() {
        forms->principal()->findChild<QPushButton*>("SQuitter")->click();
        EXPECT_FALSE(forms->principal()->isVisible());
        forms.reset();
    }
    app::TFprincip* principal() const { return forms->principal(); }
    store::Database& db() const { return forms->principal()->database(); }

    template <class T = QWidget> T* find(const char* name) {
        return child<T>(forms->principal(), name);
    }
    QString text(const char* name) { return find<QLineEdit>(name)->text(); }
    void retype(const char* name, const QString& t) {
        testsupport::retype(find<QLineEdit>(name), t);
    }
    void click(const char* name) { QTest::mouseClick(find<QPushButton>(name), Qt::LeftButton); }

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
};

} // namespace testsupport
