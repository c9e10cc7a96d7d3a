// E-mailing an offer: the HTML lines of an offer, the dialog's checks and
// recipients list, and messages received by a real SMTP server on 127.0.0.1
// (aiosmtpd) read back by Python's email package.

#include "offers/offerspage.h"
#include "offers/tfoffre.h"
#include "output/mailmessage.h"
#include "output/offercommands.h"
#include "output/tfmailoffre.h"
#include "store/literals.h"
#include "support/result.h"
#include "support/serverprocess.h"
#include "support/windowfixture.h"

#include <QAction>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTableView>

namespace fs = std::filesystem;

namespace {

using Kind = ui::ScriptedPrompts::Kind;
using testsupport::child;

std::string netScript(const char* name) {
    return std::string(NET_TEST_SCRIPTS) + "/" + name;
}

// Offers stored for every test of this file.
void storeOffers(store::Database& db) {
    // number, type, brand, product, end date, proof, barcodes, conditions, site number
    const char* rows[][9] = {
        {"1", "ODR", "CRÈME D'ÉTÉ", "Gel douche", "05/03/2008", "O", "301\r\n302", "A\r\nB",
         "1234"},
        {"2", "BSR", "ZOO", "Croquettes", "01/01/1990", "N", "", "", "512"},
        {"3", "BZZ", "ZAZ", "Biscuits", "01/01/1990", "", "", "", "77"},
        {"4", "ODR", "<script>\"x\"</script>", "A & B > C", "01/01/1990", "", "9\r",
         "<a href=\"http://pub.example\">ici</a>", "0"},
        {"5", "ODR", "ACME\r\nBcc: tous@exemple.fr", "Savon", "01/01/1990", "O", "", "", "0"},
    };
    for (auto& r : rows) {
        // The offer number and site number (r[0], r[8]) go in bare, text columns are wrapped by
        // store::textLiteral, and the end date becomes a #...# literal, so row 1's date is
        // inserted as #05/03/2008#.
        QStringList values = {r[0]};
        for (int i : {1, 2, 3})
            values << store::textLiteral(QString::fromUtf8(r[i]));
        values << QString("#%1#").arg(r[4]);
        for (int i : {5, 6, 7})
            values << store::textLiteral(QString::fromUtf8(r[i]));
        values << r[8];
        // ASSERT_TRUE inside a void helper returns only from storeOffers, so a failed insert skips
        // the remaining rows while the calling SetUp carries on.
        ASSERT_TRUE(testsupport::ok(
            db.runStatement("INSERT INTO offre (o_nuoffre,o_type,o_marque,o_produit,"
                            "o_datefin,o_preuve,o_cbcomp,o_conditi,o_numzelt) VALUES (" +
                            values.join(',') + ")")));
    }
}

// Fixture for the HTML body alone: there is no window to search, since root is null, and the five
// offers are stored before each test.
class OfferBody : public testsupport::WindowFixture {
protected:
    QWidget* root() override { return nullptr; }
    void SetUp() override { storeOffers(db()); }
    // Returns one list entry per HTML line, which lets the tests check lines by position.
    QStringList body(qint64 offer) { return output::offerHtmlBody(db(), offer); }
};

// The three lines every body ends with, including the body of an offer that no longer exists.
const QStringList closingLines = {
    "<br><br><br>",
    R"(<a href="http://www.quozelt.fr/odr/pvd.php">Présentation du logiciel Palvoritenda</a><br><br>)",
    R"(<a href="http://www.quozelt.fr/">Aller sur le site quozelt </a><br><br>)"};

TEST_F(OfferBody, AnOfferGivesItsLinesInOrder) {
    // Offer 1 has proof "O", CRLF-separated barcodes and conditions, and site number 1234, so
    // every optional line appears: the red banner, 05/03/2008 shown as 5/3/2008 without leading
    // zeros, each barcode and condition followed by <br><br>, and two scan links plus the offer
    // link built from 1234.
    const QStringList expected = {
        R"(<b><font color="#FF0000">PREUVE OBLIGATOIRE </font></b><br>)",
        QString::fromUtf8("MARQUE:<b>CRÈME D'ÉTÉ</b><br>"),
        "PRODUIT:<b>Gel douche</b><br>",
        "TYPE OFFRE:<b>ODR</b><br>",
        "<br>",
        "DATE LIMITE:<b>5/3/2008</b><br>",
        "CODES BARRES:<br>",
        "301<br><br>302<br><br>",
        "CONDITION:<br><br>",
        "A<br><br>B<br><br>",
        "<br><br><br>",
        "<br><br><br>",
        R"(<a href="http://www.quozelt.fr/odr/scans/1234A.jpg">Voir image produit</a><br><br>)",
        QString::fromUtf8(R"(<a href="http://www.quozelt.fr/odr/scans/1234B.jpg">Voir image )"
                          R"(modalité</a><br><br>)"),
        R"(<a href="http://www.quozelt.fr/odr/pvdprod.php?numv=1234">Voir l'offre sur )"
        R"(www.quozelt.fr</a><br><br>)",
    };
    // Comparing whole lists checks the order of the lines as well as their content.
    EXPECT_EQ(body(1), expected + closingLines);
}

TEST_F(OfferBody, ProofDateSiteAndTextsVaryByOffer) {
    // Positions follow offer 1's layout: 0 is the proof banner, 5 the date, 7 the barcodes, 12 the
    // first site link and 14 the offer link. Both "N" and an empty proof give this green banner,
    // so only "O" gives the red one.
    const QString green = R"(<b><font color="#00FF00">SANS PREUVE D'ACHAT </font></b><br>)";
    EXPECT_EQ(body(2).value(0), green) << "N";
    EXPECT_EQ(body(3).value(0), green) << "empty";
    // A stored 01/01/1990 is expected to print as an empty date.
    EXPECT_EQ(body(2).value(5), QString("DATE LIMITE:<b></b><br>")) << "no end date";
    EXPECT_EQ(body(2).value(7), QString("<br>")) << "no barcodes";
    // Type BSR sends the scan links to the .be host, while offer 3's BZZ stays on .fr, so the
    // choice rests on the whole type value and not on its first letter.
    EXPECT_EQ(body(2).value(12),
              QString(R"(<a href="http://www.quozelt.be/odr/scans/512A.jpg">Voir image )"
                      R"(produit</a><br><br>)"))
        << "a Belgian type links to the Belgian site";
    EXPECT_TRUE(body(3).value(14).contains("http://www.quozelt.fr/odr/pvdprod.php?numv=77"))
        << "BZZ itself is French";
    // Site number 0: no site links; a stored lone CR is one break.
    const QStringList escaped = body(4);
    // Offer 4 has site number 0, so its three site links are dropped: 12 lines plus the 3 closing
    // lines give 15, and mid(12) is exactly the closing lines.
    EXPECT_EQ(escaped.size(), 15);
    EXPECT_EQ(escaped.mid(12), closingLines);
    // Brand, product and conditions have <, >, & and " turned into entities, so stored markup
    // arrives as plain text.
    EXPECT_EQ(escaped[1], QString("MARQUE:<b>&lt;script&gt;&quot;x&quot;&lt;/script&gt;"
                                  "</b><br>"));
    EXPECT_EQ(escaped[2], QString("PRODUIT:<b>A &amp; B &gt; C</b><br>"));
    EXPECT_EQ(escaped[7], QString("9<br><br>"));
    EXPECT_EQ(escaped[9], QString("&lt;a href=&quot;http://pub.example&quot;&gt;ici&lt;/a&gt;"
                                  "<br><br>"));
    // Deleted meanwhile: the closing lines alone.
    EXPECT_EQ(body(99), QStringList({"<br><br><br>", "<br><br><br>"}) + closingLines);
}

// Each test starts its own SMTP server, which writes into a fresh temporary inbox, and builds a
// dialog that points at it.
class MailDialog : public testsupport::WindowFixture {
protected:
    std::unique_ptr<output::Tfmailoffre> dialog;
    testsupport::TempDir inbox;
    // Members are destroyed in reverse order, so the server is destroyed before the inbox object
    // and the dialog last.
    std::unique_ptr<testsupport::ServerProcess> server;
    QWidget* root() override { return dialog.get(); }

    void SetUp() override {
        storeOffers(db());
        server = std::make_unique<testsupport::ServerProcess>(std::vector<std::string>{
            "/usr/bin/python3", netScript("smtp_server.py"), inbox.path().string()});
        // A port of 0 means the server did not start. ASSERT in SetUp ends the test before any
        // dialog is built.
        ASSERT_GT(server->port(), 0) << "aiosmtpd did not start";
        dialog = std::make_unique<output::Tfmailoffre>(services());
        dialog->setMailSettings(settings());
    }
    output::MailSettings settings() const {
        // The sender given here is expected back as both From and Reply-To.
        return {"127.0.0.1", server->port(), "moi@exemple.fr"};
    }
    // The dialog opened on `offer`, as its openers do.
    void open(qint64 offer) {
        // Hiding, setting the offer and then showing reproduces a fresh opening, which is when the
        // dialog empties the recipient field, as checked further down.
        dialog->hide();
        dialog->setOffer(offer);
        dialog->show();
    }
    QComboBox* recipientBox() { return find<QComboBox>("eemail"); }
    void send(const QString& recipient) {
        testsupport::retype(recipientBox()->lineEdit(), recipient);
        // Prompts are cleared after retyping and before the click, so shown() sees only the boxes
        // raised by this send.
        prompts.clear();
        click("SOK");
    }
    QStringList recipients() {
        // Remembered recipients are the bdvaleur rows with b_type 3, read back sorted by
        // b_libelle.
        return tableRows("select * from bdvaleur where b_type=3 order by b_libelle", {"b_libelle"});
    }
    std::vector<fs::path> received() const {
        std::vector<fs::path> out;
        // The server numbers its files 1.eml, 2.eml and so on. Counting stops at the first missing
        // number, so the result is the run of consecutive files starting at 1.
        for (int n = 1; fs::exists(inbox.path() / (std::to_string(n) + ".eml")); ++n)
            out.push_back(inbox.path() / (std::to_string(n) + ".eml"));
        return out;
    }
    static QJsonObject parsed(const fs::path& eml) {
        int status = -1;
        // Runs parse_mail.py on one message and reads its standard output as JSON. A nonzero exit
        // fails the test but still returns the parsed object, which is empty if the output is not
        // valid JSON.
        std::string out = testsupport::run("/usr/bin/python3 " +
                                               testsupport::shellQuote(netScript("parse_mail.py")) +
                                               " " + testsupport::shellQuote(eml.string()),
                                           &status);
        EXPECT_EQ(status, 0);
        return QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
    }
    static QStringList partLines(const QJsonObject& msg, int part) {
        QString text = msg["parts"].toArray()[part].toObject()["text"].toString();
        // CRLF is turned into LF and the outer whitespace trimmed, so a part compares line for
        // line with offerHtmlBody.
        text.replace("\r\n", "\n");
        return text.trimmed().split('\n');
    }
    // The one message box shown since the last send.
    ui::ScriptedPrompts::Call shown() {
        // EXPECT rather than ASSERT, so a wrong count still returns the first call, or a default
        // Call when there is none.
        EXPECT_EQ(prompts.calls().size(), 1);
        return prompts.calls().value(0);
    }
};

TEST_F(MailDialog, TheOfferArrivesAsSentAndTheRecipientIsRememberedOnce) {
    open(1);
    EXPECT_EQ(find<QLabel>("laboffre")->text(), QString::fromUtf8("CRÈME D'ÉTÉ"));
    EXPECT_EQ(find<QLabel>("labproduit")->text(), QString("Gel douche"));
    // A mixed-case address checks that case is kept both in the To header and in the remembered
    // list.
    send("Ami@Exemple.fr");
    auto box = shown();
    EXPECT_EQ(box.kind, Kind::Information);
    EXPECT_EQ(box.caption, QString::fromUtf8("Operation terminée"));
    EXPECT_EQ(box.text, QString::fromUtf8("L'opération est terminée"));
    EXPECT_TRUE(dialog->isVisible()) << "the dialog stays open";

    auto files = received();
    ASSERT_EQ(files.size(), 1u);
    const QJsonObject msg = parsed(files[0]);
    EXPECT_EQ(msg["subject"].toString(),
              QString::fromUtf8("Info Quozelt/Palvoritenda :CRÈME D'ÉTÉ/Gel douche"));
    EXPECT_EQ(msg["from"].toString(), QString("moi@exemple.fr"));
    EXPECT_EQ(msg["replyTo"].toString(), QString("moi@exemple.fr"));
    EXPECT_EQ(msg["to"].toString(), QString("Ami@Exemple.fr"));
    EXPECT_EQ(msg["type"].toString(), QString("multipart/alternative"));
    EXPECT_EQ(msg["defects"].toInt(), 0);
    ASSERT_EQ(msg["parts"].toArray().size(), 2);
    EXPECT_EQ(msg["parts"].toArray()[0].toObject()["type"].toString(), QString("text/plain"));
    EXPECT_EQ(msg["parts"].toArray()[1].toObject()["type"].toString(), QString("text/html"));
    const QStringList html = output::offerHtmlBody(db(), 1);
    EXPECT_EQ(partLines(msg, 1), html);
    // The plain-text part is plainTextNotice followed by the same HTML lines as the HTML part.
    EXPECT_EQ(partLines(msg, 0), QStringList{output::plainTextNotice()} + html);
    EXPECT_TRUE(partLines(msg, 1).contains(
        R"(<a href="http://www.quozelt.fr/odr/pvdprod.php?numv=1234">Voir l'offre sur )"
        R"(www.quozelt.fr</a><br><br>)"));

    // Sending again to the same address delivers a second message but adds no second row. An
    // address that differs only in case is stored as its own row.
    send("Ami@Exemple.fr");
    EXPECT_EQ(received().size(), 2u);
    send("ami@exemple.fr");
    // The expected order is the database's ordering of b_libelle in the select.
    EXPECT_EQ(recipients(), QStringList({"ami@exemple.fr", "Ami@Exemple.fr"}))
        << "kept as typed, each once, lower case first";
    open(1);
    EXPECT_EQ(recipientBox()->currentText(), QString()) << "emptied at each opening";
    EXPECT_EQ(recipientBox()->count(), 2);
}

TEST_F(MailDialog, ABelgianOfferLinksToTheBelgianSiteAndMarkupArrivesEscaped) {
    // Offers 2 and 4 are sent in turn, so files[0] is offer 2's message because the server numbers
    // messages in order of arrival.
    open(2);
    send("ami@exemple.fr");
    open(4);
    send("ami@exemple.fr");
    auto files = received();
    ASSERT_EQ(files.size(), 2u);
    const QStringList belgian = partLines(parsed(files[0]), 1);
    EXPECT_TRUE(belgian.contains(R"(<a href="http://www.quozelt.be/odr/pvdprod.php?numv=512">)"
                                 R"(Voir l'offre sur www.quozelt.fr</a><br><br>)"))
        << belgian.join('\n').toStdString();
    const QJsonObject script = parsed(files[1]);
    // The subject is a header decoded by the parser, so it keeps the raw characters that the HTML
    // part escapes.
    EXPECT_EQ(script["subject"].toString(),
              QString("Info Quozelt/Palvoritenda :<script>\"x\"</script>/A & B > C"))
        << "a subject is text, not markup";
    const QString html = partLines(script, 1).join('\n');
    EXPECT_FALSE(html.contains("<script>"));
    // The href from offer 4's conditions must not survive as a live attribute.
    EXPECT_FALSE(html.contains("pub.example\">"));
    EXPECT_TRUE(html.contains("MARQUE:<b>&lt;script&gt;&quot;x&quot;&lt;/script&gt;</b>"));
}

TEST_F(MailDialog, AFailureShowsWhyEndsThereAndTheRecipientIsStillRemembered) {
    open(1);
    // This recipient is refused at the RCPT stage with a 550 reply.
    send("refuse@exemple.fr");
    auto box = shown();
    EXPECT_EQ(box.kind, Kind::Error);
    EXPECT_TRUE(box.text.contains("550")) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains("No such mailbox")) << box.text.toStdString();

    // Once the server is stopped the connection itself fails. "onnect" matches both "Connect" and
    // "connect".
    server->stop();
    send("ami@exemple.fr");
    box = shown();
    EXPECT_EQ(box.kind, Kind::Error);
    EXPECT_TRUE(box.text.contains("onnect")) << box.text.toStdString();

    EXPECT_TRUE(received().empty());
    // Both addresses are remembered even though neither message arrived, unlike the refusals
    // further down, which happen before any connection.
    EXPECT_EQ(recipients(), QStringList({"ami@exemple.fr", "refuse@exemple.fr"}));
    EXPECT_TRUE(dialog->isEnabled());
}

TEST_F(MailDialog, AFailureLeadsWithWhatFailedThenTheServersWords) {
    // The port is read before the server is stopped because the final message quotes it.
    const QString port = QString::number(server->port());
    struct Case {
        const char* sender;
        const char* recipient;
        QString text;
    } cases[] = {
        {"moi@exemple.fr", "refuse@exemple.fr",
         QString::fromUtf8("Le serveur d'envoi a refusé le destinataire « refuse@exemple.fr ». "
                           "Le message n'a pas été envoyé.\n\nRéponse du serveur : 550 5.1.1 No "
                           "such mailbox here")},
        {"refuse@exemple.fr", "ami@exemple.fr",
         QString::fromUtf8("Le serveur d'envoi a refusé l'adresse de l'expéditeur « "
                           "refuse@exemple.fr » (onglet parametres). Le message n'a pas été "
                           "envoyé.\n\nRéponse du serveur : 550 5.1.8 Sender address rejected")},
        {"moi@exemple.fr", "nodata@exemple.fr",
         QString::fromUtf8("Le serveur d'envoi a refusé le message. Le message n'a pas été "
                           "envoyé.\n\nRéponse du serveur : 554 5.6.0 Message content "
                           "rejected")},
    };
    open(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recipient);
        dialog->setMailSettings({"127.0.0.1", server->port(), c.sender});
        send(c.recipient);
        auto box = shown();
        EXPECT_EQ(box.kind, Kind::Error);
        EXPECT_EQ(box.text, c.text);
    }
    EXPECT_TRUE(received().empty());

    server->stop();
    dialog->setMailSettings(settings());
    send("ami@exemple.fr");
    const QString text = shown().text;
    // When the server cannot be reached, the message names the host and port, then a blank line,
    // then the client's own error.
    EXPECT_TRUE(text.startsWith(
        QString::fromUtf8(
            "Le serveur d'envoi 127.0.0.1 (port %1) n'a pas pu être joint : vérifiez le serveur "
            "smtp "
            "et le port (onglet parametres) et la connexion à internet. Le message n'a pas été "
            "envoyé.\n\n")
            .arg(port)))
        << text.toStdString();
    EXPECT_TRUE(text.contains("onnect")) << "then the client's own words";
}

TEST_F(MailDialog, ARefusedLoginIsToldAsSuch) {
    testsupport::TempDir home, authInbox;
    // A second server started with --auth, writing into its own inbox, so the fixture's server is
    // left untouched.
    testsupport::ServerProcess auth(
        {"/usr/bin/python3", netScript("smtp_server.py"), authInbox.path().string(), "--auth"});
    ASSERT_GT(auth.port(), 0);
    // The login comes from a .netrc file in a temporary HOME, which is made owner read/write only
    // before use, and the test expects the send to pick it up from there.
    testsupport::writeFile(home / ".netrc", "machine 127.0.0.1 login refuse password x\n");
    fs::permissions(home / ".netrc", fs::perms::owner_read | fs::perms::owner_write);
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(home.path().string()));
    dialog->setMailSettings({"127.0.0.1", auth.port(), "moi@exemple.fr"});
    open(1);
    send("ami@exemple.fr");
    // HOME is restored straight after the send, before any assertion that could end the test.
    qputenv("HOME", oldHome);
    const QString text = shown().text;
    EXPECT_TRUE(text.startsWith(QString::fromUtf8(
        "Le serveur d'envoi a refusé l'identification (nom d'utilisateur ou mot de passe). Le "
        "message n'a pas été envoyé.\n\nRéponse du serveur : 535")))
        << text.toStdString();
}

// Refused before connecting: never sent as raw UTF-8, never remembered.
TEST_F(MailDialog, ARecipientWithAnAccentIsRefusedWithAFrenchMessage) {
    open(1);
    send(QString::fromUtf8("zoë@exemple.fr"));
    auto box = shown();
    EXPECT_EQ(box.kind, Kind::Error);
    EXPECT_EQ(box.caption, QString("Operation Impossible"));
    // The message quotes both the whole address and the offending character.
    EXPECT_EQ(box.text, QString::fromUtf8("L'adresse du destinataire « zoë@exemple.fr » contient "
                                          "un caractère accentué ou non latin (« ë ») : ces "
                                          "adresses ne sont pas prises en charge, le message "
                                          "n'est pas envoyé."));
    EXPECT_TRUE(received().empty());
    EXPECT_TRUE(recipients().isEmpty());
}

TEST_F(MailDialog, ALineBreakInTheRecipientOrTheSubjectIsRefusedAndNothingIsSent) {
    prompts.clear();
    // Calling sendOfferMail directly shows that a CR LF in the recipient is refused before the
    // dialog's own checks, with the Refused outcome.
    EXPECT_EQ(output::sendOfferMail(services(), settings(), 1, "ami@exemple.fr\r\nBcc: tous@x.fr"),
              output::SendOutcome::Refused);
    auto box = shown();
    EXPECT_EQ(box.caption, QString("Operation Impossible"));
    EXPECT_TRUE(box.text.contains("destinataire")) << box.text.toStdString();

    // Offer 5's CR LF ends up in the subject line, so the refusal names the subject.
    open(5); // a brand holding CR LF
    send("ami@exemple.fr");
    box = shown();
    EXPECT_EQ(box.kind, Kind::Error);
    EXPECT_EQ(box.caption, QString("Operation Impossible"));
    EXPECT_TRUE(box.text.contains("sujet")) << box.text.toStdString();
    EXPECT_TRUE(received().empty());
    EXPECT_TRUE(recipients().isEmpty()) << "a refused message remembers nobody";
}

TEST_F(MailDialog, ChecksTellTheLastMissingSettingAndSendNothing) {
    // Each case leaves out one more setting. An empty recipient alone gives the recipient message,
    // an empty server outranks an empty recipient, and port 0 outranks both, so the check made
    // last wins.
    struct Case {
        QString recipient, server;
        int port;
        QString message;
    } cases[] = {
        {"", "127.0.0.1", server->port(), "l'adresse email du destinataire n'est pas correcte"},
        {"ami@exemple.fr", "", server->port(),
         QString::fromUtf8("Le serveur smtp n'est pas renseigné : onglet parametres")},
        {"", "", server->port(),
         QString::fromUtf8("Le serveur smtp n'est pas renseigné : onglet parametres")},
        {"", "", 0,
         QString::fromUtf8("Le port de communication n'est pas renseigné: onglet parametres ")},
    };
    open(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        // The settings are replaced on each pass so that one opening of the dialog serves every
        // case.
        dialog->setMailSettings({c.server, c.port, "moi@exemple.fr"});
        send(c.recipient);
        auto box = shown();
        EXPECT_EQ(box.kind, Kind::Error);
        EXPECT_EQ(box.caption, QString("Operation Impossible"));
        EXPECT_EQ(box.text, c.message);
    }
    EXPECT_TRUE(received().empty());
    EXPECT_TRUE(recipients().isEmpty());
}

TEST_F(MailDialog, SForgetsTheAddressShown) {
    // The three addresses are stored out of order to show that the combo box sorts them.
    for (const char* a : {"b@exemple.fr", "a@exemple.fr", "c@exemple.fr"})
        ASSERT_TRUE(store::rememberValue(db(), store::ValueList::Recipients, a));
    open(1);
    EXPECT_EQ(recipientBox()->count(), 3);
    EXPECT_EQ(recipientBox()->itemText(0), QString("a@exemple.fr")) << "alphabetical";
    testsupport::retype(recipientBox()->lineEdit(), "b@exemple.fr");
    // Removing the address shown deletes its row, empties the edit line and shrinks the list from
    // 3 entries to 2.
    click("bsupemail");
    EXPECT_EQ(recipientBox()->currentText(), QString());
    EXPECT_EQ(recipients(), QStringList({"a@exemple.fr", "c@exemple.fr"}));
    EXPECT_EQ(recipientBox()->count(), 2);

    testsupport::retype(recipientBox()->lineEdit(), "inconnu@exemple.fr");
    // An unknown address only empties the edit line: no row is touched and no message box appears.
    click("bsupemail");
    EXPECT_EQ(recipientBox()->currentText(), QString());
    EXPECT_EQ(recipients(), QStringList({"a@exemple.fr", "c@exemple.fr"}));
    EXPECT_TRUE(prompts.calls().isEmpty());
}

// The offers page asks; the commands the main window creates answer.
class OfferCommandsTest : public testsupport::WindowFixture {
protected:
    std::unique_ptr<offers::OffersPage> page;
    QWidget* root() override { return page.get(); }
    void SetUp() override {
        storeOffers(db());
        page = std::make_unique<offers::OffersPage>(services());
        // Created with new and not kept by the fixture. The test relies on it answering the page's
        // menu actions and buttons.
        new output::OfferCommands(services(), page.get(), nullptr);
        page->show();
        page->startUp();
        // Selecting the first row gives the menu action an offer to open on.
        page->list().setCurrentRow(0);
    }
};

TEST_F(OfferCommandsTest, TheListsMenuAndTheOfferWindowOpenTheDialogOnTheirOffer) {
    const QString first = store::fieldText(page->list().rows(), "o_marque");
    QString shown;
    // The handler is registered before the trigger because the modal dialog blocks. It reads the
    // brand label and closes the dialog with sretour.
    testsupport::onModal("Tfmailoffre", [&](QDialog* d) {
        shown = child<QLabel>(d, "laboffre")->text();
        QTest::mouseClick(child<QPushButton>(d, "sretour"), Qt::LeftButton);
    });
    find<QAction>("macenvoiemail")->trigger();
    EXPECT_EQ(shown, first);

    shown.clear();
    page->list().setCurrentRow(1);
    const QString second = store::fieldText(page->list().rows(), "o_marque");
    // The offer window's mail button opens the mail dialog nested inside it. That dialog is closed
    // first, then the offer window is closed with SOK.
    testsupport::onModal("Tfoffre", [&](QDialog* w) {
        auto* mail = child<QPushButton>(w, "benvoiemail");
        EXPECT_TRUE(mail->isEnabled());
        testsupport::onModal("Tfmailoffre", [&](QDialog* d) {
            shown = child<QLabel>(d, "laboffre")->text();
            QTest::mouseClick(child<QPushButton>(d, "sretour"), Qt::LeftButton);
        });
        QTest::mouseClick(mail, Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(w, "SOK"), Qt::LeftButton);
    });
    find<QAction>("acvisumodifoffre")->trigger();
    EXPECT_EQ(shown, second);
    // Differing brands prove that the dialog followed the current row and did not simply open on
    // the first offer.
    EXPECT_NE(first, second);

    EXPECT_TRUE(find<QPushButton>("sexportoffres")->isEnabled());
    prompts.clear();
    // The scripted prompts answer the save dialog as cancelled, so exactly one SaveFile prompt is
    // recorded.
    click("sexportoffres"); // the save dialog, cancelled
    ASSERT_EQ(prompts.calls().size(), 1);
    EXPECT_EQ(prompts.calls()[0].kind, Kind::SaveFile);
}

} // namespace
