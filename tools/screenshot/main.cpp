// palvoritenda-screenshot OUTPUT_FOLDER [DATA_FOLDER]
// Starts the main window offscreen on the data folder (a temporary one filled
// with demo data when none is given) and writes one PNG per page and per window.

#include "accounts/accountspage.h"
#include "accounts/tfcremodcpte.h"
#include "accounts/tfliste.h"
#include "app/datafolder.h"
#include "app/forms.h"
#include "app/tfapropos.h"
#include "app/tfprincip.h"
#include "demo_data.h"
#include "import/importpage.h"
#include "import/tfimpquozelt.h"
#include "store/database.h"
#include "ui/printtarget.h"
#include "ui/scripted.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLocale>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>

namespace {

// What a window's line needs: the application, and a place to keep the
// windows it makes itself.
struct Shots {
    app::AppForms& forms;
    std::vector<std::unique_ptr<QWidget>> owned;
    template <class T> T* own(T* w) {
        owned.emplace_back(w);
        return w;
    }
    accounts::Tfcremodcpte* accountWindow() {
        return forms.principal()->findChild<accounts::Tfcremodcpte*>();
    }
};

// The windows other than the main one, each made ready as its opener would:
// add a line per new window (or per mode worth seeing).
const std::vector<std::pair<const char*, std::function<QWidget*(Shots&)>>> windows = {
    {"cremodcpte-creation",
     [](Shots& s) -> QWidget* {
         s.accountWindow()->setMode(ui::Mode::Create);
         return s.accountWindow();
     }},
    {"cremodcpte-modification",
     [](Shots& s) -> QWidget* {
         store::Query& accounts = s.forms.principal()->accountsPage()->list();
         accounts.setCurrentRow(1);
         s.accountWindow()->setMode(ui::Mode::Change);
         s.accountWindow()->setListQuery(&accounts);
         return s.accountWindow();
     }},
    {"liste-comptes",
     [](Shots& s) -> QWidget* {
         auto* picker = s.own(new accounts::TFliste(s.forms.services()));
         picker->setKind(accounts::PickKind::Account);
         return picker;
     }},
    {"liste-offres",
     [](Shots& s) -> QWidget* {
         auto* picker = s.own(new accounts::TFliste(s.forms.services()));
         picker->setKind(accounts::PickKind::Offer);
         return picker;
     }},
    {"impquozelt",
     [](Shots& s) -> QWidget* {
         auto* page = s.forms.principal()->findChild<import::ImportPage*>();
         page->progressWindow()->setPlan({import::RunMode::Range, {}, {}, 1200, 1260});
         return page->progressWindow(); // hidden again before its run would start
     }},
    {"apropos",
     [](Shots& s) -> QWidget* { return s.forms.principal()->findChild<QDialog*>("Tfapropos"); }},
};

QString slug(const QString& caption) {
    QString s = caption.normalized(QString::NormalizationForm_KD).toLower();
    QString out;
    for (QChar c : s) {
        if (c.isLetterOrNumber() && c.unicode() < 128)
            out += c;
        else if (!out.endsWith('-') && (c.isSpace() || c.isPunct() || c == '/'))
            out += '-';
    }
    while (out.endsWith('-'))
        out.chop(1);
    return out;
}

int written = 0;

bool save(QWidget* w, const QString& folder, const QString& name) {
    QString path = QDir(folder).filePath(name + ".png");
    if (!w->grab().save(path)) {
        QTextStream(stderr) << "cannot write " << path << "\n";
        return false;
    }
    QTextStream(stdout) << path << "\n";
    ++written;
    return true;
}

// Every page of the tab widget, nested page controls included.
bool shootPages(QWidget* window, QTabWidget* tabs, const QString& folder, const QString& prefix) {
    bool ok = true;
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        QString name =
            prefix + QString("-%1-").arg(i + 1, 2, 10, QChar('0')) + slug(tabs->tabText(i));
        auto nested = tabs->widget(i)->findChildren<QTabWidget*>(Qt::FindDirectChildrenOnly);
        if (nested.isEmpty()) ok = save(window, folder, name) && ok;
        for (QTabWidget* inner : nested)
            ok = shootPages(window, inner, folder, name) && ok;
    }
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    QStringList args = application.arguments();
    if (args.size() < 2 || args.size() > 3) {
        QTextStream(stderr) << "usage: palvoritenda-screenshot OUTPUT_FOLDER [DATA_FOLDER]\n";
        return 2;
    }
    QString output = args[1];
    if (!QDir().mkpath(output)) {
        QTextStream(stderr) << "cannot create " << output << "\n";
        return 1;
    }
    QTemporaryDir temporary;
    QString data = args.size() == 3 ? args[2] : temporary.path();
    if (args.size() == 2)
        demo::generate(temporary.path().toStdString(),
                       {.offers = 60, .accounts = 8, .purchases = 150});

    ui::ScriptedPrompts prompts;
    ui::ScriptedDesktop desktop;
    ui::PdfFileTarget printer(QDir(temporary.path()).filePath("impression.pdf"));
    app::AppForms forms(app::dataFolderPath(data), prompts, desktop, printer);
    Shots shots{forms, {}};
    app::TFprincip* principal = forms.principal();
    principal->show();
    principal->startUp();

    bool ok = shootPages(principal, principal->findChild<QTabWidget*>("PagePrincipal"), output,
                         "principal");
    for (const auto& [name, window] : windows) {
        QWidget* w = window(shots);
        w->show();
        ok = save(w, output, name) && ok;
        w->hide();
    }
    // Leave the data folder as it was found: no settings written on the way out.
    principal->hide();
    QTextStream(stdout) << written << " pictures\n";
    return ok ? 0 : 1;
}
