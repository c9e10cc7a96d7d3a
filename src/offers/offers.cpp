#include "offers/offers.h"

#include "offers/statements.h"
#include "store/database.h"

namespace offers {

QString offerLabel(store::Database& db, qint64 offer) {
    try {
        auto rs = db.select(offerLabelStatement(offer));
        if (rs->isEmpty()) return {};
        return store::fieldText(*rs, "o_marque") + '/' + store::fieldText(*rs, "o_produit");
    } catch (const std::exception& e) {
        qCWarning(store::lcStore) << "label of offer" << offer << "not read:" << e.what();
        return {};
    }
}

} // namespace offers
