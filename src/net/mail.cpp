/*
 * Sends one message over SMTP with libcurl and explains a failure by what the server refused.
 * mailRefusal vets the addresses and the subject before anything is sent. sendMail then builds the
 * envelope, the headers with an encoded subject and a two-part MIME body, and runs a shared
 * Session. A debug callback, watchExchange, follows the commands sent and the replies received.
 * failureOf turns what it saw, together with the curl code, into a MailFailure. The recipient
 * list, the header list and the MIME tree are held in unique_ptrs, so they are freed on every
 * return.
 */
#include "net/mail.h"

#include "net/curl_session.h"

#include <QDateTime>
#include <QUuid>
#include <memory>
#include <string_view>

namespace net {

namespace {

bool holdsLineBreak(const QString& s) {
    return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n'));
}

// Lines joined with CR LF; a line break inside a line becomes CR LF too.
QByteArray crlfText(const QStringList& lines) {
    // Every CRLF and every lone CR is first brought to LF, and every LF then becomes CRLF, so
    // "\r\n" does not turn into "\r\r\n". The lines {"a", "b\rc"} give "a\r\nb\r\nc".
    QString text = lines.join(QLatin1Char('\n'));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text.toUtf8();
}

struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

struct MimeDeleter {
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};

// On success curl_slist_append returns the head of the grown list. release and then reset hand
// ownership over without freeing the old head, which is still part of the list. If the append
// fails, the list is left unchanged.
void append(Slist& list, const QByteArray& line) {
    curl_slist* l = curl_slist_append(list.get(), line.constData());
    if (l) {
        list.release();
        list.reset(l);
    }
}

// What the exchange with the server got to, from the lines it carried.
struct Exchange {
    bool heard = false; // the server said anything at all
    // The stage stays Greeting until a command is seen, so a refusal before AUTH or MAIL FROM
    // counts as turning the connection away.
    MailFailure stage = MailFailure::Greeting;
    std::string reply; // the server's last refusal (4xx or 5xx)
};

bool startsWith(const char* data, size_t size, std::string_view word) {
    return size >= word.size() && std::string_view(data, word.size()) == word;
}

// The command sent last tells what a refusal is about; the server's last
// refusal says why (the goodbye after it does not count).
int watchExchange(CURL*, curl_infotype type, char* data, size_t size, void* userdata) {
    auto* x = static_cast<Exchange*>(userdata);
    // HEADER_OUT carries the commands the client sends, and the latest recognised one sets the
    // stage.
    if (type == CURLINFO_HEADER_OUT) {
        if (startsWith(data, size, "AUTH"))
            x->stage = MailFailure::Login;
        else if (startsWith(data, size, "MAIL FROM"))
            x->stage = MailFailure::Sender;
        else if (startsWith(data, size, "RCPT TO"))
            x->stage = MailFailure::Recipient;
        else if (startsWith(data, size, "DATA"))
            x->stage = MailFailure::Message;
        return 0;
    }
    if (type != CURLINFO_HEADER_IN || size == 0) return 0;
    x->heard = true;
    // Only replies starting with 4 or 5 are kept, and each one overwrites the one before.
    if (data[0] != '4' && data[0] != '5') return 0;
    x->reply.assign(data, size);
    while (!x->reply.empty() && (x->reply.back() == '\n' || x->reply.back() == '\r'))
        x->reply.pop_back();
    return 0;
}

MailFailure failureOf(CURLcode code, const Exchange& x) {
    // The tests run in this order: silence first, then the login code, then whether any refusal
    // was heard. Only after that does the stage of the last command name the failure, so a 5xx
    // after RCPT TO gives Recipient.
    if (!x.heard) return MailFailure::Unreachable;
    if (code == CURLE_LOGIN_DENIED) return MailFailure::Login;
    if (x.reply.empty()) return MailFailure::Other;
    return x.stage;
}

// The first character beyond ASCII, or null.
QChar firstNonAscii(const QString& s) {
    // 0x7e is '~'. Anything above it, DEL included, counts. A null QChar means none was found, and
    // callers test for it with isNull.
    for (QChar c : s)
        if (c.unicode() > 0x7e) return c;
    return {};
}

void addPart(curl_mime* mime, const QByteArray& body, const char* type) {
    curl_mimepart* part = curl_mime_addpart(mime);
    curl_mime_data(part, body.constData(), size_t(body.size()));
    curl_mime_type(part, type);
    // Quoted-printable keeps the UTF-8 body within 7-bit lines.
    curl_mime_encoder(part, "quoted-printable");
}

} // namespace

QString mailRefusal(const MailMessage& m) {
    // The checks run in order (To, subject, From, then the non-ASCII tests), and only the first
    // problem found is reported.
    if (holdsLineBreak(m.to))
        return QStringLiteral("L'adresse du destinataire contient un saut de ligne : le "
                              "message n'est pas envoyé.");
    if (holdsLineBreak(m.subject))
        return QStringLiteral("Le sujet du message contient un saut de ligne : le message "
                              "n'est pas envoyé.");
    if (holdsLineBreak(m.from))
        return QStringLiteral("L'adresse de l'expéditeur contient un saut de ligne : le "
                              "message n'est pas envoyé.");
    // Such an address travels only where every server on the way takes
    // SMTPUTF8; elsewhere it goes out as raw bytes, garbled or bounced.
    const QString notSupported = QStringLiteral(
        " contient un caractère accentué ou non latin (« %1 ») : ces adresses ne sont pas prises "
        "en charge, le message n'est pas envoyé.");
    if (QChar c = firstNonAscii(m.to); !c.isNull())
        return QStringLiteral("L'adresse du destinataire « %1 »").arg(m.to) + notSupported.arg(c);
    if (QChar c = firstNonAscii(m.from); !c.isNull())
        return QStringLiteral("L'adresse de l'expéditeur « %1 » (onglet parametres)").arg(m.from) +
               notSupported.arg(c);
    return {};
}

QByteArray encodedSubject(const QString& subject) {
    const QByteArray utf8 = subject.toUtf8();
    bool plain = true;
    for (char c : utf8)
        if (uchar(c) < 0x20 || uchar(c) > 0x7e) plain = false;
    if (plain && !utf8.contains("=?")) return utf8;
    // Encoded words of at most 75 characters: 45 bytes of text each, cut only
    // between whole characters.
    QByteArray out;
    QByteArray chunk;
    auto flush = [&] {
        if (chunk.isEmpty()) return;
        // Each word after the first goes on a folded line: CRLF followed by a space continues the
        // same header.
        if (!out.isEmpty()) out += "\r\n ";
        out += "=?UTF-8?B?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    // The length of each UTF-8 sequence comes from its lead byte, and i always steps over whole
    // sequences. 45 bytes become 60 Base64 characters; with "=?UTF-8?B?" and "?=" that makes 72,
    // which is within 75.
    for (int i = 0; i < utf8.size();) {
        int len = 1;
        const uchar lead = uchar(utf8[i]);
        if (lead >= 0xf0)
            len = 4;
        else if (lead >= 0xe0)
            len = 3;
        else if (lead >= 0xc0)
            len = 2;
        if (chunk.size() + len > 45) flush();
        chunk += utf8.mid(i, len);
        i += len;
    }
    flush();
    return out;
}

Result sendMail(const MailServer& server, const MailMessage& message, const StopFlag* stop) {
    Result r;
    r.error = mailRefusal(message);
    // A refused message keeps the default Failed status, carries the French reason, and makes no
    // connection.
    if (!r.error.isEmpty()) return r;

    detail::Session session(stop);
    CURL* h = session.handle();
    if (!h) {
        r.error = QStringLiteral("Cannot start the mail client");
        return r;
    }
    const QByteArray url =
        QStringLiteral("smtp://%1:%2").arg(server.host).arg(server.port).toUtf8();
    const QByteArray from = message.from.toUtf8();
    const QByteArray to = message.to.toUtf8();
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp");
    // With CURLUSESSL_TRY, STARTTLS is used when the server offers it; otherwise the session stays
    // plain.
    curl_easy_setopt(h, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    curl_easy_setopt(h, CURLOPT_NETRC, long(CURL_NETRC_OPTIONAL));
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, ("<" + from + ">").constData());
    Slist rcpt;
    append(rcpt, "<" + to + ">");
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, rcpt.get());

    // The right side of the Message-ID is the text after the last '@' of the sender, or localhost
    // when there is none.
    const QByteArray host = from.contains('@') ? from.mid(from.lastIndexOf('@') + 1) : "localhost";
    Slist headers;
    append(headers, "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1());
    append(headers, "From: " + from);
    append(headers, "Reply-To: " + from);
    append(headers, "To: " + to);
    append(headers, "Subject: " + encodedSubject(message.subject));
    append(headers, "Message-ID: <" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + "@" +
                        host + ">");
    // Without it libcurl makes the top level multipart/mixed.
    append(headers, "Content-Type: multipart/alternative");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

    // The MIME tree is tied to the handle and must outlive perform. The unique_ptr frees it when
    // sendMail returns.
    std::unique_ptr<curl_mime, MimeDeleter> mime(curl_mime_init(h));
    addPart(mime.get(), crlfText(message.plainLines), "text/plain; charset=UTF-8");
    addPart(mime.get(), crlfText(message.htmlLines), "text/html; charset=UTF-8");
    curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.get());

    Exchange exchange;
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &watchExchange);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &exchange);
    // VERBOSE is what makes libcurl call the debug callback, so watchExchange sees nothing without
    // it.
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);

    const CURLcode code = session.perform();
    if (code == CURLE_OK) {
        r.status = Status::Ok;
        return r;
    }
    // On Stopped, mailFailure stays None and no server reply is attached.
    r.status = session.stopped() ? Status::Stopped : Status::Failed;
    std::string text = session.message(code);
    // The server's words when it refused something; not when we stopped or
    // never reached it.
    if (r.status != Status::Stopped) {
        r.mailFailure = failureOf(code, exchange);
        if (!exchange.reply.empty()) {
            text += " (" + exchange.reply + ")";
            r.serverReply = QString::fromStdString(exchange.reply);
        }
    }
    r.error = QString::fromStdString(text);
    return r;
}

} // namespace net
