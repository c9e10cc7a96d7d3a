// Bulk work as whole processes beside the sqlite3 shell doing the same on the
// same rows (a native copy of the folder, with an index on every key column,
// oc_nuoffre included), interleaved, each on a fresh copy: the purge of the
// ended offers (ours through "Opérations Diverses"' code, the shell running
// the same statements in one transaction), a DELETE and an UPDATE of 250,000
// purchases, the purchases of one offer and their count, the offers list.
// Prints wall and CPU medians, peak memory, and our ratio to the shell.
//
//   bench-bulk [OFFERS] [PURCHASES] [RUNS]
//   bench-bulk --purge DIR YYYYMMDD   (the purge alone, as one process)

#include "app/maintenance.h"
#include "demo_data.h"
#include "nativecopy.h"
#include "process.h"
#include "sql/engine.h"
#include "store/database.h"
#include "store/schema.h"

#include <QDate>
#include <QString>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Usage {
    double wall = 0, cpu = 0; // seconds
    long peakKiB = 0;
};

// Runs argv as a child with its output thrown away; its wall and CPU time and
// peak memory.
Usage runProcess(const std::vector<std::string>& argv, const std::string& input = {}) {
    std::fflush(stdout); // else the child writes our buffered lines again
    const auto t0 = Clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        if (!input.empty()) {
            FILE* in = std::freopen(input.c_str(), "r", stdin);
            if (!in) ::_exit(127);
        }
        if (!std::freopen("/dev/null", "w", stdout)) ::_exit(127);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage ru {};
    ::wait4(pid, &status, 0, &ru);
    Usage u;
    u.wall = std::chrono::duration<double>(Clock::now() - t0).count();
    u.cpu = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec +
            ru.ru_stime.tv_usec / 1e6;
    u.peakKiB = ru.ru_maxrss;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "warning: %s ended with status %d\n", argv[0].c_str(), status);
    return u;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

int purgeAlone(const char* dir, const char* ymd) {
    const int v = std::atoi(ymd);
    store::Database db(QString::fromLocal8Bit(dir));
    db.reopenTables();
    const auto n = app::purgeOffers(db, QDate(v / 10000, v / 100 % 100, v % 100), {});
    std::printf("%d\n", n ? *n : -1);
    return n ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--purge") return purgeAlone(argv[2], argv[3]);
    demo::Sizes sz;
    sz.offers = argc > 1 ? std::atoi(argv[1]) : 40000;
    sz.accounts = 50;
    sz.purchases = argc > 2 ? std::atoi(argv[2]) : 300000;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
    const fs::path self = fs::canonical("/proc/self/exe");
    const fs::path tool = self.parent_path() / "palvoritenda-db";
    const fs::path work =
        fs::temp_directory_path() / ("pvd-bench-bulk-" + std::to_string(getpid()));
    const fs::path base = work / "base", ours = work / "ours", nativeBase = work / "base.sqlite",
                   native = work / "native.sqlite";
    fs::create_directories(work);
    demo::generate(base, sz);

    // The native copy, with an index on every key column.
    {
        std::vector<std::unique_ptr<dbase::Table>> tables;
        sql::Engine engine;
        sqlite3* db = nullptr;
        benchnative::check(sqlite3_open(nativeBase.c_str(), &db), db);
        for (const auto& s : store::schemas()) {
            tables.push_back(store::openTable(base, s));
            engine.attach(s.name, *tables.back(), s.keyColumns);
            benchnative::copyTable(engine, db, s);
        }
        sqlite3_close(db);
    }

    // The purge date leaving about a quarter of the offers ended; the same
    // statements as the purge runs, for the shell.
    sqlite3* db = nullptr;
    benchnative::check(sqlite3_open(nativeBase.c_str(), &db), db);
    const auto ends = benchnative::integerColumn(
        db, "select o_datefin from offre where o_datefin <> 19900101 order by "
            "o_datefin");
    const long long date = ends[ends.size() / 4];
    const auto ended =
        benchnative::integerColumn(db, "select o_nuoffre from offre where o_datefin < " +
                                           std::to_string(date) + " and o_datefin <> 19900101");
    const auto kept = benchnative::integerColumn(
        db, "select distinct oc_nuoffre from offcpt where oc_topremb = 'N'");
    const long long someOffer =
        benchnative::integerColumn(db, "select oc_nuoffre from offcpt group by oc_nuoffre "
                                       "order by count(*) desc limit 1")
            .front();
    sqlite3_close(db);
    const fs::path purgeScript = work / "purge.sql";
    int purgeable = 0;
    {
        std::ofstream out(purgeScript);
        out << "begin;\n";
        for (long long o : ended) {
            out << "select count(*) from offcpt where oc_nuoffre=" << o << " and oc_topremb='N';\n";
            if (std::binary_search(kept.begin(), kept.end(), o)) continue;
            ++purgeable;
            out << "delete from offre where o_nuoffre=" << o << ";\n"
                << "delete from offcpt where oc_nuoffre=" << o << ";\n";
        }
        out << "commit;\n";
    }
    const std::string d = std::to_string(date);

    struct Work {
        std::string name;
        std::vector<std::string> oursArgs; // the folder is `ours`
        std::string nativeSql;             // or a script when it starts with '@'
        bool changes;
    };
    const std::string offer = std::to_string(someOffer);
    const std::vector<Work> works = {
        {"purge of " + std::to_string(purgeable) + " ended offers",
         {self.string(), "--purge", ours.string(), d},
         "@" + purgeScript.string(),
         true},
        {"DELETE of 250,000 purchases",
         {tool.string(), "sql", ours.string(), "delete from offcpt where oc_nu <= 250000"},
         "delete from offcpt where oc_nu <= 250000",
         true},
        {"UPDATE of 250,000 purchases",
         {tool.string(), "sql", ours.string(),
          "update offcpt set oc_mtp = oc_mtp + 1 where oc_nu <= 250000"},
         "update offcpt set oc_mtp = oc_mtp + 1 where oc_nu <= 250000",
         true},
        {"purchases of one offer",
         {tool.string(), "sql", ours.string(), "select * from offcpt where oc_nuoffre = " + offer},
         "select * from offcpt where oc_nuoffre = " + offer,
         false},
        {"purchase count of one offer",
         {tool.string(), "sql", ours.string(),
          "select count(*) from offcpt where oc_nuoffre = " + offer},
         "select count(*) from offcpt where oc_nuoffre = " + offer,
         false},
        {"offers list",
         {tool.string(), "sql", ours.string(), "select * from offre order by o_marque, o_produit"},
         "select * from offre order by o_marque, o_produit",
         false},
    };
    std::printf("%d offers, %d purchases, purge date %s, %d runs interleaved, medians\n", sz.offers,
                sz.purchases, d.c_str(), runs);
    std::printf("%-34s %9s %9s %9s %9s %9s %9s %7s %7s\n", "work", "wall ms", "cpu ms", "peak MiB",
                "sh wall", "sh cpu", "sh MiB", "wall x", "cpu x");
    for (const auto& w : works) {
        std::vector<double> ow, oc, nw, nc;
        long opeak = 0, npeak = 0;
        for (int r = 0; r < runs; ++r) {
            benchnative::copyFolder(base, ours);
            fs::copy_file(nativeBase, native, fs::copy_options::overwrite_existing);
            const Usage o = runProcess(w.oursArgs);
            Usage n;
            if (w.nativeSql[0] == '@')
                n = runProcess({"sqlite3", native.string()}, w.nativeSql.substr(1));
            else
                n = runProcess({"sqlite3", native.string(), w.nativeSql});
            ow.push_back(o.wall * 1000), oc.push_back(o.cpu * 1000);
            nw.push_back(n.wall * 1000), nc.push_back(n.cpu * 1000);
            opeak = std::max(opeak, o.peakKiB), npeak = std::max(npeak, n.peakKiB);
        }
        std::printf("%-34s %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f %7.2f %7.2f\n", w.name.c_str(),
                    median(ow), median(oc), opeak / 1024.0, median(nw), median(nc), npeak / 1024.0,
                    median(ow) / median(nw), median(oc) / median(nc));
    }
    fs::remove_all(work);
    return 0;
}
