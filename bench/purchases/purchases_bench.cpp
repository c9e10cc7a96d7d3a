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
#include "store/helpers.h"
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
#include <filesystem>

namespace {

// Resident memory of this process, in MiB.
double residentMiB() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ')[0].toDouble() / 1024;
    return 0;
}

// Runs `work`, then draws the page as the window system would; milliseconds.
template <class Work> double timedAndDrawn(purchases::PurchasesPage& page, Work work) {
    QElapsedTimer t;
    t.start();
    work();
    page.grid()->viewport()->repaint();
    QApplication::processEvents();
    return t.nsecsElapsed() / 1e6;
}

double statementAlone(store::Database& db, const QString& statement, size_t* rows) {
    QElapsedTimer t;
    t.start();
    auto rs = db.select(statement);
    *rows = rs->rowCount();
    return t.nsecsElapsed() / 1e6;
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

    std::printf("\n%-34s %9s %10s %12s %7s %9s\n", "", "rows", "page (ms)", "alone (ms)", "ratio",
                "RSS MiB");
    auto report = [&](const char* what, double pageMs) {
        size_t alone = 0;
        // The statement alone, after the page: the same warm caches.
        const double aloneMs = statementAlone(db, page.list().statement(), &alone);
        std::printf("%-34s %9zu %10.0f %12.0f %7.2f %9.0f\n", what,
                    page.list().result()->rowCount(), pageMs, aloneMs, pageMs / aloneMs,
                    residentMiB());
    };

    report("filled, no criterion (first)", timedAndDrawn(page, [&] { page.fillPurchaseList(); }));
    report("filled, no criterion (again)", timedAndDrawn(page, [&] { page.fillPurchaseList(); }));
    const double filled = residentMiB();

    // The first account's title, as a user would type its start.
    auto accounts = db.select("select * from compte order by co_nucpte");
    const QString prefix = store::fieldText(*accounts, "co_intit").left(6);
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
