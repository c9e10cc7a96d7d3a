#include "offers/offers.h"

#include "purchases/purchases.h"

namespace offers {

// One look-up for every window: the purchase window's, which comes first in the layers.
QString offerLabel(store::Database& db, qint64 offer) {
    return purchases::offerLabel(db, offer);
}

} // namespace offers
