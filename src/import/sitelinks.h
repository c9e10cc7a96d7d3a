#pragma once
// The site's pages of an offer opened in the default browser: its own page,
// the picture of the product and the picture of its terms.

#include "import/hosts.h"
#include "ui/services.h"

namespace import {

enum class Picture { Product = 1, Terms = 2 };

// The Belgian host for the Belgian types (strictly between "BA" and "BZ"),
// the French one otherwise.
QString siteHost(const Hosts& hosts, const QString& offerType);
QString offerPageAddress(const Hosts& hosts, const QString& offerType, qint64 siteNumber);
QString pictureAddress(const Hosts& hosts, const QString& offerType, qint64 siteNumber,
                       Picture kind);

// Open the page of the stored offer `offer` (its o_nuoffre) through the
// desktop. An offer without a site number (made by hand, or not found) gets
// a message and opens nothing. False when nothing was opened.
bool openOfferPage(const ui::Services& services, qint64 offer, const Hosts& hosts = siteHosts());
bool openOfferPicture(const ui::Services& services, qint64 offer, Picture kind,
                      const Hosts& hosts = siteHosts());

} // namespace import
