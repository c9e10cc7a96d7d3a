// The application's list statements over a large generated data folder, each
// beside the same statement over the same rows in native SQLite tables (in
// memory, with indexes on the key columns), as a ratio.
//
//   bench-sql [OFFERS] [ACCOUNTS] [PURCHASES] [FOLDER]

#include "demo_data.h"
#include "nativecopy.h"
#include "sql/engine.h"
#include "sql/translate.h"
#include "store/schema.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using benchnative::check;
using benchnative::copyTable;
using Clock = std::chrono::steady_clock;

namespace {

// Seconds since `t`, as a fraction, on the steady clock.
double seconds(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Best of a few runs, in milliseconds, and the row count.
template <class F> std::pair<double, size_t> best(int runs, F f) {
    // Starts above any real timing, so the first run always replaces it. `rows` keeps the count
    // from the last run only.
    double b = 1e30;
    size_t rows = 0;
    for (int i = 0; i < runs; ++i) {
        auto t = Clock::now();
        rows = f();
        b = std::min(b, seconds(t) * 1000);
    }
    return {b, rows};
}

} // namespace

int main(int argc, char** argv) {
    demo::Sizes sz;
    // Each size falls back to its default when its argument is absent, and becomes 0 when the text
    // is not a number.
    sz.offers = argc > 1 ? std::atoi(argv[1]) : 100000;
    sz.accounts = argc > 2 ? std::atoi(argv[2]) : 200;
    sz.purchases = argc > 3 ? std::atoi(argv[3]) : 1000000;
    fs::path dir =
        argc > 4 ? fs::path(argv[4]) : fs::temp_directory_path() / "palvoritenda-bench-sql";
    std::printf("data folder: %d offers, %d accounts, %d purchases\n", sz.offers, sz.accounts,
                sz.purchases);
    auto t0 = Clock::now();
    demo::generate(dir, sz);
    std::printf("generated in %.1f s\n", seconds(t0));

    // Each table is owned by `tables` and handed to the engine by reference.
    std::vector<std::unique_ptr<dbase::Table>> tables;
    sql::Engine engine;
    for (const auto& s : store::schemas()) {
        tables.push_back(store::openTable(dir, s));
        engine.attach(s.name, *tables.back(), s.keyColumns);
    }
    sqlite3* native = nullptr;
    // The SQLite connection is in memory and opened without its per-connection mutex. The native
    // copies exist only until it is closed at the end.
    sqlite3_open_v2(":memory:", &native,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    sql::prepareConnection(native);
    t0 = Clock::now();
    // Every schema's rows are copied through the engine into the native connection, and the copy
    // is timed as a whole.
    for (const auto& s : store::schemas())
        copyTable(engine, native, s);
    std::printf("native copy made in %.1f s\n\n", seconds(t0));

    // `list` marks the statements that return many rows. Unless BENCH_ONLY is set, these get 3
    // runs instead of 20.
    struct Case {
        const char* name;
        std::string statement;
        bool list;
    };
    // With the default 100000 offers this is 947 + 50000 = 50947.
    const int someSite = 947 + sz.offers / 2;
    const std::vector<Case> cases = {
        {"offers list, default sort",
         "select * from offre order by  o_type  ,   o_marque   ,  o_produit ", true},
        {"offers list, brand prefix",
         "select * from offre where  upper(o_marque) like \"B%\" order by  o_type  ,   o_marque   "
         ",  o_produit ",
         true},
        {"purchases list (join)",
         "select * from offcpt , offre , compte  where offcpt.oc_nuoffre=offre.o_nuoffre  and "
         "offcpt.oc_nucpt= "
         "compte.co_nucpte order by oc_datea ",
         true},
        {"statistics per account",
         "select oc_nucpt,co_intit, count(oc_nuoffre) as nbachat, sum(oc_mtp) as mtachat ,  "
         "sum(oc_mtremb) as mtremb "
         " from offcpt, compte where  compte.co_nucpte=offcpt.oc_nucpt  and (oc_datea between "
         "#01/01/2022# and "
         "#31/12/2022# )  group by co_intit  order by co_intit ",
         true},
        {"nextKey (max of oc_nu)", "select max(oc_nu) as nb from offcpt", false},
        {"look-up by o_numzelt", "select * from offre where o_numzelt=" + std::to_string(someSite),
         false},
    };

    std::printf("%-28s %10s %12s %12s %7s\n", "statement", "rows", "ours (ms)", "native (ms)",
                "ratio");
    // BENCH_ONLY=text runs only the statements whose name holds it (for profiling).
    const char* only = std::getenv("BENCH_ONLY");
    for (const auto& c : cases) {
        // A substring match on the case name: BENCH_ONLY=join keeps only "purchases list (join)".
        if (only && !std::strstr(c.name, only)) continue;
        const int runs = only ? 3 : c.list ? 3 : 20;
        // Our side is timed as the engine's query plus taking its row count.
        auto ours = best(runs, [&] { return engine.query(c.statement)->rowCount(); });
        // The translation is done once, outside the timing. Each native run still prepares, steps
        // and finalizes the statement itself.
        std::string translated = sql::translate(c.statement).text;
        auto theirs = best(runs, [&] {
            sqlite3_stmt* st = nullptr;
            check(sqlite3_prepare_v2(native, translated.c_str(), -1, &st, nullptr), native);
            size_t n = sql::collectRows(st)->rowCount();
            sqlite3_finalize(st);
            return n;
        });
        // A difference in counts is only noted; both timings are still printed.
        if (ours.second != theirs.second)
            std::printf("  (row counts differ: %zu / %zu)\n", ours.second, theirs.second);
        // A ratio above 1 means our engine is slower: 12 ms against 4 ms prints 3.00.
        std::printf("%-28s %10zu %12.2f %12.2f %7.2f\n", c.name, ours.second, ours.first,
                    theirs.first, ours.first / theirs.first);
    }
    sqlite3_close(native);
    return 0;
}
