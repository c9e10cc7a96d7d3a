// Palvoritenda: the data lives beside the executable.

#include "app/datafolder.h"
#include "app/forms.h"
#include "app/tfprincip.h"
#include "store/helpers.h"
#include "ui/desktop.h"
#include "ui/printtarget.h"
#include "ui/prompts.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("Palvoritenda");
    QApplication::setApplicationVersion(PALVORITENDA_VERSION);
    ui::installFrenchTranslations(application);

    ui::QtPrompts prompts;
    ui::QtDesktop desktop;
    ui::DefaultPrinterTarget printer;
    app::AppForms forms(app::dataFolderPath(store::programFolder()), prompts, desktop, printer);
    forms.principal()->show();
    return application.exec();
}
