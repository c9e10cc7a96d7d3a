// The purchases page over a large data folder: time to a filled, drawn list
// with no criterion and with an account criterion, a title-click re-sort, and
// the resident memory; beside each, the list statement run alone.
//
//   bench-purchases FOLDER
//
// FOLDER holds the four tables; made when missing with 100,000 offers, 200
// accounts and 1,000,000 purchases (seed 7), as
//   palvoritenda-demo FOLDER --offers 100000 --accounts 200 --purchases 1000000 --seed 7

#include "demo_data.h"
#include "purchases/purchasespage.h"
#include "store/database.h"
#include "ui/printtarget.h"
#include "ui/scripted.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QTableView>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <malloc.h>

namespace {

// Resident memory of this process, in MiB.
double residentMiB() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ')[0].toDouble() / 1024;
    return 0;
}

// Wall and processor time of one piece of work, in milliseconds: on a machine
// shared with other work the processor time is the steadier figure.
struct Timing {
    double wall = 0;
    double cpu = 0;
};

double cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

template <class Work> Timing timed(Work work) {
    QElapsedTimer t;
    const double cpu = cpuMs();
    t.start();
    work();
    return {t.nsecsElapsed() / 1e6, cpuMs() - cpu};
}

// Runs `work`, then draws the page as the window system would.
template <class Work> Timing timedAndDrawn(purchases::PurchasesPage& page, Work work) {
    return timed([&] {
        work();
        page.grid()->viewport()->repaint();
        QApplication::processEvents();
    });
}

Timing statementAlone(store::Database& db, const QString& statement, size_t* rows) {
    const Timing t = timed([&] { *rows = db.select(statement).rowCount(); });
    malloc_trim(0); // what the copy held goes back, so the next figure is the list's
    return t;
}

// The same join and sort on record numbers only: the engine's part before any row is copied.
QString recordNumbersOnly(const QString& statement) {
    QString s = statement;
    return s.replace("select * from", "select offcpt.rowid, offre.rowid, compte.rowid from");
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench-purchases FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    if (!std::filesystem::exists(folder / "offcpt.dbf")) {
        std::printf("generating %s ...\n", folder.c_str());
        demo::generate(folder,
                       {.offers = 100000, .accounts = 200, .purchases = 1000000, .seed = 7});
    }

    store::Database db(QDir(QString::fromStdString(folder.string())).absolutePath() + '/');
    QElapsedTimer t;
    t.start();
    db.reopenTables();
    std::printf("tables opened in %.0f ms, resident %.0f MiB\n", t.nsecsElapsed() / 1e6,
                residentMiB());

    ui::ScriptedPrompts prompts;
    ui::ScriptedDesktop desktop;
    ui::PdfFileTarget printer(QDir::temp().filePath("bench-purchases.pdf"));
    ui::Services services{db, prompts, desktop, printer};
    purchases::PurchasesPage page(services);
    page.resize(780, 480);
    page.show();
    QApplication::processEvents();
    const double before = residentMiB();

    std::printf("\nmilliseconds as wall / processor\n%-34s %8s %13s %13s %11s %13s %8s\n", "",
                "rows", "page", "alone", "ratio", "rowids only", "RSS MiB");
    auto report = [&](const char* what, Timing page_) {
        const double resident = residentMiB();
        size_t alone = 0, numbers = 0;
        // The statement alone, after the page: the same warm caches.
        const Timing a = statementAlone(db, page.list().statement(), &alone);
        const Timing n = statementAlone(db, recordNumbersOnly(page.list().statement()), &numbers);
        std::printf("%-34s %8zu %6.0f/%6.0f %6.0f/%6.0f %5.2f/%5.2f %6.0f/%6.0f %8.0f\n", what,
                    page.list().rows().rowCount(), page_.wall, page_.cpu, a.wall, a.cpu,
                    page_.wall / a.wall, page_.cpu / a.cpu, n.wall, n.cpu, resident);
    };

    report("filled, no criterion (first)", timedAndDrawn(page, [&] { page.fillPurchaseList(); }));
    report("filled, no criterion (again)", timedAndDrawn(page, [&] { page.fillPurchaseList(); }));
    malloc_trim(0);
    const double filled = residentMiB();

    // The first account's title, as a user would type its start.
    auto accounts = db.select("select * from compte order by co_nucpte");
    const QString prefix = store::fieldText(accounts, "co_intit").left(6);
    auto* box = page.findChild<QLineEdit*>("ecrachcompte");
    box->setText(prefix);
    report(qPrintable("account criterion \"" + prefix + "\""),
           timedAndDrawn(page, [&] { page.applyPurchaseCriteria(); }));
    box->clear();
    page.applyPurchaseCriteria();

    QHeaderView* titles = page.grid()->horizontalHeader();
    report("title click \"Mt Payé\"", timedAndDrawn(page, [&] { emit titles->sectionClicked(4); }));
    report("title click \"Mt Payé\" again (desc)",
           timedAndDrawn(page, [&] { emit titles->sectionClicked(4); }));
    report("title click \"Compte\"", timedAndDrawn(page, [&] { emit titles->sectionClicked(1); }));

    std::printf("\nresident before the list %.0f MiB, with it %.0f MiB: the list holds %.0f MiB\n",
                before, filled, filled - before);
    std::printf("list statement: %s\n", qPrintable(page.list().statement()));
    return 0;
}
