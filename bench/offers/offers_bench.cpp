// The offers page over a large generated folder: from "apply criteria" to a
// filled list for three criteria, a title-click re-sort, and the memory the
// list holds; beside each, the same statement run by `palvoritenda-db sql` as
// a whole process.
//
//   bench-offers [OFFERS] [FOLDER]

#include "demo_data.h"
#include "offers/offerspage.h"
#include "store/database.h"
#include "ui/printtarget.h"
#include "ui/scripted.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// Reads the VmRSS line of /proc/self/status; rfind at position 0 tests for the prefix, and stol
// after the six characters of "VmRSS:" skips the spaces and stops at " kB". Gives 0 when no such
// line is found.
long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// Seconds of `palvoritenda-db sql FOLDER STATEMENT` as a whole process, output discarded.
double toolSeconds(const QString& folder, const QString& statement) {
    // Output goes to the null device, so the figure covers the tool writing every row but no
    // reading of it here; waitForFinished(-1) waits with no time limit.
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(QCoreApplication::applicationDirPath() + "/palvoritenda-db",
            {"sql", folder, statement});
    p.waitForFinished(-1);
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    // Offscreen unless a platform is already chosen, so the page can be shown without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int offers = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir temporary;
    // A given FOLDER is used as it stands and never generated; otherwise the temporary folder,
    // which is removed when `temporary` goes out of scope.
    const QString folder = argc > 2 ? QString(argv[2]) : temporary.path();
    if (argc <= 2) {
        std::printf("generating %d offers...\n", offers);
        demo::generate(folder.toStdString(), {.offers = offers, .accounts = 200, .purchases = 0});
    }

    store::Database db(folder);
    db.reopenTables();
    ui::ScriptedPrompts prompts;
    ui::ScriptedDesktop desktop;
    // The PDF target always lies in the temporary folder, even when FOLDER is given.
    ui::PdfFileTarget printer(QDir(temporary.path()).filePath("x.pdf"));
    ui::Services services{db, prompts, desktop, printer};
    offers::OffersPage page(services);
    page.resize(777, 500);
    page.show();
    // Taken once the page is shown but before any list is filled, as the baseline for the memory
    // figure.
    const long before = residentKiB();

    auto box = [&](const char* name) { return page.findChild<QLineEdit*>(name); };
    struct Case {
        const char* name;
        std::function<void()> set;
    };
    const Case cases[] = {
        {"no criterion", [] {}},
        {"brand prefix \"DA\"", [&] { box("ecroffmarq")->setText("DA"); }},
        {"offers not expired",
         [&] { page.findChild<QCheckBox*>("chnonperime")->setChecked(true); }},
    };
    std::printf("%-24s %8s %10s %12s %6s\n", "offers list", "rows", "page (s)", "tool (s)",
                "ratio");
    // Both criteria are reset before each case's setter runs, so cases do not add up: the third
    // case has the expiry box alone, with no brand prefix.
    for (const Case& c : cases) {
        box("ecroffmarq")->clear();
        page.findChild<QCheckBox*>("chnonperime")->setChecked(false);
        c.set();
        QElapsedTimer t;
        // The page figure covers applying the criteria and the pending events it leaves; the row
        // count is read between the two.
        t.start();
        page.applyOfferCriteria();
        const int rows = page.grid()->model()->rowCount();
        QCoreApplication::processEvents();
        const double pageSeconds = t.nsecsElapsed() / 1e9;
        // The page's own list statement, so the tool runs exactly what the page ran.
        const double tool = toolSeconds(folder, page.list().statement());
        std::printf("%-24s %8d %10.3f %12.3f %6.2f\n", c.name, rows, pageSeconds, tool,
                    pageSeconds / tool);
    }
    // Measured after the last case, so the list then holds only the offers that are not expired.
    const long filled = residentKiB();

    // The unfiltered list is refilled untimed, so the click re-sorts every offer.
    page.findChild<QCheckBox*>("chnonperime")->setChecked(false);
    box("ecroffmarq")->clear();
    page.applyOfferCriteria();
    QElapsedTimer t;
    t.start();
    // Emits the header's own click signal for column 1, as a mouse click would.
    emit page.grid()->horizontalHeader()->sectionClicked(1); // MARQUE
    QCoreApplication::processEvents();
    const double resort = t.nsecsElapsed() / 1e9;
    // Read after the click, so the statement carries the new sort.
    const double tool = toolSeconds(folder, page.list().statement());
    std::printf("%-24s %8d %10.3f %12.3f %6.2f\n", "title click MARQUE",
                page.grid()->model()->rowCount(), resort, tool, resort / tool);
    // The row count printed here comes from the re-sorted full list, while `filled` was taken with
    // the filtered list.
    std::printf("resident memory: %ld KiB before the lists, %ld KiB with %d offers listed "
                "(+%ld KiB)\n",
                before, filled, page.grid()->model()->rowCount(), filled - before);
    return 0;
}
