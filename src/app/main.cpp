// Palvoritenda: the data folder is chosen here, once, and passed down.

#include "app/datafolder.h"
#include "app/datalock.h"
#include "app/forms.h"
#include "app/tfprincip.h"
#include "store/paths.h"
#include "ui/desktop.h"
#include "ui/printtarget.h"
#include "ui/prompts.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QProcessEnvironment>
#include <cstdio>

namespace {

// Said on the terminal too, for a start from a script where no one sees the box.
void tell(ui::Prompts& prompts, const QString& message) {
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
    prompts.error(QStringLiteral("Palvoritenda"), message);
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("Palvoritenda");
    QApplication::setApplicationVersion(PALVORITENDA_VERSION);
    QApplication::setWindowIcon(QIcon(":/palvoritenda.svg"));
    QGuiApplication::setDesktopFileName("palvoritenda");
    ui::installFrenchTranslations(application);

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8("Gestion des offres de remboursement."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption folderOption(
        "dossier",
        QString::fromUtf8("Le dossier des données (sinon PALVORITENDA_DATA, le dossier du "
                          "programme ou ~/.local/share/palvoritenda)."),
        "DOSSIER");
    parser.addOption(folderOption);
    parser.process(application);

    const QString programFolder = store::programFolder();
    const auto env = QProcessEnvironment::systemEnvironment();
    app::DataFolderFacts facts;
    facts.option = parser.value(folderOption);
    facts.environment = env.value("PALVORITENDA_DATA");
    facts.programFolder = programFolder;
    facts.programFolderWritable = QFileInfo(programFolder).isWritable();
    facts.xdgDataHome = env.value("XDG_DATA_HOME");
    facts.home = QDir::homePath();
    const QString dataFolder = app::chooseDataFolder(facts);

    ui::QtPrompts prompts;
    QString why;
    if (!app::prepareDataFolder(dataFolder, &why)) {
        tell(prompts,
             QString::fromUtf8("Le dossier des données ne peut pas être utilisé.\n%1").arg(why));
        return 1;
    }
    // Taken before any window exists and kept past the last one, so the start-up
    // pass, every command and the shutdown run as the folder's only writer.
    const auto folderLock = app::lockDataFolder(dataFolder, prompts);
    if (!folderLock) return 1;

    app::StartOptions options;
    options.guideFile = app::guideFileFor(programFolder);
    options.offerExistingData = !app::holdsTables(dataFolder);
    ui::QtDesktop desktop;
    ui::DefaultPrinterTarget printer;
    app::AppForms forms(dataFolder, prompts, desktop, printer, options);
    forms.principal()->show();
    return application.exec();
}
