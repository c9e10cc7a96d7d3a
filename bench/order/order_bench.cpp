// The cost of the French order and of accent-blind criteria, as whole
// processes in the same run: the offers list sorted by brand and product by
// `palvoritenda-db sql` in the French order, beside the same statement in
// byte order on our engine and beside the sqlite3 shell sorting a native copy
// of the rows with its NOCASE collation; the brand criterion as the pages
// now write it beside the statement they wrote before. Each figure is the
// median of RUNS alternating runs: wall seconds and CPU seconds (user +
// system); every row goes to /dev/null.
//
//   bench-order FOLDER [RUNS] [BEFORE]
//
// FOLDER is made (100,000 offers, 200 accounts, 10,000 purchases, seed 7)
// when it holds no tables; FOLDER.sqlite, the native copy, beside it the
// first time. BEFORE, when given, is a palvoritenda-db built before the
// French order: the statements of "before" then run on it (otherwise on
// ours, with byte order asked for).

#include "demo_data.h"
#include "nativecopy.h"
#include "process.h"
#include "sql/engine.h"
#include "sql/translate.h"
#include "store/schema.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using benchnative::median;
using benchnative::Run;
using benchnative::runProcess;

struct Side {
    std::vector<std::string> argv;
};

struct Case {
    const char* name;
    Side ours, reference;
    const char* referenceName;
    double target; // the ratio of wall times not to exceed
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench-order FOLDER [RUNS] [BEFORE]\n");
        return 2;
    }
    const fs::path folder = fs::absolute(argv[1]);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::string tool = (fs::absolute(argv[0]).parent_path() / "palvoritenda-db").string();
    const std::string before = argc > 3 ? fs::absolute(argv[3]).string() : tool;
    if (demo::existingTableFiles(folder).empty()) {
        std::printf("making %s\n", folder.c_str());
        std::fflush(stdout);
        fs::create_directories(folder);
        demo::generate(folder, {100000, 200, 10000, 7});
    }
    const fs::path native = folder.string() + ".sqlite";
    if (!fs::exists(native)) {
        std::printf("building %s\n", native.c_str());
        std::fflush(stdout);
        benchnative::buildNative(folder, native);
    }
    auto ours = [&](const std::string& st) { return Side{{tool, "sql", folder.string(), st}}; };
    auto old = [&](const std::string& st) { return Side{{before, "sql", folder.string(), st}}; };
    auto shell = [&](const std::string& st) {
        return Side{{"sqlite3", native.string(), sql::translate(st).text}};
    };
    // Byte order asked for on our engine stands for the order before, unless
    // an older program was given.
    const bool olderGiven = before != tool;
    auto binary = [&](std::string columns) {
        if (olderGiven) return columns;
        std::string out;
        size_t start = 0;
        while (start <= columns.size()) {
            size_t comma = columns.find(',', start);
            if (comma == std::string::npos) comma = columns.size();
            out += (start ? ", " : "") + columns.substr(start, comma - start) + " collate binary";
            start = comma + 1;
        }
        return out;
    };

    const std::string byBrand = "select * from offre order by  o_marque  , o_produit ";
    const std::string pageOrder = " order by  o_type  ,   o_marque   ,  o_produit ";
    const std::vector<Case> cases = {
        {"brand, product", ours(byBrand),
         old("select * from offre order by " + binary("o_marque,o_produit")), "byte order", 1.3},
        {"brand, product", ours(byBrand),
         shell("select * from offre order by o_marque collate nocase, o_produit collate nocase"),
         "sqlite3 NOCASE", 1.5},
        {"brand criterion",
         ours(R"(select * from offre where  fold(o_marque) like "B%")" + pageOrder),
         old(R"(select * from offre where  upper(o_marque) like "B%" order by )" +
             binary("o_type,o_marque,o_produit")),
         "before", 1.2},
        {"brand criterion, count",
         ours(R"(select count(*) as nb from offre where  fold(o_marque) like "B%")"),
         old(R"(select count(*) as nb from offre where  upper(o_marque) like "B%")"), "before",
         1.2},
    };

    std::printf("medians of %d alternating runs, whole processes; a shared machine makes "
                "these noisy\n",
                runs);
    std::printf("%-24s %8s %8s | %8s %8s %-16s | %6s %6s %6s\n", "case", "wall s", "cpu s",
                "wall s", "cpu s", " reference", "wall", "cpu", "target");
    for (const auto& c : cases) {
        std::vector<double> ow, oc, rw, rc;
        for (int i = 0; i < runs; ++i) {
            const Run o = runProcess(c.ours.argv), r = runProcess(c.reference.argv);
            if (o.status || r.status)
                std::printf("  (exit status %d / %d for %s)\n", o.status, r.status, c.name);
            ow.push_back(o.wall), oc.push_back(o.cpu), rw.push_back(r.wall), rc.push_back(r.cpu);
        }
        const double wall = median(ow) / std::max(1e-4, median(rw));
        const double cpu = median(oc) / std::max(1e-4, median(rc));
        std::printf("%-24s %8.3f %8.3f | %8.3f %8.3f  %-15s | %6.2f %6.2f %6.2f%s\n", c.name,
                    median(ow), median(oc), median(rw), median(rc), c.referenceName, wall, cpu,
                    c.target, wall <= c.target ? "" : "  over");
        std::fflush(stdout);
    }
    return 0;
}
