// An import over HTTP as whole processes beside curl and the sqlite3 shell
// doing the same work: N offer records served by a local server process
// (python3's http.server, HTTP/1.1 so that a client may keep its
// connection), imported into a data folder already holding many offers.
//
// Ours: an import run (what the import window runs: each record fetched
// into the data folder, then imported, in batches) as one process, on a
// fresh copy of the folder. The reference: one curl process fetching the same N addresses
// on one kept connection, then one sqlite3 process running the statements
// our import runs (the look-up by site number, the INSERT or UPDATE and the
// three follow-up UPDATEs of each record, turned into SQLite's dialect) in
// one transaction on a native copy of the rows, with an index per key
// column. Also `palvoritenda-db import` of the files curl fetched (one change
// group per record) beside sqlite3 alone. Runs interleaved; medians of wall
// and CPU time, peak memory and our ratios.
//
//   bench-import-vs [RECORDS] [OFFERS] [RUNS]     (default: 2000 records, 40000 offers, 3 runs)
//   bench-import-vs --run DIR BASE FIRST LAST     (an import run alone, as one process)

#include "demo_data.h"
#include "import/importrun.h"
#include "import/offer_import.h"
#include "import/record.h"
#include "import/statements.h"
#include "nativecopy.h"
#include "process.h"
#include "served_records.h"
#include "store/database.h"
#include "store/dates.h"
#include "store/literals.h"

#include <QCoreApplication>
#include <QString>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// An import run from FIRST to LAST on the records under BASE, as the import
// window starts it (the base address already known); prints how many were
// imported.
int runAlone(const char* dir, const char* base, qint64 first, qint64 last) {
    int argc = 1;
    char name[] = "bench-import-vs";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    store::Database db(QString::fromLocal8Bit(dir));
    db.reopenTables();
    const QString site = QString::fromLocal8Bit(base);
    const import::Hosts hosts{site, site, site, site};
    import::SiteBases bases;
    bases.keep(false, site);
    import::ImportRun run(db, hosts, bases);
    QObject::connect(&run, &import::ImportRun::finished, &app, &QCoreApplication::quit);
    import::RunPlan plan;
    plan.mode = import::RunMode::Range;
    plan.first = first;
    plan.last = last;
    run.start(plan);
    app.exec();
    std::printf("%d imported\n", run.imported());
    db.closeTables();
    return run.imported() > 0 ? 0 : 1;
}

// One of our statements in SQLite's dialect: text literals in single quotes,
// dates (#dd/mm/yyyy#) as the yyyymmdd integers of the native copy.
std::string forSqlite(const QString& st) {
    QString out;
    for (qsizetype i = 0; i < st.size();) {
        if (st[i] == QLatin1Char('"')) {
            QString text;
            for (++i; i < st.size(); ++i) {
                if (st[i] != QLatin1Char('"'))
                    text += st[i];
                else if (i + 1 < st.size() && st[i + 1] == QLatin1Char('"'))
                    text += st[++i];
                else {
                    ++i;
                    break;
                }
            }
            out += QLatin1Char('\'') + text.replace(QLatin1Char('\''), QLatin1String("''")) +
                   QLatin1Char('\'');
        } else if (st[i] == QLatin1Char('#')) {
            const QString d = st.mid(i + 1, 10); // dd/mm/yyyy
            out += d.mid(6, 4) + d.mid(3, 2) + d.mid(0, 2);
            i += 12;
        } else
            out += st[i++];
    }
    return out.toStdString();
}

// The statements our import runs for records 1..n of `served` against the
// rows of `native`, as one transaction; how many of the records update an
// offer already held.
int writeScript(const fs::path& served, int n, const fs::path& native, const fs::path& script) {
    sqlite3* db = nullptr;
    benchnative::check(sqlite3_open(native.c_str(), &db), db);
    const auto sites =
        benchnative::integerColumn(db, "select o_numzelt from offre where o_numzelt > 0");
    const auto offers =
        benchnative::integerColumn(db, "select o_nuoffre from offre where o_numzelt > 0");
    long long next =
        benchnative::integerColumn(db, "select coalesce(max(o_nuoffre), 0) + 1 from offre").front();
    sqlite3_close(db);
    std::map<long long, long long> held;
    for (size_t k = 0; k < sites.size(); ++k)
        held.emplace(sites[k], offers[k]);

    std::ofstream out(script);
    out << "begin;\n";
    int updates = 0;
    for (int i = 1; i <= n; ++i) {
        const QString file =
            QString::fromStdString((served / ("F" + std::to_string(i) + ".txt")).string());
        const import::OfferRow row = import::offerRow(import::RecordFields::fromFile(file), {});
        if (!row.wellFormed) continue;
        out << forSqlite(import::offerBySiteNumberStatement(row.siteNumber)) << ";\n";
        const auto found = held.find(row.siteNumber);
        const bool update = found != held.end();
        const long long offer = update ? found->second : next;
        if (update) {
            ++updates;
            out << forSqlite(import::updateImportedOfferStatement(offer, row)) << ";\n";
            if (row.rejected) continue;
        } else {
            if (row.rejected) continue;
            out << forSqlite(import::insertImportedOfferStatement(offer, row)) << ";\n";
            held.emplace(row.siteNumber, next++);
        }
        for (const QString& st : import::importFollowUpStatements(offer, row))
            out << forSqlite(st) << ";\n";
    }
    out << "commit;\n";
    return updates;
}

struct Sample {
    std::vector<double> wall, cpu;
    double peak = 0;
    void add(double w, double c, double p) {
        wall.push_back(w * 1000), cpu.push_back(c * 1000), peak = std::max(peak, p);
    }
    void add(const benchnative::Run& r) { add(r.wall, r.cpu, r.peakMiB); }
    double medianWall() const { return benchnative::median(wall); }
    double medianCpu() const { return benchnative::median(cpu); }
};

benchnative::Run ran(const std::vector<std::string>& argv) {
    std::fflush(stdout); // else the child writes our buffered lines again
    const benchnative::Run r = benchnative::runProcess(argv);
    if (r.status != 0)
        std::fprintf(stderr, "warning: %s ended with status %d\n", argv[0].c_str(), r.status);
    return r;
}

// What the check compares of an imported offer, as text, its dates left out
// (the native copy holds them as numbers).
const char* kCompared = "select o_numzelt, o_nuoffre, o_type, o_marque, o_produit, o_cb, "
                        "o_preuve, o_gestion, o_fraisp, o_rayon, o_adresse, o_conditi, o_cbcomp "
                        "from offre where o_numzelt >= 1 and o_numzelt <= ";

// The offers of site numbers 1..n in the folder, one line each in order, and
// how many offers it holds.
std::pair<std::vector<std::string>, long long> oursImported(const fs::path& dir, int n) {
    store::Database db(QString::fromStdString(dir.string()));
    db.reopenTables();
    const auto rs = db.select(QString::fromLatin1(kCompared) + QString::number(n));
    std::vector<std::string> lines;
    for (size_t r = 0; r < rs.rowCount(); ++r) {
        QString line;
        for (int c = 0; c < rs.columnCount(); ++c)
            line += rs.value(r, c).toText() + QLatin1Char('|');
        lines.push_back(line.toStdString());
    }
    const long long all = store::fieldInt(db.select("select count(*) as n from offre"), "n");
    db.closeTables();
    std::sort(lines.begin(), lines.end());
    return {lines, all};
}

std::pair<std::vector<std::string>, long long> nativeImported(const fs::path& file, int n) {
    sqlite3* db = nullptr;
    benchnative::check(sqlite3_open(file.c_str(), &db), db);
    sqlite3_stmt* s = nullptr;
    benchnative::check(
        sqlite3_prepare_v2(db, (kCompared + std::to_string(n)).c_str(), -1, &s, nullptr), db);
    std::vector<std::string> lines;
    while (sqlite3_step(s) == SQLITE_ROW) {
        std::string line;
        for (int c = 0; c < sqlite3_column_count(s); ++c) {
            const auto* t = sqlite3_column_text(s, c);
            line += (t ? reinterpret_cast<const char*>(t) : "") + std::string("|");
        }
        lines.push_back(line);
    }
    sqlite3_finalize(s);
    const long long all = benchnative::integerColumn(db, "select count(*) from offre").front();
    sqlite3_close(db);
    std::sort(lines.begin(), lines.end());
    return {lines, all};
}

void row(const char* name, const Sample& ours, const Sample& ref) {
    std::printf("%-48s %9.1f %9.1f %8.1f %9.1f %9.1f %8.1f %7.2f %7.2f\n", name, ours.medianWall(),
                ours.medianCpu(), ours.peak, ref.medianWall(), ref.medianCpu(), ref.peak,
                ours.medianWall() / ref.medianWall(), ours.medianCpu() / ref.medianCpu());
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::string(argv[1]) == "--run")
        return runAlone(argv[2], argv[3], std::atoll(argv[4]), std::atoll(argv[5]));
    const int records = argc > 1 ? std::atoi(argv[1]) : 2000;
    demo::Sizes sz;
    sz.offers = argc > 2 ? std::atoi(argv[2]) : 40000;
    sz.accounts = 5;
    sz.purchases = 0;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
    if (records < 1 || sz.offers < 0 || runs < 1) {
        std::fprintf(stderr, "usage: bench-import-vs [RECORDS] [OFFERS] [RUNS]\n");
        return 2;
    }

    const fs::path self = fs::canonical("/proc/self/exe");
    const fs::path tool = self.parent_path() / "palvoritenda-db";
    const fs::path work =
        fs::temp_directory_path() / ("pvd-bench-import-vs-" + std::to_string(::getpid()));
    const fs::path served = work / "served", base = work / "base", ours = work / "ours",
                   oursTool = work / "ours-tool", fetched = work / "fetched",
                   nativeBase = work / "base.sqlite", native = work / "native.sqlite",
                   script = work / "import.sql", curlConfig = work / "curl.cfg";
    fs::remove_all(work);
    fs::create_directories(work);
    benchimport::writeRecords(served, records);
    demo::generate(base, sz);
    benchnative::buildNative(base, nativeBase);
    const int updates = writeScript(served, records, nativeBase, script);

    benchimport::RecordServer server(served, "HTTP/1.1");
    if (server.port() == 0) {
        std::fprintf(stderr, "the local HTTP server did not start\n");
        return 1;
    }
    const std::string site = "http://127.0.0.1:" + std::to_string(server.port());
    std::vector<std::string> toolArgs = {tool.string(), "import", oursTool.string()};
    {
        std::ofstream cfg(curlConfig);
        for (int i = 1; i <= records; ++i) {
            const std::string name = "F" + std::to_string(i) + ".txt";
            cfg << "url = \"" << site << "/" << name << "\"\noutput = \""
                << (fetched / name).string() << "\"\n";
            toolArgs.push_back((fetched / name).string());
        }
    }
    const std::vector<std::string> runArgs = {self.string(), "--run", ours.string(),
                                              site,          "1",     std::to_string(records)};
    // One process for all the addresses: its connection stays open between them.
    const std::vector<std::string> curlArgs = {"curl", "--silent", "--fail", "--config",
                                               curlConfig.string()};
    const std::vector<std::string> sqliteArgs = {"sqlite3", native.string(),
                                                 ".read " + script.string()};

    std::printf("%d records (%d updating an offer held, %d new) on %d offers, %s, "
                "%d runs interleaved, medians\n",
                records, updates, records - updates, sz.offers, site.c_str(), runs);
    Sample run, curl, sqlite, reference, toolImport, curlTool;
    for (int r = 0; r < runs; ++r) {
        benchnative::copyFolder(base, ours);
        benchnative::copyFolder(base, oursTool);
        fs::copy_file(nativeBase, native, fs::copy_options::overwrite_existing);
        fs::remove_all(fetched);
        fs::create_directories(fetched);
        // Which side goes first changes every run.
        benchnative::Run o, c, s, t;
        if (r % 2 == 0) o = ran(runArgs);
        c = ran(curlArgs);
        s = ran(sqliteArgs);
        if (r % 2 == 1) o = ran(runArgs);
        t = ran(toolArgs);
        run.add(o), curl.add(c), sqlite.add(s), toolImport.add(t);
        reference.add(c.wall + s.wall, c.cpu + s.cpu, std::max(c.peakMiB, s.peakMiB));
        curlTool.add(c.wall + t.wall, c.cpu + t.cpu, std::max(c.peakMiB, t.peakMiB));
        if (r == 0) {
            // Both sides did the same work: the same rows for the records.
            const auto [oursRows, oursAll] = oursImported(ours, records);
            const auto [toolRows, toolAll] = oursImported(oursTool, records);
            const auto [nativeRows, nativeAll] = nativeImported(native, records);
            std::printf("after the import: %lld offers (run), %lld (tool), %lld (sqlite3); the %ld "
                        "imported rows %s\n",
                        oursAll, toolAll, nativeAll, long(nativeRows.size()),
                        oursRows == nativeRows && toolRows == nativeRows ? "the same on all sides"
                                                                         : "DIFFER");
        }
    }
    std::printf("%-48s %9s %9s %8s %9s %9s %8s %7s %7s\n", "ours / reference", "wall ms", "cpu ms",
                "peak MiB", "ref wall", "ref cpu", "ref MiB", "wall x", "cpu x");
    row("import run over HTTP / curl + sqlite3", run, reference);
    row("curl + palvoritenda-db import / curl + sqlite3", curlTool, reference);
    row("palvoritenda-db import / sqlite3", toolImport, sqlite);
    std::printf("curl alone: %.1f ms wall, %.1f ms cpu; sqlite3 alone: %.1f ms wall, %.1f ms "
                "cpu\n",
                curl.medianWall(), curl.medianCpu(), sqlite.medianWall(), sqlite.medianCpu());
    fs::remove_all(work);
    return 0;
}
