#pragma once
// The statements of the purchases: plain functions, no widget, so each text
// can be checked on its own.

#include <QDate>
#include <QString>

#include <optional>

namespace purchases {

// What the criteria boxes of the purchases page hold. Texts as typed; the
// amount bounds only when their box holds a number; a date only when its
// "Ne pas tenir compte" box is unticked.
struct PurchaseCriteria {
    QString type;
    QString brand;
    QString product;
    QString handler;
    QString account;
    std::optional<qint64> minimumCents;
    std::optional<qint64> maximumCents;
    std::optional<QDate> from;
    std::optional<QDate> to;
};

// The clauses of the criteria that apply, joined with " and "; empty when none does.
QString purchaseCondition(const PurchaseCriteria& criteria);

// The orders of the list; the page's column table says which title selects which.
enum class PurchaseSort {
    BoughtOn = 1,
    Account,
    Brand,
    Product,
    Paid,
    Expected,
    Received,
    RefundedOn,
};
// The list of purchases joined with their offer and account.
QString purchaseListStatement(PurchaseSort sort, bool descending, const QString& condition);

// One purchase, as the purchase window loads it.
QString purchaseStatement(qint64 purchase);
// The same purchase as deleting it looks its offer up (and as a save checks it is still there).
QString purchaseOfferStatement(qint64 purchase);
QString deletePurchaseStatement(qint64 purchase);

// The offer, read for its postage flag.
QString offerStatement(qint64 offer);
// The offer as its label (brand "/" product) is looked up.
QString offerLabelStatement(qint64 offer);

// A purchase as the purchase window writes it.
struct PurchaseValues {
    qint64 number = 0;
    qint64 offer = 0;
    qint64 account = 0;
    QDate boughtOn;
    qint64 paidCents = 0;
    qint64 expectedCents = 0;
    qint64 receivedCents = 0;
    QDate refundedOn; // the no-date value when no refund came
    QString comment;
    bool refunded = false; // oc_topremb "O" or "N"
};
QString insertPurchaseStatement(const PurchaseValues& p);
// Offer and account stay; `movedToOffer` writes a new offer number too.
QString updatePurchaseStatement(const PurchaseValues& p,
                                std::optional<qint64> movedToOffer = std::nullopt);
// The general comment goes by a statement of its own: tables made before the
// column existed still take the rest of the purchase.
QString generalCommentStatement(qint64 purchase, const QString& comment);

// The refund entry: the purchase with its account and offer, and the refund written.
QString refundEntryStatement(qint64 purchase);
QString saveRefundStatement(qint64 purchase, qint64 cents, const QDate& refundedOn,
                            const QString& comment);

} // namespace purchases
