// What keeping statements whole across a crash costs: change statements over
// a generated data folder, timed, each committed with its journal (first
// images flushed, records written, table flushed, journal removed).
//
//   bench-changes [OFFERS] [FOLDER]

#include "dbase/table.h"
#include "demo_data.h"
#include "sql/engine.h"
#include "store/schema.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
    demo::Sizes sz;
    // Offer count comes from the first argument and is 20000 when it is absent; atoi turns text
    // that is not a number into 0. Accounts and purchases stay small because only offre and
    // bdvaleur are changed.
    sz.offers = argc > 1 ? std::atoi(argv[1]) : 20000;
    sz.accounts = 50;
    sz.purchases = 1000;
    const fs::path dir =
        argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "palvoritenda-bench-changes";
    demo::generate(dir, sz);
    std::vector<std::unique_ptr<dbase::Table>> tables;
    sql::Engine engine;
    for (const auto& s : store::schemas()) {
        tables.push_back(store::openTable(dir, s));
        // Each table is owned by `tables` and handed to the engine by reference under its schema
        // name, with its key columns.
        engine.attach(s.name, *tables.back(), s.keyColumns);
    }
    std::printf("data folder: %d offers\n%-52s %8s %10s\n", sz.offers, "statement", "rows", "ms");
    // Runs the statement `times` times, adds up the rows each run changed, and prints the mean
    // milliseconds per run. For example, 50 runs that each change one row print 50 rows.
    auto time = [&](const std::string& st, int times = 1) {
        auto t0 = Clock::now();
        int rows = 0;
        for (int i = 0; i < times; ++i)
            rows += engine.run(st).changes;
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        std::printf("%-52s %8d %10.1f\n", st.c_str(), rows, ms / times);
    };
    time("update offre set o_nbachat = o_nbachat + 1");
    time("update offre set o_marque = \"X\" where o_nuoffre = 17", 50);
    time("insert into bdvaleur (b_type, b_nuordre, b_libelle) values (9, 1, \"Y\")", 50);
    // The cut is nine tenths of the offer count: 20000 offers give `o_nuoffre > 18000`.
    time("delete from offre where o_nuoffre > " + std::to_string(sz.offers * 9 / 10));
    // Removes the generated folder, even when it was given as FOLDER.
    fs::remove_all(dir);
    return 0;
}
