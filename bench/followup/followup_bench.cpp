// The refund follow-up page over a large data folder. Three figures:
//  1. In one process, tables open: the page filled (list and three grids)
//     and painted, beside the sqlite3 shell running the same four statements
//     on the native copy as a whole process (start, statements, rows to
//     /dev/null).
//  2. Whole processes: the application started (start-up pass, lists
//     filled) and the page shown, against the application started without
//     showing it: wall and CPU seconds, peak resident memory.
//  3. The ratios the targets are read from.
//
//   palvoritenda-demo big --offers 100000 --accounts 200 --purchases 1000000 --seed 7
//   bench-followup FOLDER [RUNS]
//
// FOLDER.sqlite, the native copy, is built beside the folder the first time.

#include "app/datafolder.h"
#include "app/forms.h"
#include "app/tfprincip.h"
#include "followup/followuppage.h"
#include "followup/statements.h"
#include "nativecopy.h"
#include "process.h"
#include "sql/translate.h"
#include "store/database.h"
#include "store/schema.h"
#include "ui/printtarget.h"
#include "ui/scripted.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTableView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The day the ages count to: fixed, so that every run reads the same rows.
const QDate Today(2026, 6, 1);

using benchnative::median;
using benchnative::Run;
using benchnative::runProcess;

double cpuSeconds() {
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

void paint(QWidget& w) {
    w.repaint();
    QApplication::processEvents();
}

// The application started as a user starts it; with `showPage`, the
// follow-up page shown once the lists are filled.
int childRun(const QString& dataFolder, bool showPage) {
    const QString folder = app::dataFolderPath(dataFolder);
    ui::ScriptedPrompts prompts;
    ui::ScriptedDesktop desktop;
    ui::PdfFileTarget printer{folder + "impression.pdf"};
    auto forms = std::make_unique<app::AppForms>(folder, prompts, desktop, printer);
    app::TFprincip* w = forms->principal();
    w->show();
    QElapsedTimer timer;
    timer.start();
    while (w->startUpPending() && timer.elapsed() < 120000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    QApplication::processEvents();
    if (showPage) {
        w->followUpPage()->setToday(Today);
        w->findChild<QTabWidget*>("PagePrincipal")->setCurrentWidget(w->followUpPage());
        paint(*w);
    }
    const bool failed = !prompts.calls().isEmpty();
    w->close();
    forms.reset();
    return failed ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    if (argc >= 4 && std::string(argv[1]) == "--child")
        return childRun(QString::fromLocal8Bit(argv[2]), std::string(argv[3]) == "page");
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench-followup FOLDER [RUNS]\n");
        return 2;
    }
    const fs::path folder = fs::absolute(argv[1]);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const fs::path native = folder.string() + ".sqlite";
    if (!fs::exists(native)) {
        std::printf("building %s\n", native.c_str());
        benchnative::buildNative(folder, native);
    }

    // 1. The page in this process.
    store::Database db(QString::fromStdString(folder.string()) + '/');
    db.reopenTables();
    ui::ScriptedPrompts prompts;
    ui::ScriptedDesktop desktop;
    ui::PdfFileTarget printer(QDir::temp().filePath("bench-followup.pdf"));
    ui::Services services{db, prompts, desktop, printer};
    followup::FollowUpPage page(services);
    page.setToday(Today);
    page.resize(900, 600);
    const followup::Period period = page.period();
    std::vector<double> fillWall, fillCpu;
    page.show(); // a first fill, not counted
    paint(page);
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        const double cpu = cpuSeconds();
        page.reload();
        paint(page);
        fillWall.push_back(t.nsecsElapsed() / 1e9);
        fillCpu.push_back(cpuSeconds() - cpu);
    }
    if (!prompts.calls().isEmpty()) {
        std::fprintf(stderr, "a statement failed: %s\n", qPrintable(prompts.calls().front().text));
        return 1;
    }
    const auto& totals = page.totals();
    std::printf("data folder %s, ages counted to %s, delay %d days\n", folder.c_str(),
                qPrintable(Today.toString(Qt::ISODate)), period.delayDays);
    std::printf("followed %lld (%lld late); list rows %d, accounts %d, handlers %d\n",
                static_cast<long long>(totals.count), static_cast<long long>(totals.lateCount),
                page.grid()->model()->rowCount(), page.accountGrid()->model()->rowCount(),
                page.handlerGrid()->model()->rowCount());
    std::printf("medians of %d runs; a shared machine makes these noisy\n\n", runs);

    std::string script;
    for (const QString& st : {followup::listStatement(period, followup::FollowUpSort::Age, false),
                              followup::totalsStatement(period), followup::accountStatement(period),
                              followup::handlerStatement(period)})
        script += sql::translate(st.toStdString()).text + ";\n";
    std::vector<double> shellWall, shellCpu, shellPeak;
    for (int i = 0; i < runs; ++i) {
        const Run s = runProcess({"sqlite3", native.string(), script});
        if (s.status) std::printf("  (sqlite3 exit status %d)\n", s.status);
        shellWall.push_back(s.wall), shellCpu.push_back(s.cpu), shellPeak.push_back(s.peakMiB);
    }
    std::printf("%-44s %9s %9s %9s\n", "", "wall s", "cpu s", "peak MiB");
    std::printf("%-44s %9.3f %9.3f %9s\n", "page filled and painted (tables open)",
                median(fillWall), median(fillCpu), "");
    std::printf("%-44s %9.3f %9.3f %9.1f\n", "sqlite3 shell, same 4 statements, process",
                median(shellWall), median(shellCpu), median(shellPeak));

    // 2. Whole application processes, with and without the page.
    const std::string exe = fs::read_symlink("/proc/self/exe").string();
    std::vector<double> withWall, withCpu, withPeak, withoutWall, withoutCpu, withoutPeak;
    for (int i = 0; i < runs; ++i) {
        const Run a = runProcess({exe, "--child", folder.string(), "none"});
        const Run b = runProcess({exe, "--child", folder.string(), "page"});
        if (a.status || b.status) std::printf("  (exit status %d / %d)\n", a.status, b.status);
        withoutWall.push_back(a.wall), withoutCpu.push_back(a.cpu),
            withoutPeak.push_back(a.peakMiB);
        withWall.push_back(b.wall), withCpu.push_back(b.cpu), withPeak.push_back(b.peakMiB);
    }
    std::printf("%-44s %9.3f %9.3f %9.1f\n", "application started, page not shown",
                median(withoutWall), median(withoutCpu), median(withoutPeak));
    std::printf("%-44s %9.3f %9.3f %9.1f\n", "application started, page shown", median(withWall),
                median(withCpu), median(withPeak));

    std::printf("\nratios\n");
    std::printf("  page fill / sqlite3 shell, wall %.2f, cpu %.2f   (target 1.5)\n",
                median(fillWall) / std::max(1e-4, median(shellWall)),
                median(fillCpu) / std::max(1e-4, median(shellCpu)));
    std::printf("  page shown minus not shown / sqlite3 shell, wall %.2f, cpu %.2f\n",
                (median(withWall) - median(withoutWall)) / std::max(1e-4, median(shellWall)),
                (median(withCpu) - median(withoutCpu)) / std::max(1e-4, median(shellCpu)));
    std::printf("  peak memory with the page / without, %.2f   (target 2)\n",
                median(withPeak) / std::max(1e-4, median(withoutPeak)));
    return 0;
}
