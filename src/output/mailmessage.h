#pragma once
// The e-mail of one offer: its HTML lines, and the message handed to the
// internet client.

#include "net/mail.h"

#include <QString>
#include <QStringList>

namespace store {
class Database;
}

namespace output {

// What the settings record gives the e-mail.
struct MailSettings {
    QString server;
    int port = 0;
    QString senderAddress;
};

// `text` with <, >, & and " written as entities.
QString htmlEscaped(const QString& text);

// The HTML lines of offer `offer`. Offer texts are escaped, so a brand or a
// condition shows as typed and never becomes markup. An offer not found (or
// not read) gives the closing lines alone.
QStringList offerHtmlBody(store::Database& db, qint64 offer);

inline constexpr const char* SubjectPrefix = "Info Quozelt/Palvoritenda :";
// The first line of the plain-text part, before the HTML lines.
QString plainTextNotice();

// The message of offer `offer` to `recipient`, from the sender of the settings.
net::MailMessage offerMailMessage(store::Database& db, qint64 offer, const QString& recipient,
                                  const MailSettings& settings);

} // namespace output
