/*
 * Builds the site's page and picture addresses from a host, a fixed path and the site number, and
 * opens them for a stored offer: openFor reads the offer's site number and type, warns and stops
 * when the number is 0, and otherwise passes the built address to the desktop.
 */
#include "import/sitelinks.h"

#include "import/statements.h"
#include "store/database.h"
#include "ui/desktop.h"
#include "ui/prompts.h"

#include <QLoggingCategory>

#include <functional>

namespace import {

QString siteHost(const Hosts& hosts, const QString& offerType) {
    // Two-letter bounds, compared strictly: "BA" and "BZZ" are French.
    const bool belgian = offerType > QLatin1String("BA") && offerType < QLatin1String("BZ");
    // So BSR, BOD and BPA take the Belgian host, while SOR and ODR take the French one.
    return belgian ? hosts.belgian : hosts.french;
}

QString offerPageAddress(const Hosts& hosts, const QString& offerType, qint64 siteNumber) {
    return siteHost(hosts, offerType) + "/odr/pvdprod.php?numv=" + QString::number(siteNumber);
}

QString pictureAddress(const Hosts& hosts, const QString& offerType, qint64 siteNumber,
                       Picture kind) {
    // Site number 1234 gives "visu.php?lien=1234A.jpg" for the product picture and "1234B.jpg" for
    // the terms.
    return siteHost(hosts, offerType) + "/odr/visu.php?lien=" + QString::number(siteNumber) +
           (kind == Picture::Product ? "A.jpg" : "B.jpg");
}

namespace {

struct SiteOffer {
    qint64 number = 0;
    QString type;
};

SiteOffer siteOffer(store::Database& db, qint64 offer) {
    SiteOffer found;
    try {
        auto rs = db.select(linkedOfferStatement(offer));
        if (!rs.isEmpty()) {
            found.number = store::fieldInt(rs, "o_numzelt");
            found.type = store::fieldText(rs, "o_type");
        }
    } catch (const std::exception& e) {
        // A failed read is logged and leaves number 0, so the caller warns just as for an offer
        // not found.
        qCWarning(store::lcStore) << "offer" << offer << "not read for its site page:" << e.what();
    }
    return found;
}

bool openFor(const ui::Services& services, qint64 offer,
             const std::function<QString(const SiteOffer&)>& address) {
    const SiteOffer site = siteOffer(services.db, offer);
    if (site.number == 0) {
        services.prompts.warning(QString::fromUtf8("Opération Impossible"),
                                 QString::fromUtf8("La réference Quozelt n est pas presente "
                                                   "pour cette offre"));
        return false;
    }
    return services.desktop.openAddress(address(site));
}

} // namespace

bool openOfferPage(const ui::Services& services, qint64 offer, const Hosts& hosts) {
    return openFor(services, offer,
                   [&](const SiteOffer& s) { return offerPageAddress(hosts, s.type, s.number); });
}

bool openOfferPicture(const ui::Services& services, qint64 offer, Picture kind,
                      const Hosts& hosts) {
    // The lambda holds hosts and kind by reference; openFor calls it before returning.
    return openFor(services, offer, [&](const SiteOffer& s) {
        return pictureAddress(hosts, s.type, s.number, kind);
    });
}

} // namespace import
