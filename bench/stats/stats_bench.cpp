// The two statistics commands over a data folder, timed until the five boxes
// and the chart, then the per-account list, are filled and painted; beside
// them the same statements run by `palvoritenda-db sql`, whole process (start,
// tables opened, statement, rows printed).
//
//   palvoritenda-demo big --offers 100000 --accounts 200 --purchases 1000000 --seed 7
//   bench-stats big [RUNS] [PNG]
//
// PNG, when given, receives the page showing the whole range's figures, to
// look at the chart's values at this size.

#include "stats/statements.h"
#include "stats/statspage.h"
#include "store/database.h"
#include "ui/printtarget.h"
#include "ui/scripted.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocale>
#include <QProcess>
#include <QTableView>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using stats::DateColumn;
using stats::Interval;

// Best and median of `runs` timings of `work`, in milliseconds.
struct Timing {
    // `best` is the fastest run and `median` the middle one, both in milliseconds.
    double best, median;
};
// Needs `runs` of at least 1, or `front` would read an empty vector. The median is the element at
// size/2, so with 4 sorted runs [1,2,3,4] it is 3, the upper of the two middle values.
Timing time(int runs, const std::function<void()>& work) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2]};
}

// The page painted as the window system would before the user sees it.
void paint(QWidget& page) {
    // `repaint` paints at once, and `processEvents` then handles whatever the paint or the
    // commands left queued, so the timing includes both.
    page.repaint();
    QApplication::processEvents();
}

} // namespace

int main(int argc, char** argv) {
    // Falls back to the offscreen platform, so the benchmark runs without a display. It must be
    // set before QApplication is built.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // The French locale is made the default before the page exists, so anything the page formats
    // uses it.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    // This is checked after QApplication has taken its own options out of argc and argv.
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench-stats DATA_FOLDER [RUNS]\n");
        return 2;
    }
    const QString folder = QDir(argv[1]).absolutePath();
    // Zero or text that is not a number becomes one run.
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    store::Database db(folder);
    QElapsedTimer opening;
    opening.start();
    // Only reopening the tables is timed, not building the Database.
    db.reopenTables();
    const double openMs = opening.nsecsElapsed() / 1e6;
    const qint64 purchases = store::fieldInt(db.select("select count(*) as nb from offcpt"), "nb");
    std::printf("data folder %s: %lld purchases, tables opened in %.0f ms\n", qPrintable(folder),
                static_cast<long long>(purchases), openMs);
    std::printf("(shared machine, 2 cores, other builds running: figures are indicative)\n\n");

    // The scripted prompts and desktop record calls instead of showing anything. The prompts are
    // read after the timings to detect a failed statement.
    ui::ScriptedPrompts prompts;
    ui::ScriptedDesktop desktop;
    ui::PdfFileTarget printer(QDir::temp().filePath("bench-stats.pdf"));
    ui::Services services{db, prompts, desktop, printer};
    stats::StatsPage page(services);
    // The page is sized, shown and painted once here, so the first timed run does not pay for the
    // first show.
    page.resize(760, 480);
    page.show();
    paint(page);

    // Paired by index with `names`; the loop below walks all three.
    const Interval periods[] = {
        stats::interval(DateColumn::Purchase, {}, true, {}, true),
        stats::interval(DateColumn::Purchase, QDate(2024, 1, 1), false, QDate(2024, 12, 31), false),
        stats::interval(DateColumn::Refund, {}, true, {}, true),
    };
    const char* names[] = {"purchase date, whole range", "purchase date, year 2024",
                           "refund date, whole range"};
    std::printf("%-28s %-22s %14s %14s\n", "period", "command", "best ms", "median ms");
    for (int p = 0; p < 3; ++p) {
        const Interval& period = periods[p];
        const Timing general = time(runs, [&] {
            page.showGeneralStatistics(period.column, period.start, period.end);
            paint(page);
        });
        const Timing accounts = time(runs, [&] {
            page.showAccountStatistics(period.column, period.start, period.end);
            paint(page);
        });
        std::printf("%-28s %-22s %14.0f %14.0f\n", names[p], "boxes and chart", general.best,
                    general.median);
        std::printf("%-28s %-22s %14.0f %14.0f\n", "", "per-account list", accounts.best,
                    accounts.median);
        // The row count comes from the last per-account run of this period.
        std::printf("%-28s %-22s %14s %14lld\n", "", "  rows in the list", "",
                    static_cast<long long>(page.accountGrid()->model()->rowCount()));
    }
    // A third argument is the PNG path. The whole-range figures are shown again, because the loop
    // ended on the refund period.
    if (argc > 3) {
        page.showGeneralStatistics(periods[0].column, periods[0].start, periods[0].end);
        paint(page);
        page.grab().save(argv[3]);
    }
    // Checked once after all timings, and only the first recorded message is printed.
    if (!prompts.calls().isEmpty()) {
        std::fprintf(stderr, "a statement failed: %s\n", qPrintable(prompts.calls().front().text));
        return 1;
    }

    std::printf("\nthe same statements through %s sql (whole process)\n", PALVORITENDA_DB);
    const Interval& whole = periods[0];
    const std::pair<const char*, QString> statements[] = {
        {"general", stats::generalStatement(whole)},
        {"refund count", stats::refundCountStatement(whole)},
        {"per account", stats::accountStatement(whole, stats::AccountSort::Title, false)},
    };
    std::printf("%-28s %-22s %14s %14s\n", "period", "statement", "best ms", "median ms");
    // Every run starts a new process, so its time includes start-up and opening the tables.
    // `failed` stays set once any run exits with a nonzero code.
    for (const auto& [name, statement] : statements) {
        bool failed = false;
        const Timing t = time(runs, [&] {
            QProcess tool;
            tool.start(PALVORITENDA_DB, {"sql", folder, statement});
            // A timeout of -1 waits until the process ends, however long it takes.
            tool.waitForFinished(-1);
            failed = failed || tool.exitCode() != 0;
        });
        std::printf("%-28s %-22s %14.0f %14.0f%s\n", names[0], name, t.best, t.median,
                    failed ? "  (failed)" : "");
    }
    return 0;
}
