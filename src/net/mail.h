#pragma once
// SMTP submission of a two-part (plain text and HTML) message.

#include "net/result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace net {

struct MailServer {
    QString host;
    int port = 25;
};

struct MailMessage {
    QString from; // also the Reply-To address
    QString to;
    QString subject;
    QStringList plainLines; // joined with CR LF
    QStringList htmlLines;
};

// Why a message cannot be sent as it stands, in French; empty when it can.
// A line break in an address or the subject would add a header; a character
// outside ASCII in an address is refused too (it is never sent with SMTPUTF8).
QString mailRefusal(const MailMessage& message);

// The subject as one or more RFC 2047 encoded words when it is not plain
// printable ASCII.
QByteArray encodedSubject(const QString& subject);

// Submits `message` to `server`: STARTTLS when the server offers it, the
// login of ~/.netrc for that host when there is one, otherwise no
// authentication. multipart/alternative with the plain and HTML parts in
// UTF-8 quoted-printable. The error is the client's message, followed by the
// server's refusal when it gave one; `mailFailure` tells what failed (Failed
// only; Stopped when the stop request ended it).
// Blocking; run it off the window thread (see background.h).
[[nodiscard]] Result sendMail(const MailServer& server, const MailMessage& message,
                              const StopFlag* stop = nullptr);

} // namespace net
