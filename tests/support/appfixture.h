#pragma once
// The application started as a user starts it, on a fresh temporary data
// folder, with message boxes and the desktop answered by scripted services.

#include "app/forms.h"
#include "app/tfprincip.h"
#include "support/qtprint.h"
#include "support/windowfixture.h"

namespace testsupport {

class AppFixture : public WindowFixture {
protected:
    std::unique_ptr<app::AppForms> forms;

    app::TFprincip* create() {
        forms = std::make_unique<app::AppForms>(folder, prompts, desktop, printer);
        return forms->principal();
    }
    // Shows the window; its first showing runs the start-up pass.
    app::TFprincip* start() {
        app::TFprincip* w = create();
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        EXPECT_TRUE(QTest::qWaitFor([w] { return !w->startUpPending(); }));
        return w;
    }
    void quit() {
        forms->principal()->findChild<QPushButton*>("SQuitter")->click();
        EXPECT_FALSE(forms->principal()->isVisible());
        forms.reset();
    }
    app::TFprincip* principal() const { return forms->principal(); }
    // The application's own tables.
    store::Database& db() override { return forms->database(); }
    const ui::Services& services() override { return forms->services(); }
    QWidget* root() override { return forms->principal(); }
};

} // namespace testsupport
