// SMTP submission against a real server on 127.0.0.1 (aiosmtpd), the message
// read back by Python's email package.

#include "net/mail.h"
#include "netfixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using testsupport::readFile;

namespace {

// Each test gets its own inbox folder and its own SMTP server process writing into it. Members are
// initialised in declaration order, so inbox_ comes before server_ and its path exists when the
// server starts.
class MailTest : public ::testing::Test {
protected:
    // A port of zero or less means the server process did not come up. The test stops there.
    void SetUp() override { ASSERT_GT(server_.port(), 0) << "aiosmtpd did not start"; }
    net::MailServer server() const { return {QStringLiteral("127.0.0.1"), server_.port()}; }
    // Only ".eml" files count as messages. The server also writes a ".env" file beside each
    // message, and a "logins" file.
    std::vector<fs::path> received() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(inbox_.path()))
            if (e.path().extension() == ".eml") out.push_back(e.path());
        return out;
    }
    // Runs parse_mail.py on the file and reads its standard output as a JSON object. A non-zero
    // exit fails the test. Output that is not valid JSON gives an empty object, so the field
    // checks fail instead of crashing.
    static QJsonObject parsed(const fs::path& eml) {
        int status = -1;
        std::string out = testsupport::run(
            "/usr/bin/python3 " + testsupport::shellQuote(nettest::script("parse_mail.py")) + " " +
                testsupport::shellQuote(eml.string()),
            &status);
        EXPECT_EQ(status, 0);
        return QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
    }
    // The subject and lines carry non-ASCII text and a run of 120 '=' signs. '=' is
    // quoted-printable's escape character, and the run is longer than that encoding's 76-character
    // line. There is also a line beginning with '.', which SMTP must dot-stuff on the way out.
    static net::MailMessage offerMessage() {
        net::MailMessage m;
        m.from = QStringLiteral("moi@exemple.fr");
        m.to = QStringLiteral("ami@exemple.fr");
        m.subject = QString::fromUtf8(
            "Info Quozelt/Palvoritenda :CRÈME D'ÉTÉ/GEL DOUCHE À L'HUILE D'ARGAN ÉDITION LIMITÉE");
        const QStringList html = {
            QStringLiteral("<b><font color=\"#FF0000\">PREUVE OBLIGATOIRE </font></b><br>"),
            QString::fromUtf8("MARQUE:<b>CRÈME D'ÉTÉ</b><br>"),
            QString::fromUtf8("CONDITION:<br><br>") + QString(120, QLatin1Char('=')) +
                QStringLiteral("<br>"),
            QStringLiteral("<a href=\"http://quozelt.example/odr/pvdprod.php?numv=1234\">Voir "
                           "l'offre sur quozelt.example</a><br><br>"),
            QStringLiteral(".leading dot"),
        };
        // The plain part is one notice line followed by the same lines as the HTML part.
        m.plainLines = QStringList{QString::fromUtf8(
                           "Ce message est un message HTML... Configurez votre client de "
                           "courrier électroniquepour le visionner de manière appropriée")} +
                       html;
        m.htmlLines = html;
        return m;
    }

    testsupport::TempDir inbox_;
    testsupport::ServerProcess server_{
        {"/usr/bin/python3", nettest::script("smtp_server.py"), inbox_.path().string()}};
};

TEST_F(MailTest, AReaderSeesTheSubjectAndBothPartsAsSent) {
    const net::MailMessage m = offerMessage();
    net::Result r = net::sendMail(server(), m);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    auto files = received();
    ASSERT_EQ(files.size(), 1u);
    // The envelope file holds the sender, then the recipient, one per line.
    EXPECT_EQ(readFile(fs::path(files[0]).replace_extension(".env")),
              "moi@exemple.fr\nami@exemple.fr\n");

    QJsonObject msg = parsed(files[0]);
    EXPECT_EQ(msg["subject"].toString(), m.subject);
    EXPECT_EQ(msg["from"].toString(), "moi@exemple.fr");
    // The reply address is expected to equal the sender.
    EXPECT_EQ(msg["replyTo"].toString(), "moi@exemple.fr");
    EXPECT_EQ(msg["to"].toString(), "ami@exemple.fr");
    EXPECT_EQ(msg["type"].toString(), "multipart/alternative");
    EXPECT_EQ(msg["mimeVersion"].toString(), "1.0");
    EXPECT_FALSE(msg["date"].toString().isEmpty());
    // Sent as 7-bit text: non-ASCII only through the encodings.
    EXPECT_FALSE(msg["raw"].toString().contains(QChar(0xFFFD)));
    EXPECT_EQ(msg["defects"].toInt(), 0);
    EXPECT_EQ(msg["bareLineFeeds"].toInt(), 0) << "every line ends with CR LF";
    QJsonArray parts = msg["parts"].toArray();
    ASSERT_EQ(parts.size(), 2);
    const char* types[] = {"text/plain", "text/html"};
    const QStringList* lines[] = {&m.plainLines, &m.htmlLines};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(types[i]);
        QJsonObject p = parts[i].toObject();
        EXPECT_EQ(p["type"].toString(), types[i]);
        EXPECT_EQ(p["charset"].toString().toLower(), "utf-8");
        EXPECT_EQ(p["encoding"].toString().toLower(), "quoted-printable");
        QString text = p["text"].toString();
        // Line endings are normalised to LF and the text is trimmed before comparing, so
        // quoted-printable soft breaks and a trailing newline do not matter.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        EXPECT_EQ(text.trimmed(), lines[i]->join(QLatin1Char('\n')));
    }
}

TEST_F(MailTest, ARefusedRecipientGivesTheServersWords) {
    net::MailMessage m = offerMessage();
    m.to = QStringLiteral("refuse@exemple.fr");
    net::Result r = net::sendMail(server(), m);
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.error.indexOf(QStringLiteral("550")), -1) << r.error.toStdString();
    // Both the reply code and the server's own text must reach the error.
    EXPECT_NE(r.error.indexOf(QStringLiteral("No such mailbox")), -1) << r.error.toStdString();
    // A refused recipient leaves nothing delivered.
    EXPECT_TRUE(received().empty());
}

TEST_F(MailTest, AServerThatIsDownGivesTheClientsWords) {
    net::Result r =
        net::sendMail({QStringLiteral("127.0.0.1"), testsupport::closedPort()}, offerMessage());
    EXPECT_FALSE(r.ok());
    // "onnect" matches both "Connect" and "connect".
    EXPECT_NE(r.error.indexOf(QStringLiteral("onnect")), -1) << r.error.toStdString();
}

// What failed is told apart from the exchange, whatever words the client uses.
TEST_F(MailTest, AFailureTellsWhatTheServerRefused) {
    struct Case {
        const char* name;
        QString from, to;
        int port; // 0: the test's server
        net::MailFailure failure;
        const char* reply;
    } cases[] = {
        {"recipient", "moi@exemple.fr", "refuse@exemple.fr", 0, net::MailFailure::Recipient,
         "550 5.1.1 No such mailbox here"},
        {"sender", "refuse@exemple.fr", "ami@exemple.fr", 0, net::MailFailure::Sender,
         "550 5.1.8 Sender address rejected"},
        {"message", "moi@exemple.fr", "nodata@exemple.fr", 0, net::MailFailure::Message,
         "554 5.6.0 Message content rejected"},
        {"nobody listening", "moi@exemple.fr", "ami@exemple.fr", testsupport::closedPort(),
         net::MailFailure::Unreachable, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        net::MailMessage m = offerMessage();
        m.from = c.from;
        m.to = c.to;
        net::Result r =
            net::sendMail({QStringLiteral("127.0.0.1"), c.port ? c.port : server_.port()}, m);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.mailFailure, c.failure) << r.error.toStdString();
        // The reply is empty when no server answered.
        EXPECT_EQ(r.serverReply, QString::fromUtf8(c.reply));
    }
    // Even the case refused at the message stage delivered nothing.
    EXPECT_TRUE(received().empty());
}

// Sent as they stand, such addresses would reach the server as raw UTF-8
// without SMTPUTF8; the subject's accents are encoded and stay welcome.
TEST_F(MailTest, AnAddressOutsideAsciiIsRefusedBeforeConnecting) {
    struct Case {
        const char* name;
        const char* from;
        const char* to;
        const char* told; // in the refusal
    } cases[] = {
        {"accented local part", "moi@exemple.fr", "zoë@exemple.fr", "« zoë@exemple.fr »"},
        {"accented domain", "moi@exemple.fr", "ami@exemplé.fr", "(« é »)"},
        {"not Latin", "moi@exemple.fr", "дружба@exemple.fr", "destinataire"},
        {"sender", "zoë@exemple.fr", "ami@exemple.fr", "expéditeur"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        net::MailMessage m = offerMessage();
        m.from = QString::fromUtf8(c.from);
        m.to = QString::fromUtf8(c.to);
        const QString refusal = net::mailRefusal(m);
        EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.told))) << refusal.toStdString();
        // Nothing listens there: a refusal that came after connecting would say so.
        net::Result r = net::sendMail({QStringLiteral("127.0.0.1"), testsupport::closedPort()}, m);
        EXPECT_FALSE(r.ok());
        // The send reports exactly the refusal mailRefusal gives.
        EXPECT_EQ(r.error, refusal);
        // Failure stays None because the message never reached a server.
        EXPECT_EQ(r.mailFailure, net::MailFailure::None);
        // The refusal also holds when a live server is listening.
        EXPECT_FALSE(net::sendMail(server(), m).ok());
    }
    EXPECT_TRUE(received().empty());
}

// Each case puts a CR or LF into a header field. Sent as is, that break would start a new header
// line such as "Bcc:" or "To:".
TEST_F(MailTest, ALineBreakInAnAddressOrTheSubjectIsRefusedBeforeSending) {
    struct Case {
        const char* name;
        void (*change)(net::MailMessage&);
    } cases[] = {
        {"recipient CR LF",
         [](net::MailMessage& m) { m.to = QStringLiteral("ami@exemple.fr\r\nBcc: tous@x.fr"); }},
        {"recipient LF",
         [](net::MailMessage& m) { m.to = QStringLiteral("ami@exemple.fr\nBcc: tous@x.fr"); }},
        {"subject CR",
         [](net::MailMessage& m) { m.subject = QStringLiteral("Info\rBcc: tous@x.fr"); }},
        {"subject LF",
         [](net::MailMessage& m) { m.subject = QStringLiteral("Info\nBcc: tous@x.fr"); }},
        {"sender", [](net::MailMessage& m) { m.from = QStringLiteral("moi@x.fr\r\nTo: b@x.fr"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        net::MailMessage m = offerMessage();
        c.change(m);
        EXPECT_FALSE(net::mailRefusal(m).isEmpty());
        net::Result r = net::sendMail(server(), m);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.error, net::mailRefusal(m));
    }
    EXPECT_TRUE(received().empty());
    // The unchanged message has no refusal, so each refusal above comes from its line break alone.
    EXPECT_TRUE(net::mailRefusal(offerMessage()).isEmpty());
}

// A login comes only from ~/.netrc, never from our own files.
TEST(MailLogin, TheNetrcLoginForTheHostIsUsedWhenPresent) {
    testsupport::TempDir inbox, home;
    testsupport::ServerProcess server(
        {"/usr/bin/python3", nettest::script("smtp_server.py"), inbox.path().string(), "--auth"});
    ASSERT_GT(server.port(), 0);
    // HOME is pointed at an empty folder, so the first send finds no .netrc.
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(home.path().string()));
    net::MailMessage m;
    m.from = QStringLiteral("moi@exemple.fr");
    m.to = QStringLiteral("ami@exemple.fr");
    m.subject = QStringLiteral("Info");
    m.plainLines = m.htmlLines = QStringList{QStringLiteral("texte")};

    net::Result r = net::sendMail({QStringLiteral("127.0.0.1"), server.port()}, m);
    EXPECT_TRUE(r.ok()) << r.error.toStdString();
    // The server writes a "logins" file only when a client logs in.
    EXPECT_FALSE(fs::exists(inbox / "logins")) << "no login without a netrc";

    testsupport::writeFile(home / ".netrc", "machine 127.0.0.1 login moi password s3cret\n");
    fs::permissions(home / ".netrc", fs::perms::owner_read | fs::perms::owner_write);
    r = net::sendMail({QStringLiteral("127.0.0.1"), server.port()}, m);
    qputenv("HOME", oldHome);
    EXPECT_TRUE(r.ok()) << r.error.toStdString();
    const std::string logins = readFile(inbox / "logins");
    EXPECT_NE(logins.find(" moi s3cret"), std::string::npos) << logins;

    testsupport::writeFile(home / ".netrc", "machine 127.0.0.1 login refuse password s3cret\n");
    qputenv("HOME", QByteArray::fromStdString(home.path().string()));
    r = net::sendMail({QStringLiteral("127.0.0.1"), server.port()}, m);
    qputenv("HOME", oldHome);
    EXPECT_FALSE(r.ok());
    // The server rejects the "refuse" login. That must be reported as a Login failure carrying the
    // server's 535 reply.
    EXPECT_EQ(r.mailFailure, net::MailFailure::Login) << r.error.toStdString();
    EXPECT_TRUE(r.serverReply.startsWith("535")) << r.serverReply.toStdString();
}

TEST(MailSubject, PlainAsciiStaysEncodedWordsStayShort) {
    EXPECT_EQ(net::encodedSubject(QStringLiteral("Info Quozelt/Palvoritenda :A/B")),
              "Info Quozelt/Palvoritenda :A/B");
    EXPECT_EQ(net::encodedSubject(QString::fromUtf8("é")), "=?UTF-8?B?w6k=?=");
    // Text that already looks like an encoded word is itself encoded, so a reader does not decode
    // it.
    EXPECT_EQ(net::encodedSubject(QStringLiteral("=?x?=")), "=?UTF-8?B?PT94Pz0=?=");
    // Each word allows at most 75 characters. After the 10-character "=?UTF-8?B?" prefix and the
    // 2-character "?=" suffix, that leaves 60 base64 characters, or 45 bytes, or 15 three-byte
    // euro signs. Forty euro signs (120 bytes) therefore need at least three words.
    const QByteArray long_ = net::encodedSubject(QString::fromUtf8("€").repeated(40));
    const QList<QByteArray> words = long_.split('\n');
    EXPECT_GT(words.size(), 1);
    for (const QByteArray& w : words) {
        const QByteArray word = w.trimmed();
        EXPECT_LE(word.size(), 75);
        EXPECT_TRUE(word.startsWith("=?UTF-8?B?") && word.endsWith("?="));
        // Each word decodes on its own: no character is cut in two.
        EXPECT_TRUE(QString::fromUtf8(QByteArray::fromBase64(word.mid(10, word.size() - 12)))
                        .contains(QString::fromUtf8("€")));
    }
}

// Subjects mixing two-byte "é" and three-byte "€" at every offset: cut into
// words, each word decodes on its own to whole characters, and the words
// together give the subject back.
TEST(MailSubject, MixedAccentsAndEuroSignsDecodeWithoutAReplacementCharacter) {
    const QString e = QString::fromUtf8("é"), euro = QString::fromUtf8("€");
    QStringList subjects;
    // Leading runs of 0 to 3 ASCII bytes shift where the two-byte and three-byte characters fall
    // against each word's byte limit.
    for (int lead = 0; lead < 4; ++lead) {
        subjects << QString("x").repeated(lead) + (e + euro).repeated(20);
        subjects << QString("x").repeated(lead) + (euro + e + e).repeated(15);
        subjects << QString("x").repeated(lead) + (e + euro + euro + "a").repeated(10);
    }
    subjects << QString::fromUtf8("Offre à 5 € : crème brûlée, 2 € le pot, été 2024 ") +
                    QString::fromUtf8("Remboursé 10 € ! ").repeated(4);
    for (const QString& subject : subjects) {
        SCOPED_TRACE(subject.toStdString());
        const QList<QByteArray> words = net::encodedSubject(subject).split('\n');
        EXPECT_GT(words.size(), 1);
        QString whole;
        for (const QByteArray& w : words) {
            const QByteArray word = w.trimmed();
            ASSERT_TRUE(word.startsWith("=?UTF-8?B?") && word.endsWith("?=")) << word.data();
            EXPECT_LE(word.size(), 75);
            const QByteArray bytes = QByteArray::fromBase64(word.mid(10, word.size() - 12));
            const QString text = QString::fromUtf8(bytes);
            EXPECT_FALSE(text.contains(QChar(0xFFFD))) << word.data();
            // A cut character would become U+FFFD on decoding, and re-encoding would no longer
            // give back the same bytes.
            EXPECT_EQ(text.toUtf8(), bytes) << "a character cut in two";
            whole += text;
        }
        // Joined together, the words must give back the whole subject: nothing lost or repeated at
        // the cuts.
        EXPECT_EQ(whole, subject);
    }
}

} // namespace
