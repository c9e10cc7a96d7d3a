// The follow-up inside the running application: the late refunds in the
// status bar after start-up and after each change, the page opened from
// there, and the delay and letter text kept in their own file across a
// restart and in a backup.

#include "app/backups.h"
#include "app/settingspage.h"
#include "followup/followuppage.h"
#include "purchases/purchasespage.h"
#include "support/appfixture.h"

#include <QAction>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>

namespace {

using testsupport::child;

// This fixture drives the whole application. Its helpers read and wait for the status bar's
// late-refund text, store an owed purchase dated relative to today, and set and check the
// follow-up delay and letter through the settings tab.
class FollowUpApp : public testsupport::AppFixture {
protected:
    QString lateText() { return principal()->lateStatus()->text(); }
    bool waitForStatus(const QString& expected) {
        // The status text can change some time after the change itself, so this polls for up to
        // 3000 ms.
        return QTest::qWaitFor([&] { return lateText() == expected; }, 3000);
    }
    // A purchase made `age` days ago, expecting `cents`, not refunded.
    void storeOwed(int number, int age, int cents) {
        // The purchase date is today minus `age` in dd/MM/yyyy, both paid and expected are
        // `cents`, nothing is refunded, and the refund date is 01/01/1990, as in the other stored
        // purchases.
        storePurchase(number, 1, 1,
                      qPrintable(QDate::currentDate().addDays(-age).toString("dd/MM/yyyy")), cents,
                      cents, 0, "01/01/1990");
    }
    void setFollowUp(int weeks, const QString& letter) {
        find<QTabWidget>("PagePrincipal")->setCurrentIndex(5);
        find<QSpinBox>("texdelairemb")->setValue(weeks);
        find<QPlainTextEdit>("texlettrerelance")->setPlainText(letter);
        click("Sappliquemodifpara");
    }
    void expectFollowUpShown(int weeks, const QString& letter) {
        EXPECT_EQ(principal()->followUpSettings().delayWeeks, weeks);
        EXPECT_EQ(principal()->followUpSettings().letterText, letter);
        EXPECT_EQ(principal()->followUpPage()->settings().delayWeeks, weeks);
        EXPECT_EQ(find<QSpinBox>("texdelairemb")->value(), weeks);
        EXPECT_EQ(find<QPlainTextEdit>("texlettrerelance")->toPlainText(), letter);
    }
    void quitWithoutBackup() {
        // Answers no to the yes/no prompt on quitting, so no backup is made.
        prompts.answerYesNo(false);
        quit();
    }
};

TEST_F(FollowUpApp, StatusBarCountsLateRefundsAfterEachChangeAndOpensThePage) {
    start();
    EXPECT_TRUE(principal()->lateStatus()->isVisible()) << "with the lists, at start-up";
    EXPECT_EQ(lateText(), QString("Aucun remboursement en retard"));
    run(R"(INSERT INTO compte (co_nucpte,co_intit) VALUES (1,"ALICE"))");
    run(R"(INSERT INTO offre (o_nuoffre,o_marque,o_produit) VALUES (1,"LU","PRINCE"))");
    // With the default delay, the 100-day and 57-day purchases are late and the 56-day one is not:
    // 2 refunds, 12,50 + 3,00 = 15,5 €.
    storeOwed(1, 100, 1250);
    storeOwed(2, 57, 300);
    storeOwed(3, 56, 500);
    // Another window's change shows in the lists, and so in the status bar.
    principal()->purchasesPage()->fillPurchaseList();
    EXPECT_TRUE(waitForStatus(QString::fromUtf8("2 remboursements en retard (15,5 €)")))
        << lateText().toStdString();

    principal()->lateStatus()->click();
    auto* page = principal()->followUpPage();
    EXPECT_EQ(find<QTabWidget>("PagePrincipal")->currentWidget(), page);
    ASSERT_EQ(page->grid()->model()->rowCount(), 3);
    ASSERT_EQ(page->currentPurchase(), 1) << "the oldest first";

    // onModal handles the dialog that the action is about to open, entering 12,5 for the current
    // purchase, which is the 100-day one.
    testsupport::onModal("Tfsaisieremb", [&](QDialog* w) {
        testsupport::retype(child<QLineEdit>(w, "emtrembourse"), "12,5");
        QTest::mouseClick(child<QPushButton>(w, "SOK"), Qt::LeftButton);
    });
    find<QAction>("macsuivisaisieremb")->trigger();
    // Once purchase 1 is refunded, only the 57-day purchase is still late, 3 €.
    EXPECT_TRUE(waitForStatus(QString::fromUtf8("1 remboursement en retard (3 €)")))
        << lateText().toStdString();
    EXPECT_EQ(page->grid()->model()->rowCount(), 2);
    EXPECT_EQ(principal()->purchasesPage()->list().rows().rowCount(), 3u)
        << "the purchases page was reloaded";
}

TEST_F(FollowUpApp, DelayAndLetterKeptAcrossARestartAndInABackup) {
    start();
    expectFollowUpShown(8, followup::FollowUpSettings::defaultLetterText());
    // The settings file is missing until the first change is applied.
    EXPECT_FALSE(QFile::exists(folder + "reglages.dbf")) << "nothing written before a change";

    const QString mine = QString::fromUtf8("Merci de traiter ce dossier.\nCordialement, Zoé");
    setFollowUp(3, mine);
    EXPECT_TRUE(prompts.calls().isEmpty());
    expectFollowUpShown(3, mine);
    ASSERT_TRUE(QFile::exists(folder + "reglages.dbf"));

    // The backup is taken with delay 3 and letter `mine`, and the settings are then changed to 12.
    // After a restart 12 shows, and restoring the backup brings back 3 and `mine`, so the backup
    // carries the settings.
    const QString archive = folder + "doc/suivi.pvd";
    QDir().mkpath(folder + "doc");
    prompts.answerFile(archive);
    click("SSauvegarder");
    ASSERT_TRUE(QFile::exists(archive));
    setFollowUp(12, "Autre texte");

    quitWithoutBackup();
    // After quitting, the settings file is exactly app::Settings::RecordSize bytes.
    EXPECT_EQ(QFileInfo(app::settingsPath(folder)).size(), app::Settings::RecordSize);
    start();
    expectFollowUpShown(12, "Autre texte");

    prompts.clear();
    prompts.answerFile(archive);
    click("SRecharger");
    expectFollowUpShown(3, mine);
    quitWithoutBackup();
}

// A settings file that is not a table gives exactly one warning at start-up, naming reglages.dbf,
// and the default 8 weeks and default letter are then used.
TEST_F(FollowUpApp, ADamagedSettingsFileIsSaidAndTheDefaultsUsed) {
    {
        QFile f(folder + "reglages.dbf");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a table");
    }
    start();
    ASSERT_EQ(prompts.calls().size(), 1);
    EXPECT_EQ(prompts.calls()[0].kind, ui::ScriptedPrompts::Kind::Warning);
    EXPECT_TRUE(prompts.calls()[0].text.contains("reglages.dbf"));
    expectFollowUpShown(8, followup::FollowUpSettings::defaultLetterText());
}

} // namespace
