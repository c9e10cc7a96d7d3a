#pragma once
// The maintenance of the data as a whole: purge of ended offers, recount of
// purchases, wipe (their statements in app/statements.h). No widget: the page
// shows the progress.

#include "store/result.h"

#include <QDate>
#include <QString>

#include <functional>

namespace store {
class Database;
}

namespace app {

// Called once per offer with its rank (from 1), the count, and how many of
// the offers handled are already on disk (the work goes in batches, each one
// change group), so a window can show where it is and handle its pending
// events. Returning false stops the work there: the offers already handled
// are written, whole.
using Progress = std::function<bool(int done, int total, int saved)>;

// Offers one change group of the purge or the recount holds at most: a kill
// loses no more than one batch, and the flushes of a commit are paid once a
// batch, not once an offer.
constexpr int kMaintenanceBatch = 500;

// Deletes the ended offers whose purchases are all refunded, with their
// purchases, an offer and its purchases always together. The number deleted;
// fails when the ended offers could not be read. A delete the engine refuses
// is logged and the purge goes on with the next offer.
[[nodiscard]] store::Result<int> purgeOffers(store::Database& db, const QDate& date,
                                             const Progress& progress);

// Every offer's o_nbachat brought back to its number of purchases: how many
// counts that changed; fails when the offers could not be read or a count
// not written (the batches before it are).
[[nodiscard]] store::Result<int> regeneratePurchaseCounts(store::Database& db,
                                                          const Progress& progress);

// Every record of the four tables deleted as one change group (a kill leaves
// all of them or none), then the tables packed so that the records leave the
// files; the tables are closed afterwards (Database::reopenTables). Fails
// when the deletion could not be written: nothing was deleted.
[[nodiscard]] store::Result<void> wipeTables(store::Database& db);

} // namespace app
