#pragma once
// The statements of the import: plain functions, no widget, so each text can
// be checked on its own. Every value of a record reaches the text as a
// literal: a quote or a "%1" in a record stays text.

#include "import/offer_import.h"

#include <QString>
#include <QStringList>

namespace import {

// The stored offer of a site number (served by the key index).
QString offerBySiteNumberStatement(qint64 siteNumber);

// A record that updates offer `offer`: its main UPDATE. The start date goes
// back to the no-date value; the type, barcode and site number stay.
QString updateImportedOfferStatement(qint64 offer, const OfferRow& row);
// A record that makes a new offer `offer`: its INSERT.
QString insertImportedOfferStatement(qint64 offer, const OfferRow& row);
// What either is followed by, in the order they run: address, conditions,
// barcodes with the shelf.
QStringList importFollowUpStatements(qint64 offer, const OfferRow& row);

// The highest site number stored, for the origin (Belgian offers only, or all).
QString highestSiteNumberStatement(bool belgian);

// The offer whose site pages are opened.
QString linkedOfferStatement(qint64 offer);

} // namespace import
