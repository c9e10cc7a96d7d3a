// Index figures on a large purchases table: bulk build of both tags over
// 1,000,000 records, append throughput with and without the tags kept in step,
// and the cost of a seek. Usage: bench-mdx [RECORDS [FOLDER]]

#include "dbase/index.h"
#include "store/schema.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using dbase::Value;

namespace {

// Elapsed time since `since` in seconds, read from the steady clock so that changes to the system
// clock cannot bend a figure.
double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Purchases as a collector's folder holds them: tens of thousands of offers,
// a handful of accounts, amounts in cents, dates over five years.
std::vector<Value> purchase(uint32_t n, std::mt19937& rng) {
    // Two of the six entries are empty, so `rng() % 6` leaves about one record in three with no
    // comment.
    static const char* comments[] = {
        "", "", "envoyé", "relance", "reçu chèque", "dossier incomplet"};
    // Years run from 2020 to 2024, and days stop at 28 so that every month gives a real date.
    dbase::Date bought{2020 + int(rng() % 5), 1 + int(rng() % 12), 1 + int(rng() % 28)};
    // Two records in three are refunded, since `rng() % 3` is nonzero for two of its three
    // results.
    bool refunded = rng() % 3 != 0;
    // The amount paid is in cents, from 150 to 4999.
    int64_t paid = 150 + rng() % 4850;
    // Values go in the field order of the table built from the schema. Offers are drawn from
    // 1..40000, so with 1,000,000 records OFFCPT holds about 25 per offer. A refund is dated the
    // 28th of the purchase month, or 1990-01-01 when there was none.
    return {Value::integer(n),
            Value::integer(1 + rng() % 40000),
            Value::integer(1 + rng() % 12),
            Value::date(bought),
            Value::integer(paid),
            Value::integer(paid + (rng() % 2 ? 108 : 0)),
            Value::integer(refunded ? paid : 0),
            Value::date(refunded ? dbase::Date{bought.year, bought.month, 28}
                                 : dbase::Date{1990, 1, 1}),
            Value::text(refunded ? "O" : "N"),
            Value::text(comments[rng() % std::size(comments)]),
            Value::text("")};
}

// Both the .dbf and the .mdx are removed first, so no earlier table or index stays beside the new
// table.
std::unique_ptr<dbase::Table> fresh(const fs::path& dir, const store::TableSchema& s) {
    for (const char* ext : {".dbf", ".mdx"})
        fs::remove(dir / (s.name + ext));
    return dbase::Table::create(store::tablePath(dir, s), s.fields, s.codePage);
}

// Gives records appended per second to a new table, with NU and OFFCPT attached when `indexed`.
// The fixed seed 2 makes both runs append the same records.
double appendRate(const fs::path& dir, const store::TableSchema& s, uint32_t count, bool indexed) {
    auto t = fresh(dir, s);
    if (indexed) dbase::ProductionIndex::attach(*t, s.tags);
    std::mt19937 rng(2);
    auto start = Clock::now();
    for (uint32_t i = 1; i <= count; ++i)
        t->append(purchase(i, rng));
    t.reset(); // the index's closing write counts too
    return count / seconds(start);
}

} // namespace

int main(int argc, char** argv) {
    // With no argument the default is 1,000,000 records; RECORDS also bounds the NU keys sought
    // below.
    const uint32_t records = argc > 1 ? uint32_t(std::atol(argv[1])) : 1000000;
    const fs::path dir =
        argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "palvoritenda-mdx-bench";
    fs::create_directories(dir);
    // The purchases table's schema; its tags NU and OFFCPT are the ones built and sought.
    const auto& s = *store::schemaFor("offcpt");

    std::printf("records: %u, folder: %s\n", records, dir.c_str());
    // The block closes the table before the figures are printed, so the timing includes the final
    // write.
    auto start = Clock::now();
    {
        auto t = fresh(dir, s);
        std::mt19937 rng(1);
        for (uint32_t i = 1; i <= records; ++i)
            t->append(purchase(i, rng));
    }
    std::printf("table written: %.2f s (%.0f records/s, no index)\n", seconds(start),
                records / seconds(start));

    auto t = dbase::Table::open(store::tablePath(dir, s), s.codePage);
    const fs::path mdx = dbase::indexPathFor(t->path());
    start = Clock::now();
    // Builds both tags from the rows already written, apart from any appends.
    dbase::buildIndex(*t, s.tags, mdx);
    std::printf("index build, tags NU and OFFCPT: %.2f s, %.1f MB\n", seconds(start),
                fs::file_size(mdx) / 1048576.0);

    start = Clock::now();
    // Checks the index against the table. Any outcome other than Opened prints the reason instead
    // of "index accepted".
    auto a = dbase::ProductionIndex::attach(*t, s.tags);
    std::printf("open with index check: %.2f s (%s)\n", seconds(start),
                a.outcome == dbase::ProductionIndex::Outcome::Opened ? "index accepted"
                                                                     : a.reason.c_str());

    // NU keys drawn from 1..records should each hit one record, so `found` should come close to
    // `seeks`.
    const int seeks = 200000;
    std::mt19937 rng(3);
    size_t found = 0;
    start = Clock::now();
    for (int i = 0; i < seeks; ++i)
        found += t->index()->seekEqual("NU", Value::integer(1 + rng() % records)).size();
    // Microseconds per seek: for example, 0.4 s over 200,000 seeks gives 2 us.
    double nu = seconds(start) * 1e6 / seeks;
    start = Clock::now();
    size_t offers = 0;
    for (int i = 0; i < seeks; ++i)
        offers += t->index()->seekEqual("OFFCPT", Value::integer(1 + rng() % 40000)).size();
    double offcpt = seconds(start) * 1e6 / seeks;
    std::printf("seek NU (one record): %.2f us per seek (%zu found of %d)\n", nu, found, seeks);
    // The average is `offers / seeks`, the mean number of records one OFFCPT seek returned.
    std::printf("seek OFFCPT by offer (%.1f records each): %.2f us per seek\n",
                double(offers) / seeks, offcpt);
    // Closes the large table before the append runs, which write into their own subfolder.
    t.reset();

    // At most 200,000 appends, and fewer when RECORDS is smaller.
    const uint32_t appends = std::min<uint32_t>(records, 200000);
    fs::path side = dir / "appends";
    fs::create_directories(side);
    // Both figures are rates, so plain / indexed is the ratio of times: 100,000/s against 50,000/s
    // prints 2.00x.
    double plain = appendRate(side, s, appends, false);
    double indexed = appendRate(side, s, appends, true);
    std::printf("appends, %u records: %.0f/s without index, %.0f/s with NU and OFFCPT kept (%.2fx "
                "the time)\n",
                appends, plain, indexed, plain / indexed);
    // Deletes the whole folder, including the appends subfolder.
    fs::remove_all(dir);
    return 0;
}
