#pragma once
// The statements of the offers: plain functions, no widget, so each text can
// be checked on its own.

#include <QDate>
#include <QString>

namespace offers {

// What the criterion boxes of the offers page hold.
struct OfferCriteria {
    QString type, brand, product, handler;
    QString siteNumber;     // "N° Quozelt"
    QString purchasesBelow; // "Nbre achats < à"
    bool notExpired = false;
    bool withoutProof = true;
    bool withProof = true;
    bool selectedOnly = false;
};

// The WHERE text without "where"; empty when no criterion applies. Typed text
// goes through the literal builder: a double quote, % or _ is matched as typed.
QString offerCondition(const OfferCriteria& criteria, const QDate& today);

// The orders of the offers list; the page's column table says which title
// selects which. The numbers are those the orders have always had.
enum class OfferSort {
    Type = 1,
    Brand,
    Product,
    Handler,
    EndDate,
    Proof,
    PurchaseCount,
    SiteNumber,
    Mark,
    Shelf,
};
// " order by ..." with the direction on every key.
QString offerOrder(OfferSort sort, bool descending);

QString offerListStatement(const QString& condition, OfferSort sort, bool descending);
QString offerCountStatement(const QString& condition = {});
QString purchaseCountStatement(qint64 offer);
QString deleteOfferStatement(qint64 offer);
QString deleteOfferPurchasesStatement(qint64 offer);
QString markOfferStatement(qint64 offer, const QString& mark);
QString markOffersStatement(const QString& condition, const QString& mark);

// The orders of the purchases grid of the offer window, one per column.
enum class OfferPurchaseSort {
    BoughtOn = 1,
    Account,
    Paid,
    Expected,
    Received,
    RefundedOn,
};
// The text after "order by", the direction on every key.
QString offerPurchasesOrder(OfferPurchaseSort sort, bool descending);
// The purchases of one offer with their account. While the offer is being
// created there is no offer row to join: `stored` false leaves the table out.
QString offerPurchasesStatement(qint64 offer, bool stored, OfferPurchaseSort sort, bool descending);

// The fields the offer window saves.
struct OfferFields {
    QString type, brand, product, barcode, handler, shelf;
    QDate start, end; // the no-date value when unknown
    bool proof = false, postage = false;
    QString conditions, address, barcodeDetails; // lines separated by CR LF
    qint64 siteNumber = 0;
};
// The statements of a save, in the order they run: the INSERT (or UPDATE) and
// its follow-up updates.
QStringList insertOfferStatements(qint64 offer, const OfferFields& fields);
QStringList updateOfferStatements(qint64 offer, const OfferFields& fields);

// A stored multi-line text as the lines of a box: CR LF, a lone CR and a lone
// LF each end one line; a final line end adds no empty line.
QString boxTextOf(const QString& stored);
// A box's text as stored: lines separated by CR LF.
QString storedTextOf(const QString& box);

} // namespace offers
