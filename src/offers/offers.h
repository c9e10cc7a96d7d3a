#pragma once
// Operations on offers that several windows share.

#include <QString>

namespace store {
class Database;
}

namespace offers {

// o_marque + "/" + o_produit of the offer; empty when there is none.
QString offerLabel(store::Database& db, qint64 offer);

} // namespace offers
