// The application started on a data folder, offscreen, with scripted answers:
// seconds from the main window's creation to its lists filled (the start-up
// pass done), and the process's resident memory then and at its peak.
//
//   QT_QPA_PLATFORM=offscreen bench-app FOLDER

#include "app/datafolder.h"
#include "app/forms.h"
#include "app/tfprincip.h"
#include "ui/printtarget.h"
#include "ui/scripted.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <sys/resource.h>

namespace {

// Resident memory now, in MiB, from /proc.
double residentMiB() {
    QFile f("/proc/self/statm");
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toDouble() * 4096 / (1024 * 1024) : 0;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench-app FOLDER\n");
        return 2;
    }
    const QString folder = app::dataFolderPath(QString::fromLocal8Bit(argv[1]));
    ui::ScriptedPrompts prompts;
    ui::ScriptedDesktop desktop;
    ui::PdfFileTarget printer{folder + "impression.pdf"};
    QElapsedTimer timer;
    timer.start();
    auto forms = std::make_unique<app::AppForms>(folder, prompts, desktop, printer);
    app::TFprincip* w = forms->principal();
    w->show();
    w->activateWindow();
    while (w->startUpPending() && timer.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    QApplication::processEvents(); // the lists paint their first rows
    const double filled = timer.elapsed() / 1000.0;
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("lists filled in %.3f s; resident %.1f MiB, peak %.1f MiB\n", filled, residentMiB(),
                double(ru.ru_maxrss) / 1024);
    w->close(); // as the user quits: lists closed before the tables
    forms.reset();
    return 0;
}
