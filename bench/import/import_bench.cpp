// Offer records fetched from a local HTTP server (python3's http.server on
// 127.0.0.1) and imported into a data folder that already holds many offers:
// records per second, the share of the time in HTTP and in the statements,
// and the look-up by site number alone, for each size of the table.
//
//   bench-import [RECORDS] [OFFERS...]     (default: 10000 records, 10000 and 100000 offers)

#include "demo_data.h"
#include "import/offer_import.h"
#include "net/fetch.h"
#include "served_records.h"
#include "store/database.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// This thread's processor time: steadier than the clock on a shared machine.
double cpuSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void run(int records, int offers, const fs::path& served, int port) {
    const fs::path data =
        fs::temp_directory_path() / ("palvoritenda-bench-import-" + std::to_string(::getpid()));
    fs::remove_all(data);
    fs::create_directories(data);
    auto t = Clock::now();
    demo::generate(data, {offers, 5, 0, 7});
    std::printf("offers already held: %d (generated in %.1f s)\n", offers, since(t));

    store::Database db(QString::fromStdString(data.string()));
    db.reopenTables();
    import::OfferImporter importer(db, {});
    double http = 0, statements = 0, statementsCpu = 0;
    int written = 0, fetched = 0;
    const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/F";
    const auto whole = Clock::now();
    for (int i = 1; i <= records; ++i) {
        const QString name = QStringLiteral("F%1.txt").arg(i);
        const QString file = QString::fromStdString(data.string()) + "/" + name;
        t = Clock::now();
        net::Result r =
            net::fetchFile(QString::fromStdString(base + std::to_string(i) + ".txt"), file);
        http += since(t);
        if (!r.ok()) continue;
        ++fetched;
        t = Clock::now();
        const double cpu = cpuSeconds();
        written += importer.importFile(file).written;
        statementsCpu += cpuSeconds() - cpu;
        statements += since(t);
    }
    const double total = since(whole);
    std::printf("  import of %d records: %.2f s, %.0f records/s (%d fetched, %d written)\n",
                records, total, records / total, fetched, written);
    std::printf("  HTTP %.0f%%, record reading and statements %.0f%% (%.2f ms a record, "
                "%.2f ms of it on the processor)\n",
                100 * http / total, 100 * statements / total, 1e3 * statements / records,
                1e3 * statementsCpu / records);

    // The look-up by site number alone, now that the table holds the imports too.
    const int lookups = 20000;
    t = Clock::now();
    const double lookupCpu = cpuSeconds();
    long found = 0;
    for (int i = 0; i < lookups; ++i)
        found += !db.select(QStringLiteral("select * from offre where o_numzelt=%1")
                                .arg(1 + (i * 7919) % records))
                      .isEmpty();
    std::printf("  look-up by site number: %.1f us each, %.1f us on the processor (%ld of %d "
                "found)\n",
                1e6 * since(t) / lookups, 1e6 * (cpuSeconds() - lookupCpu) / lookups, found,
                lookups);
    std::fflush(stdout);
    db.closeTables();
    fs::remove_all(data);
}

} // namespace

int main(int argc, char** argv) {
    const int records = argc > 1 ? std::atoi(argv[1]) : 10000;
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {10000, 100000};

    const fs::path served =
        fs::temp_directory_path() / ("palvoritenda-bench-records-" + std::to_string(::getpid()));
    benchimport::writeRecords(served, records);
    benchimport::RecordServer server(served);
    if (server.port() == 0) {
        std::fprintf(stderr, "the local HTTP server did not start\n");
        return 1;
    }
    for (int offers : sizes)
        run(records, offers, served, server.port());
    fs::remove_all(served);
    return 0;
}
