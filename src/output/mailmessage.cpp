/*
 * Builds the e-mail for one offer. offerHtmlBody reads one offer row, escapes its texts into HTML
 * lines, adds links to the offer's scans and page on the French or Belgian host when the row has a
 * non-zero site number, and always ends with the same fixed links. offerMailMessage puts those
 * lines into a net::MailMessage with the sender from MailSettings, a subject of SubjectPrefix plus
 * the offer's label, and a plain-text part made of the notice followed by the same HTML lines.
 */
#include "output/mailmessage.h"

#include "offers/offers.h"
#include "output/sitehosts.h"
#include "output/statements.h"
#include "store/database.h"
#include "store/dates.h"
#include "store/text.h"

namespace output {

namespace {

// A memo as HTML lines: every CR and LF a "<br>", one more after the last character.
QString htmlLines(const QString& memo) {
    return store::joinLines(htmlEscaped(memo), 1);
}

QString linkLine(const QString& address, const QString& text) {
    return "<a href=\"" + address + "\">" + text + "</a><br><br>";
}

// Belgian offers have types strictly between "BAA" and "BZZ".
bool isBelgian(const QString& type) {
    // The comparison is by character codes. "BAB" and "BZ" pass, while "BAA", "BZZ" and "B" fail
    // because they are not strictly inside the range.
    return type > QLatin1String("BAA") && type < QLatin1String("BZZ");
}

} // namespace

QString htmlEscaped(const QString& text) {
    QString out;
    out.reserve(text.size());
    // Each character is tested on its own and copied unless it is one of the four escaped ones, so
    // "a<b" becomes "a&lt;b". Single quotes and line breaks pass through unchanged.
    for (QChar c : text) {
        switch (c.unicode()) {
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QStringList offerHtmlBody(store::Database& db, qint64 offer) {
    QStringList lines;
    qint64 siteNumber = 0;
    QString type;
    try {
        // An empty result adds no offer lines and leaves siteNumber at 0, so the caller gets only
        // the closing lines, the same as when the query throws.
        auto rs = db.select(offerBodyStatement(offer));
        if (!rs.isEmpty()) {
            const store::Rows& r = rs;
            type = store::fieldText(r, "o_type");
            siteNumber = store::fieldInt(r, "o_numzelt");
            // Only the exact value "O" gives the red proof-required line. Any other value,
            // including an empty one, gives the green line.
            lines << "<b>" +
                         (store::fieldText(r, "o_preuve") == "O"
                              ? QStringLiteral("<font color=\"#FF0000\">PREUVE OBLIGATOIRE </font>")
                              : QStringLiteral("<font color=\"#00FF00\">SANS PREUVE D'ACHAT "
                                               "</font>")) +
                         "</b><br>";
            lines << "MARQUE:<b>" + htmlEscaped(store::fieldText(r, "o_marque")) + "</b><br>";
            lines << "PRODUIT:<b>" + htmlEscaped(store::fieldText(r, "o_produit")) + "</b><br>";
            lines << "TYPE OFFRE:<b>" + htmlEscaped(type) + "</b><br>";
            lines << "<br>";
            lines << "DATE LIMITE:<b>" + store::displayDate(store::fieldDate(r, "o_datefin")) +
                         "</b><br>";
            lines << "CODES BARRES:<br>";
            lines << htmlLines(store::fieldText(r, "o_cbcomp")) + "<br>";
            lines << "CONDITION:<br><br>";
            lines << htmlLines(store::fieldText(r, "o_conditi")) + "<br>";
        }
    } catch (const std::exception& e) {
        // Sent all the same, as for an offer deleted meanwhile.
        qCWarning(store::lcStore) << "offer" << offer << "not read for its e-mail:" << e.what();
        // Lines already added before the failure are dropped, so a half-read offer never shows.
        lines.clear();
        siteNumber = 0;
    }
    lines << "<br><br><br>"
          << "<br><br><br>";
    // A zero site number, from a missing row, a failed read or a row whose site number is 0,
    // leaves out the three scan and offer links. The type chooses the host only when this test
    // passes.
    if (siteNumber != 0) {
        const QString base =
            QString::fromLatin1(isBelgian(type) ? BelgianSiteHost : FrenchSiteHost) + '/';
        const QString n = QString::number(siteNumber);
        lines << linkLine(base + "odr/scans/" + n + "A.jpg", "Voir image produit")
              << linkLine(base + "odr/scans/" + n + "B.jpg",
                          QString::fromUtf8("Voir image modalité"))
              << linkLine(base + "odr/pvdprod.php?numv=" + n,
                          QStringLiteral("Voir l'offre sur ") + QLatin1String(SiteDomain));
    }
    lines << "<br><br><br>";
    lines << linkLine(QLatin1String(FrenchSiteHost) + "/odr/pvd.php",
                      QString::fromUtf8("Présentation du logiciel Palvoritenda"))
          << linkLine(QLatin1String(FrenchSiteHost) + "/", "Aller sur le site quozelt ");
    return lines;
}

QString plainTextNotice() {
    return QString::fromUtf8(
        "Ce message est un message HTML... Configurez votre client de courrier "
        "électroniquepour le visionner de manière appropriée");
}

net::MailMessage offerMailMessage(store::Database& db, qint64 offer, const QString& recipient,
                                  const MailSettings& settings) {
    net::MailMessage m;
    m.from = settings.senderAddress;
    m.to = recipient;
    m.subject = QLatin1String(SubjectPrefix) + offers::offerLabel(db, offer);
    m.htmlLines = offerHtmlBody(db, offer);
    // The plain part is not stripped of markup. It holds the notice and then every HTML line as it
    // is.
    m.plainLines = QStringList{plainTextNotice()} + m.htmlLines;
    return m;
}

} // namespace output
