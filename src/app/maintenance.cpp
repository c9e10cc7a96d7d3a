#include "app/maintenance.h"

#include "app/statements.h"
#include "offers/statements.h"
#include "store/database.h"

#include <map>

namespace app {

namespace {

// The numbers of the offers a statement lists.
store::Result<std::vector<qint64>> offerNumbers(store::Database& db, const QString& statement) {
    try {
        auto rs = db.select(statement);
        std::vector<qint64> out;
        out.reserve(rs.rowCount());
        const int column = rs.columnIndex("o_nuoffre");
        for (size_t r = 0; r < rs.rowCount(); ++r)
            out.push_back(rs.value(r, column).toInteger());
        return out;
    } catch (const std::exception& e) {
        qCWarning(store::lcStore) << "offers not read:" << e.what();
        return store::Failure{QString::fromStdString(e.what())};
    }
}

} // namespace

namespace {

// One offer and its purchases, when none of them waits for a refund: false
// when it stays (waiting, or refused: logged). Inside the caller's group.
bool purgeOne(store::Database& db, qint64 offer) {
    qint64 unrefunded = 0;
    try {
        auto rs = db.select(unrefundedPurchaseCountStatement(offer));
        unrefunded = rs.isEmpty() ? 0 : store::fieldInt(rs, "nb");
    } catch (const std::exception& e) {
        qCWarning(store::lcStore) << "purchases of offer" << offer << "not read:" << e.what();
        return false; // kept: nothing is known of its refunds
    }
    if (unrefunded != 0) return false;
    auto purged = db.runStatement(offers::deleteOfferStatement(offer));
    if (purged) purged = db.runStatement(offers::deleteOfferPurchasesStatement(offer));
    if (!purged) {
        qCWarning(store::lcStore) << "offer" << offer << "not purged:" << purged.error();
        return false;
    }
    return true;
}

} // namespace

store::Result<int> purgeOffers(store::Database& db, const QDate& date, const Progress& progress) {
    const auto offers = offerNumbers(db, endedOffersStatement(date));
    if (!offers) return store::Failure{offers.error()};
    int deleted = 0;
    std::vector<qint64> batch; // offers handled by the group under way
    int inBatch = 0;           // of which deleted
    // A batch whose group fails is done again one offer a group, so that an
    // offer the engine refuses keeps only itself.
    const auto commitBatch = [&] {
        if (const auto committed = db.commitGroup(); committed) {
            deleted += inBatch;
        } else {
            qCWarning(store::lcStore) << "purge batch rolled back:" << committed.error();
            for (qint64 offer : batch) {
                store::ChangeGroup one(db);
                if (purgeOne(db, offer) && one.commit()) ++deleted;
            }
        }
        batch.clear();
        inBatch = 0;
    };
    const int total = int(offers->size());
    db.beginGroup();
    for (int i = 0; i < total; ++i) {
        if (progress && !progress(i + 1, total, deleted)) break;
        const qint64 offer = (*offers)[i];
        batch.push_back(offer);
        if (purgeOne(db, offer)) ++inBatch;
        if (int(batch.size()) >= kMaintenanceBatch) {
            commitBatch();
            db.beginGroup();
        }
    }
    commitBatch();
    return deleted;
}

namespace {

// Each offer's purchase count as it is stored.
store::Result<std::map<qint64, qint64>> storedCounts(store::Database& db) {
    try {
        auto rs = db.select(allOffersStatement());
        std::map<qint64, qint64> out;
        const int offer = rs.columnIndex("o_nuoffre");
        const int count = rs.columnIndex("o_nbachat");
        for (size_t r = 0; r < rs.rowCount(); ++r)
            out[rs.value(r, offer).toInteger()] = rs.value(r, count).toInteger();
        return out;
    } catch (const std::exception& e) {
        qCWarning(store::lcStore) << "purchase counts not read:" << e.what();
        return store::Failure{QString::fromStdString(e.what())};
    }
}

} // namespace

store::Result<int> regeneratePurchaseCounts(store::Database& db, const Progress& progress) {
    const auto before = storedCounts(db);
    if (!before) return store::Failure{before.error()};
    // The last failure is the one told, the others having been logged.
    store::Result<void> all;
    const auto keep = [&all](store::Result<void> step) {
        if (!step) all = std::move(step);
    };
    const int total = int(before->size());
    int done = 0, saved = 0;
    db.beginGroup();
    for (const auto& [offer, count] : *before) {
        if (progress && !progress(done + 1, total, saved)) break;
        ++done;
        keep(db.refreshPurchaseCount(offer));
        if (done - saved >= kMaintenanceBatch) {
            keep(db.commitGroup());
            saved = done;
            db.beginGroup();
        }
    }
    keep(db.commitGroup());
    const auto after = storedCounts(db);
    if (!all) return store::Failure{all.error()};
    if (!after) return store::Failure{after.error()};
    int changed = 0;
    for (const auto& [offer, count] : *before) {
        const auto now = after->find(offer);
        if (now != after->end() && now->second != count) ++changed;
    }
    return changed;
}

store::Result<void> wipeTables(store::Database& db) {
    {
        store::ChangeGroup group(db);
        for (const QString& st : wipeStatements())
            if (auto deleted = db.runStatement(st); !deleted) return deleted;
        if (auto committed = group.commit(); !committed) return committed;
    }
    if (const auto packed = db.packTables(); !packed) {
        // The records are deleted all the same; only their bytes stay until a pack.
        qCWarning(store::lcStore) << "tables not packed after the wipe:" << packed.error();
        db.closeTables();
    }
    return {};
}

} // namespace app
