// The purge of "Opérations Diverses" over a generated folder: every offer
// ended before the date and without an unrefunded purchase goes, one by one,
// with the window's events handled per offer as the page does.
//
//   bench-purge [OFFERS]

#include "app/maintenance.h"
#include "demo_data.h"
#include "store/database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int offers = argc > 1 ? std::atoi(argv[1]) : 50000;
    QTemporaryDir folder;
    demo::generate(folder.path().toStdString(), {.offers = offers, .accounts = 10, .purchases = 0});
    store::Database db(folder.path());
    db.reopenTables();
    QElapsedTimer timer;
    timer.start();
    const auto deleted = app::purgeOffers(db, QDate(2100, 1, 1), [](int, int, int) {
        QCoreApplication::processEvents();
        return true;
    });
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (!deleted) {
        std::fprintf(stderr, "purge failed: %s\n", qPrintable(deleted.error()));
        return 1;
    }
    std::printf("%d offers generated, %d purged in %.2f s: %.0f offers/s\n", offers, *deleted,
                seconds, *deleted / seconds);
    return 0;
}
