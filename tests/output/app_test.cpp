// The settings record's server, port and sender reach the e-mail dialog: the
// ones read at start-up, then the ones applied on the settings page.

#include "output/tfmailoffre.h"
#include "support/appfixture.h"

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

} // namespace
