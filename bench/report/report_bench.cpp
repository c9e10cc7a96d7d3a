// A long offer list with barcodes printed to PDF over a generated data
// folder: seconds per page and the process's peak memory. Given a folder,
// keeps the PDFs there with one sample of every other document beside them.
//
//   bench-report [PAGES] [FOLDER]

#include "demo_data.h"
#include "output/documents.h"
#include "store/database.h"
#include "ui/printtarget.h"
#include "ui/scripted.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

using Clock = std::chrono::steady_clock;

namespace {

// Wall seconds from t to now on the steady clock.
double seconds(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Peak resident size of this process, in KiB on Linux; a high-water mark that never goes down.
long peakKib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv) {
    // Offscreen only when there is neither a display nor a chosen platform.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Defaults to 100 pages; atoi gives 0 for text that is not a number.
    const int pages = argc > 1 ? std::atoi(argv[1]) : 100;
    QTemporaryDir temporary;
    // A given FOLDER keeps the PDFs; otherwise they go to the temporary folder and are removed on
    // exit.
    const QString out = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temporary.path();
    QDir().mkpath(out);

    // Four offers in five carry a barcode: enough of them for the pages asked.
    const int perPage = output::rowsPerPage(output::ListKind::Barcodes);
    // The data is always generated in the temporary folder, even when FOLDER is given.
    const QString data = temporary.filePath("donnees");
    // With 10 rows per page, 100 pages need 1,000 barcoded offers; 1,000 × 5 / 4 + 50 = 1,300
    // offers are made, about 1,040 of them carrying a barcode.
    demo::generate(data.toStdString(), {pages * perPage * 5 / 4 + 50, 5, 200, 1});
    store::Database db(data + "/");
    db.reopenTables();
    auto rs = db.select("select o_nuoffre from offre where length(o_cb)>0 order by o_nuoffre");
    if (static_cast<int>(rs.rowCount()) < pages * perPage) {
        std::fprintf(stderr, "not enough offers with a barcode\n");
        return 1;
    }
    // The offer number of the last barcoded offer needed; bounding by it leaves exactly pages ×
    // perPage offers that carry a barcode.
    const qint64 last = rs.value(pages * perPage - 1, 0).toInteger();
    const output::OfferSelection selection{QString("o_nuoffre<=%1").arg(last),
                                           " order by o_nuoffre"};
    ui::ScriptedPrompts prompts;
    // Taken after generation and loading, so that work is already in the peak.
    const long before = peakKib();

    std::printf("offer list with barcodes, %d pages of %d offers, to PDF\n", pages, perPage);
    // Three runs, each overwriting the same PDF, so later runs show the time with warm caches.
    for (int run = 1; run <= 3; ++run) {
        const QString path = QDir(out).filePath("codes-barres.pdf");
        ui::PdfFileTarget target(path);
        const auto t = Clock::now();
        // Any outcome other than Printed ends the bench with status 1.
        if (output::printOfferList(db, output::ListKind::Barcodes, false, selection, target,
                                   prompts) != output::PrintOutcome::Printed) {
            std::fprintf(stderr, "nothing printed\n");
            return 1;
        }
        const double s = seconds(t);
        std::printf("  run %d: %.3f s, %.2f ms per page, PDF %.1f KiB\n", run, s, 1000 * s / pages,
                    QFileInfo(path).size() / 1024.0);
    }
    // The peak covers the whole process, generation included, so the two figures bound the
    // printing rather than measure it alone.
    std::printf("peak memory: %.1f MiB (%.1f MiB before printing)\n", peakKib() / 1024.0,
                before / 1024.0);

    if (argc > 2) {
        // One sample of every other document, to look at.
        const struct {
            output::ListKind kind;
            const char* file;
        } lists[] = {{output::ListKind::Simple, "liste-simple.pdf"},
                     {output::ListKind::Detailed, "liste-detaillee.pdf"},
                     {output::ListKind::LargeSimple, "liste-simple-grande.pdf"},
                     {output::ListKind::LargeDetailed, "liste-detaillee-grande.pdf"}};
        for (const auto& l : lists) {
            ui::PdfFileTarget target(QDir(out).filePath(l.file));
            // Offers up to number 60, sorted by brand.
            output::printOfferList(db, l.kind, false, {"o_nuoffre<=60", " order by o_marque"},
                                   target, prompts);
        }
        for (const char* report : {"etatrib", "etatpage"}) {
            ui::PdfFileTarget target(QDir(out).filePath(QString(report) + ".pdf"));
            output::printBankDetails(db, report, 1, target, prompts);
        }
        for (bool vertical : {false, true}) {
            ui::PdfFileTarget target(
                QDir(out).filePath(vertical ? "enveloppe-verticale.pdf" : "enveloppe.pdf"));
            // The two envelope layouts, each with its own pair of numbers beside the vertical
            // flag.
            output::printEnvelope(db, 1, {vertical ? 20.0 : 5.0, vertical ? 3.0 : 10.0, vertical},
                                  target, prompts);
        }
    }
    return 0;
}
