// Whole processes, side by side: each statement run by `palvoritenda-db sql`
// on a data folder, and by the sqlite3 shell on a native database file
// holding the same rows with indexes on the key columns. Both print every
// row to /dev/null. Each figure is the median of RUNS alternating runs:
// wall seconds, CPU seconds (user + system) and peak resident memory.
//
//   bench-shell FOLDER [RUNS]
//
// FOLDER is a data folder (palvoritenda-demo big --offers 100000 --accounts 200
// --purchases 1000000 --seed 7); FOLDER.sqlite is built beside it the first
// time. The machine's other work shows in these figures: run them on a quiet
// machine, and read a spread between runs as noise.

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

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench-shell FOLDER [RUNS]\n");
        return 2;
    }
    const fs::path folder = fs::absolute(argv[1]);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const fs::path native = folder.string() + ".sqlite";
    const std::string tool = (fs::absolute(argv[0]).parent_path() / "palvoritenda-db").string();
    if (!fs::exists(native)) {
        std::printf("building %s\n", native.c_str());
        benchnative::buildNative(folder, native);
    }

    struct Case {
        const char* name;
        std::string statement;
    };
    const std::vector<Case> cases = {
        {"look-up by o_numzelt", "select * from offre where o_numzelt = 77777"},
        {"max(oc_nu)", "select max(oc_nu) as nb from offcpt"},
        {"one account's name", "select co_intit from compte where co_nucpte = 17"},
        {"offers list, sort 1",
         "select * from offre order by  o_type  ,   o_marque   ,  o_produit "},
        {"statistics per account",
         "select oc_nucpt,co_intit, count(oc_nuoffre) as nbachat, sum(oc_mtp) as mtachat ,  "
         "sum(oc_mtremb) as mtremb  from offcpt, compte where  compte.co_nucpte=offcpt.oc_nucpt "
         " group by co_intit  order by co_intit "},
        {"purchases join",
         "select * from offcpt , offre , compte  where offcpt.oc_nuoffre=offre.o_nuoffre  and "
         "offcpt.oc_nucpt= compte.co_nucpte order by oc_datea "},
    };
    std::printf("medians of %d alternating runs; a shared machine makes these noisy\n", runs);
    std::printf("%-24s %9s %9s %9s | %9s %9s %9s | %6s %6s\n", "statement", "wall s", "cpu s",
                "peak MiB", "wall s", "cpu s", "peak MiB", "wall", "cpu");
    std::printf("%-24s %29s | %29s |\n", "", "ours", "sqlite3 shell");
    for (const auto& c : cases) {
        std::vector<double> ow, oc, op, sw, sc, sp;
        for (int i = 0; i < runs; ++i) {
            Run o = runProcess({tool, "sql", folder.string(), c.statement});
            Run s = runProcess({"sqlite3", native.string(), sql::translate(c.statement).text});
            if (o.status || s.status)
                std::printf("  (exit status %d / %d for %s)\n", o.status, s.status, c.name);
            ow.push_back(o.wall), oc.push_back(o.cpu), op.push_back(o.peakMiB);
            sw.push_back(s.wall), sc.push_back(s.cpu), sp.push_back(s.peakMiB);
        }
        std::printf("%-24s %9.3f %9.3f %9.1f | %9.3f %9.3f %9.1f | %6.2f %6.2f\n", c.name,
                    median(ow), median(oc), median(op), median(sw), median(sc), median(sp),
                    median(ow) / std::max(1e-4, median(sw)),
                    median(oc) / std::max(1e-4, median(sc)));
        std::fflush(stdout);
    }
    return 0;
}
