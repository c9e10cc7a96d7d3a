// "Faire Une sauvegarde" then "Recharger une sauvegarde" on a data folder, run
// from the main window with scripted answers (every volume question answered
// OK): seconds and MB/s of table files, the restore's reopening and lists
// included. Compare with palvoritenda-db backup/restore of the same folder.
//
//   QT_QPA_PLATFORM=offscreen bench-backup-window FOLDER ARCHIVE.pvd

#include "app/datafolder.h"
#include "app/forms.h"
#include "app/tfprincip.h"
#include "ui/printtarget.h"
#include "ui/scripted.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench-backup-window FOLDER ARCHIVE.pvd\n");
        return 2;
    }
    const QString folder = app::dataFolderPath(QString::fromLocal8Bit(argv[1]));
    // Made absolute so that the path answered to the file question, and the volume names built
    // from it below, do not depend on the working directory.
    const QString archive = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
    qint64 bytes = 0;
    // Only the table files are counted, before the backup, so both runs report MB/s of table
    // bytes, not of archive bytes.
    for (const QFileInfo& f : QDir(folder).entryInfoList({"*.dbf", "*.mdx", "*.dbt"}, QDir::Files))
        bytes += f.size();
    const double mb = bytes / 1e6;

    ui::ScriptedPrompts prompts;
    ui::ScriptedDesktop desktop;
    ui::PdfFileTarget printer{folder + "impression.pdf"};
    auto forms = std::make_unique<app::AppForms>(folder, prompts, desktop, printer);
    app::TFprincip* w = forms->principal();
    w->show();
    // Runs the start-up pass before either button is clicked, so its work stays outside both
    // timings.
    w->startUp();

    auto run = [&](const char* button, const char* what) {
        // Cleared so that the counts and errors printed below belong to this run alone; then one
        // file answer and 10,000 OK answers, one for each volume question the run may ask.
        prompts.clear();
        prompts.answerFile(archive);
        for (int i = 0; i < 10000; ++i)
            prompts.answerOkCancel(true);
        QElapsedTimer timer;
        timer.start();
        // The elapsed time is read as soon as click returns, so only the work done inside the
        // click is counted.
        w->findChild<QPushButton*>(button)->click();
        const double s = timer.elapsed() / 1000.0;
        int questions = 0;
        for (const auto& call : prompts.calls())
            questions += call.kind == ui::ScriptedPrompts::Kind::OkCancel;
        std::printf("%-8s %8.2f s %8.1f MB/s of tables (%.1f MB, %d volume questions)\n", what, s,
                    mb / s, mb, questions);
        for (const auto& call : prompts.calls())
            if (call.kind == ui::ScriptedPrompts::Kind::Error)
                std::printf("  error: %s\n", qPrintable(call.text));
    };
    run("SSauvegarder", "backup");
    qint64 packed = 0;
    // The first volume is the archive itself; each later one replaces the last three characters
    // with a three-digit number, so for "a.pvd" volume 2 is "a.002". The loop ends at the first
    // number with no file.
    for (int n = 1;
         QFileInfo::exists(n == 1 ? archive : archive.chopped(3) + QString::asprintf("%03d", n));
         ++n)
        packed +=
            QFileInfo(n == 1 ? archive : archive.chopped(3) + QString::asprintf("%03d", n)).size();
    std::printf("archive  %.1f MB\n", packed / 1e6);
    run("SRecharger", "restore");
    // Drops the OK answers left over before the window closes.
    prompts.clear();
    w->close();
    forms.reset();
    return 0;
}
