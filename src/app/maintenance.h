#pragma once
// The maintenance of the data as a whole: purge of ended offers, recount of
// purchases, and their statements. No widget: the page shows the progress.

#include <QDate>
#include <QString>

#include <functional>
#include <optional>

namespace store {
class Database;
}

namespace app {

// The offers ended strictly before `date`. An offer without end date (the
// no-date value) has not ended and is never purged.
QString endedOffersStatement(const QDate& date);
QString unrefundedPurchaseCountStatement(qint64 offer);

// Called once per offer with its rank (from 1) and the count, so a window can
// show where it is and handle its pending events.
using Progress = std::function<void(int done, int total)>;

// Deletes the ended offers whose purchases are all refunded, with their
// purchases. The number deleted; nothing when the ended offers could not be
// read (Database::lastError says why). A delete the engine refuses is logged
// and the purge goes on with the next offer.
std::optional<int> purgeOffers(store::Database& db, const QDate& date, const Progress& progress);

// Every offer's o_nbachat brought back to its number of purchases: how many
// counts that changed; nothing when the offers could not be read or a count
// not written.
std::optional<int> regeneratePurchaseCounts(store::Database& db, const Progress& progress);

} // namespace app
