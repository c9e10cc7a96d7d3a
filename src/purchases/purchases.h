#pragma once
// Operations on purchases that several windows share: the offers page's offer
// window deletes and labels purchases the way the purchases page does.

#include "store/result.h"

#include <QString>

#include <optional>

namespace store {
class Database;
}
namespace ui {
class Prompts;
}

namespace purchases {

// o_marque "/" o_produit of the offer; empty when there is none.
QString offerLabel(store::Database& db, qint64 offer);

// Whether the offer refunds postage (o_fraisp "O"); false when there is none.
bool offerRefundsPostage(store::Database& db, qint64 offer);

// oc_nuoffre of the purchase; nothing when it is not in the table (or could not be read).
std::optional<qint64> offerOfPurchase(store::Database& db, qint64 purchase);

// Whether the purchase is still in the table; throws store::StatementError
// when it cannot be read.
bool purchaseExists(store::Database& db, qint64 purchase);

// Before a window saves a purchase: true when it is still there. Otherwise the
// user is told (it could not be read, or it was deleted meanwhile) and `gone`
// says whether it was deleted.
bool purchaseStillThere(store::Database& db, ui::Prompts& prompts, qint64 purchase, bool& gone);

// Deletes one purchase and brings its offer's count back in line. Fails when
// the engine refused the delete; the count is then left alone.
[[nodiscard]] store::Result<void> deletePurchase(store::Database& db, qint64 purchase);

} // namespace purchases
