/*
 * Purchase operations that read a purchase's offer, label an offer and delete a purchase. Most
 * readers catch and log statement errors and return an empty answer. purchaseExists does not, and
 * purchaseStillThere catches its exception to tell a failed read apart from a deleted purchase.
 */
#include "purchases/purchases.h"

#include "purchases/statements.h"
#include "store/database.h"
#include "ui/prompts.h"

namespace purchases {

QString offerLabel(store::Database& db, qint64 offer) {
    try {
        auto rs = db.select(offerLabelStatement(offer));
        if (rs.isEmpty()) return {};
        // With o_marque "X" and o_produit "Y", the label is "X/Y". A row with both fields empty
        // still gives "/".
        return store::fieldText(rs, "o_marque") + '/' + store::fieldText(rs, "o_produit");
    } catch (const std::exception& e) {
        qCWarning(store::lcStore) << "label of offer" << offer << "not read:" << e.what();
        return {};
    }
}

bool offerRefundsPostage(store::Database& db, qint64 offer) {
    try {
        auto rs = db.select(offerStatement(offer));
        // The comparison is exact: only "O" refunds postage, while "o", "N" or an empty field give
        // false.
        return !rs.isEmpty() && store::fieldText(rs, "o_fraisp") == QLatin1String("O");
    } catch (const std::exception& e) {
        qCWarning(store::lcStore) << "postage of offer" << offer << "not read:" << e.what();
        return false;
    }
}

std::optional<qint64> offerOfPurchase(store::Database& db, qint64 purchase) {
    try {
        auto rs = db.select(purchaseOfferStatement(purchase));
        if (rs.isEmpty()) return std::nullopt;
        return store::fieldInt(rs, "oc_nuoffre");
    } catch (const std::exception& e) {
        qCWarning(store::lcStore) << "purchase" << purchase << "not read:" << e.what();
        return std::nullopt;
    }
}

bool purchaseExists(store::Database& db, qint64 purchase) {
    return !db.select(purchaseOfferStatement(purchase)).isEmpty();
}

store::Result<void> deletePurchase(store::Database& db, qint64 purchase) {
    // The offer is read before the delete, since afterwards the purchase row that names it is
    // gone.
    const std::optional<qint64> offer = offerOfPurchase(db, purchase);
    auto deleted = db.runStatement(deletePurchaseStatement(purchase));
    if (!deleted) return deleted;
    if (offer && *offer >= 0) (void)db.refreshPurchaseCount(*offer); // logged
    return deleted;
}

bool purchaseStillThere(store::Database& db, ui::Prompts& prompts, qint64 purchase, bool& gone) {
    // Reset first, so a failed read leaves it false. false is returned both when the read fails
    // and when the purchase is gone; only `gone` tells them apart.
    gone = false;
    try {
        gone = !purchaseExists(db, purchase);
    } catch (const std::exception& e) {
        ui::refusedChange(prompts, QString::fromUtf8("L'achat n'a pas pu être relu."),
                          QString::fromStdString(e.what()));
        return false;
    }
    if (gone)
        prompts.warning(QString::fromUtf8("Opération Impossible"),
                        QString::fromUtf8("Cet achat n'existe plus : il a été supprimé."));
    return !gone;
}

} // namespace purchases
