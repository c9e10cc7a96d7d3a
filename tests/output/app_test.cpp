// The settings record's server, port and sender reach the e-mail dialog: the
// ones read at start-up, then the ones applied on the settings page.

#include "accounts/accountspage.h"
#include "offers/offerspage.h"
#include "output/tfmailoffre.h"

#include "support/appfixture.h"
#include <QAction>
#include <QFile>

namespace {

class MailSettingsInApp : public testsupport::AppFixture {};

TEST_F(MailSettingsInApp, TheDialogSendsWithTheSettingsReadAndThenApplied) {
    app::Settings s;
    s.smtpServer = "smtp.exemple.fr";
    s.smtpPort = 587;
    s.senderAddress = "moi@exemple.fr";
    s.senderName = "Moi";
    ASSERT_TRUE(app::writeSettingsFile(app::settingsPath(folder), s));
    start();
    auto* mail = principal()->findChild<output::Tfmailoffre*>("Tfmailoffre");
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->mailSettings().server, QString("smtp.exemple.fr"));
    EXPECT_EQ(mail->mailSettings().port, 587);
    EXPECT_EQ(mail->mailSettings().senderAddress, QString("moi@exemple.fr"));

    retype("texserveursmtp", "smtp.autre.fr");
    retype("texemailexpediteur", "autre@exemple.fr");
    retype("Texsmtpport", "25");
    EXPECT_EQ(mail->mailSettings().port, 587) << "typed, not yet applied";
    click("Sappliquemodifpara");
    EXPECT_EQ(mail->mailSettings().server, QString("smtp.autre.fr"));
    EXPECT_EQ(mail->mailSettings().port, 25);
    EXPECT_EQ(mail->mailSettings().senderAddress, QString("autre@exemple.fr"));
    quit();
}

// The print entries of the accounts popup and the offers page reach the
// documents, through the print target (a PDF file here).
TEST_F(MailSettingsInApp, PrintEntriesOfThePagesPrintTheirDocuments) {
    start();
    ASSERT_TRUE(db().runStatement(
        R"(INSERT INTO compte (co_nucpte,co_intit,co_nomb,co_rb) VALUES (1,"JOINT","Zoé","30004"))"));
    principal()->accountsPage()->fillAccountList();
    principal()->accountsPage()->list().setCurrentRow(0);
    find<QAction>("acimprimerib")->trigger();
    EXPECT_TRUE(QFile::exists(folder + "impression.pdf")) << "the bank-detail page was printed";
    QFile::remove(folder + "impression.pdf");

    // An offer without an address: nothing to put on the envelope, and the user is told.
    ASSERT_TRUE(db().runStatement(R"(INSERT INTO offre (o_nuoffre,o_marque) VALUES (1,"LU"))"));
    principal()->offersPage()->startUp();
    principal()->offersPage()->list().setCurrentRow(0);
    prompts.clear();
    find<QAction>("macimprimeenveloppe")->trigger();
    ASSERT_EQ(prompts.calls().size(), 1);
    EXPECT_TRUE(prompts.calls()[0].text.contains("rien à imprimer"));
    EXPECT_FALSE(QFile::exists(folder + "impression.pdf"));

    bool opened = false;
    testsupport::onModal("Tfpimpoffre", [&](QDialog* w) {
        opened = true;
        w->done(QDialog::Rejected);
    });
    click("simpressionoffres");
    EXPECT_TRUE(opened);
    quit();
}

} // namespace
