// Table engine throughput on a purchases table: appends, and a full read of
// every field, each beside `cat FILE > /dev/null` of the same file.
//
//   bench-dbase [RECORDS] [FOLDER]

#include "dbase/table.h"
#include "store/schema.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using dbase::Value;

static double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Builds purchase number i in the field order of the offcpt schema: offer 1 to 100,000, account 1
// to 200, amounts 100 to 5,099, and a refund for about two draws in three (rng() % 3 != 0).
static std::vector<Value> purchase(int i, std::mt19937& rng) {
    // Two of the six entries are empty, so about a third of the records get no comment.
    static const char* comments[] = {"", "envoyé", "relance faite", "ticket perdu", "", "attente"};
    int mtp = 100 + static_cast<int>(rng() % 5000);
    int y = 2004 + static_cast<int>(rng() % 20), m = 1 + static_cast<int>(rng() % 12),
        d = 1 + static_cast<int>(rng() % 28);
    bool refunded = rng() % 3 != 0;
    return {
        Value::integer(i),
        Value::integer(1 + static_cast<int>(rng() % 100000)),
        Value::integer(1 + static_cast<int>(rng() % 200)),
        Value::date({y, m, d}),
        Value::integer(mtp),
        Value::integer(mtp),
        Value::integer(refunded ? mtp : 0),
        Value::date(refunded ? dbase::Date{y, m, std::min(28, d + 1)} : dbase::Date{1990, 1, 1}),
        Value::text(refunded ? "O" : "N"),
        Value::text(comments[rng() % 6]),
        Value::text(rng() % 4 ? "" : "Offre trouvée en magasin, preuve d'achat envoyée")};
}

// Returns -1 if the command exits with a nonzero status, else the wall seconds including the
// shell's start.
static double catSeconds(const fs::path& p) {
    auto t = Clock::now();
    std::string cmd = "cat '" + p.string() + "' > /dev/null";
    if (std::system(cmd.c_str()) != 0) return -1;
    return since(t);
}

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000000;
    fs::path dir =
        argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "palvoritenda-bench-dbase";
    // The folder is emptied first so that create always starts from a new table.
    fs::remove_all(dir);
    fs::create_directories(dir);
    const auto* schema = store::schemaFor("offcpt");
    const fs::path path = store::tablePath(dir, *schema);
    // Fixed seed, and rng2 below is seeded alike, so both tables receive the same records.
    std::mt19937 rng(42);

    std::printf("table engine, %d purchase records (offcpt)\n", n);
    {
        // Scoped so the table is destroyed before its file size is read and the file is reopened.
        auto t = dbase::Table::create(path, schema->fields, schema->codePage);
        auto start = Clock::now();
        for (int i = 1; i <= n; ++i)
            t->append(purchase(i, rng));
        double s = since(start);
        std::printf("append, one record at a time : %8.2f s  %10.0f records/s\n", s, n / s);
    }
    {
        fs::path p2 = dir / "batch.dbf";
        auto t = dbase::Table::create(p2, schema->fields, schema->codePage);
        std::mt19937 rng2(42);
        auto start = Clock::now();
        // begin and commit wrap all n appends in one change group, the figure compared with the
        // per-record appends above.
        t->begin();
        for (int i = 1; i <= n; ++i)
            t->append(purchase(i, rng2));
        t->commit();
        double s = since(start);
        std::printf("append, one change group     : %8.2f s  %10.0f records/s\n", s, n / s);
        fs::remove(p2);
    }
    const double mb = static_cast<double>(fs::file_size(path)) / 1e6;
    // The first cat fills the page cache and is not counted; the timed cat and the full read then
    // both read from the cache.
    catSeconds(path); // warm the cache for both readers alike
    double cat = catSeconds(path);
    {
        auto t = dbase::Table::open(path, schema->codePage);
        auto start = Clock::now();
        size_t fields = t->fields().size(), records = 0, check = 0;
        for (auto sc = t->scan(); sc.next();) {
            for (size_t f = 0; f < fields; ++f) {
                Value v = t->value(sc.record(), static_cast<int>(f));
                // The sum of the value kinds gives the loop a result, printed modulo 10.
                check += static_cast<size_t>(v.kind());
            }
            ++records;
        }
        double s = since(start);
        // MB/s uses the file size in decimal megabytes (bytes / 1e6), the same measure as the cat
        // line.
        std::printf("full read of every field     : %8.2f s  %10.0f records/s  %7.1f MB/s  (%zu)\n",
                    s, records / s, mb / s, check % 10);
    }
    std::printf("cat FILE > /dev/null         : %8.2f s  %29.1f MB/s  (%.1f MB)\n", cat, mb / cat,
                mb);
    fs::remove_all(dir);
    return 0;
}
