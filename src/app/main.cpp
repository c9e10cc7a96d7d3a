// Palvoritenda: the data lives beside the executable.

#include "app/datafolder.h"
#include "app/datalock.h"
#include "app/forms.h"
#include "app/tfprincip.h"
#include "store/helpers.h"
#include "ui/desktop.h"
#include "ui/printtarget.h"
#include "ui/prompts.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("Palvoritenda");
    QApplication::setApplicationVersion(PALVORITENDA_VERSION);
    QApplication::setWindowIcon(QIcon(":/palvoritenda.svg"));
    QGuiApplication::setDesktopFileName("palvoritenda");
    ui::installFrenchTranslations(application);

    ui::QtPrompts prompts;
    const QString dataFolder = app::dataFolderPath(store::programFolder());
    // Taken before any window exists and kept past the last one, so the start-up
    // pass, every command and the shutdown run as the folder's only writer.
    const auto folderLock = app::lockDataFolder(dataFolder, prompts);
    if (!folderLock) return 1;

    ui::QtDesktop desktop;
    ui::DefaultPrinterTarget printer;
    app::AppForms forms(dataFolder, prompts, desktop, printer);
    forms.principal()->show();
    return application.exec();
}
