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
#include "app/tfprogression.h"
#include "demo_data.h"
#include "import/importpage.h"
#include "import/tfimpquozelt.h"
#include "offers/offerspage.h"
#include "offers/tfchquozelt.h"
#include "offers/tfoffre.h"
#include "output/tfmailoffre.h"
#include "purchases/purchasespage.h"
#include "purchases/tfachat.h"
#include "purchases/tfsaisieremb.h"
#include "store/database.h"
#include "ui/printtarget.h"
#include "ui/scripted.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstring>
#include <functional>

namespace {

// What a window's line needs: the application, and a place to keep the
// windows it makes itself.
struct Shots {
    app::AppForms& forms;
    // Windows a line makes with new are kept here and deleted with the Shots, which main keeps
    // until it returns.
    std::vector<std::unique_ptr<QWidget>> owned;
    template <class T> T* own(T* w) {
        owned.emplace_back(w);
        return w;
    }
    // Looked up among the main window's children on each call, so every line gets the same window.
    accounts::Tfcremodcpte* accountWindow() {
        return forms.principal()->findChild<accounts::Tfcremodcpte*>();
    }
    purchases::PurchasesPage* purchasesPage() { return forms.principal()->purchasesPage(); }
    // The purchase list on a purchase whose refund has come, as a change opens it.
    qint64 refundedPurchase() {
        store::Query& list = purchasesPage()->list();
        for (int r = 0; r < int(list.rows().rowCount()); ++r) {
            list.setCurrentRow(r);
            if (store::fieldInt(list.rows(), "oc_mtremb") > 0) break;
        }
        return purchasesPage()->currentPurchase();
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
         // Row 1 is the second account listed, opened for change together with the list it came
         // from.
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
    {"offre-creation",
     [](Shots& s) -> QWidget* {
         auto* w = s.forms.principal()->offersPage()->offerWindow();
         w->setMode(ui::Mode::Create);
         return w;
     }},
    {"offre-modification",
     [](Shots& s) -> QWidget* {
         offers::OffersPage* page = s.forms.principal()->offersPage();
         // Row 2 is the third offer listed.
         page->list().setCurrentRow(2);
         page->offerWindow()->setMode(ui::Mode::Change);
         page->offerWindow()->setListQuery(&page->list());
         return page->offerWindow();
     }},
    {"offre-modification-achats",
     [](Shots& s) -> QWidget* {
         offers::OffersPage* page = s.forms.principal()->offersPage();
         store::Query& list = page->list();
         // Stops on the first offer with more than one purchase; if there is none, the last offer
         // is used.
         for (int r = 0; r < int(list.rows().rowCount()); ++r) {
             list.setCurrentRow(r);
             if (store::fieldInt(list.rows(), "o_nbachat") > 1) break;
         }
         offers::Tfoffre* w = page->offerWindow();
         w->setMode(ui::Mode::Change);
         w->setListQuery(&list);
         // Shown first: each opening starts on the first page.
         w->show();
         // The tab widget and its purchases page are found by object name.
         auto* pages = w->findChild<QTabWidget*>("PageControl1");
         pages->setCurrentWidget(w->findChild<QWidget*>("tabachatsoffre"));
         return w;
     }},
    {"chquozelt",
     [](Shots& s) -> QWidget* {
         auto* w = s.forms.principal()->offersPage()->findChild<offers::TfChQuozelt*>();
         w->setNumber(345);
         return w;
     }},
    {"achat-creation",
     [](Shots& s) -> QWidget* {
         s.purchasesPage()->purchaseWindow()->setMode(ui::Mode::Create);
         return s.purchasesPage()->purchaseWindow();
     }},
    {"achat-creation-pour-offre",
     [](Shots& s) -> QWidget* {
         auto* w = s.purchasesPage()->purchaseWindow();
         w->setMode(ui::Mode::CreateForOffer);
         const store::Rows& rows = s.purchasesPage()->list().rows();
         // The offer of the purchase list's current row, or 0 when the list is at its end.
         w->setOfferNumber(rows.eof() ? 0 : store::fieldInt(rows, "oc_nuoffre"));
         return w;
     }},
    {"achat-modification",
     [](Shots& s) -> QWidget* {
         auto* w = s.purchasesPage()->purchaseWindow();
         w->setMode(ui::Mode::Change);
         w->setPurchaseNumber(s.refundedPurchase());
         w->setListQuery(&s.purchasesPage()->list());
         return w;
     }},
    {"saisie-remboursement",
     [](Shots& s) -> QWidget* {
         auto* w = s.purchasesPage()->refundWindow();
         w->setPurchaseNumber(s.purchasesPage()->currentPurchase());
         w->setListQuery(&s.purchasesPage()->list());
         return w;
     }},
    {"mailoffre",
     [](Shots& s) -> QWidget* {
         auto* mail = s.forms.principal()->findChild<output::Tfmailoffre*>("Tfmailoffre");
         // The first offer listed; none in an empty data folder.
         const store::Rows& offers = s.forms.principal()->offersPage()->list().rows();
         mail->setOffer(offers.eof() ? 0 : store::fieldInt(offers, "o_nuoffre"));
         return mail;
     }},
    {"impquozelt",
     [](Shots& s) -> QWidget* {
         auto* page = s.forms.principal()->findChild<import::ImportPage*>();
         page->progressWindow()->setPlan({import::RunMode::Range, {}, {}, 1200, 1260});
         return page->progressWindow(); // hidden again before its run would start
     }},
    {"progression",
     [](Shots& s) -> QWidget* {
         auto* w = s.forms.principal()->findChild<app::TfProgression*>();
         w->begin("Sauvegarde", QString::fromUtf8("Sauvegarde des données en cours..."), [] {});
         w->setProgress(42, 100);
         return w;
     }},
    {"apropos",
     [](Shots& s) -> QWidget* { return s.forms.principal()->findChild<QDialog*>("Tfapropos"); }},
};

// Makes a file-name part from a tab caption. NFKD splits accented letters so the ASCII base is
// kept and the accent dropped; other non-ASCII letters go, and each run of spaces, punctuation and
// '/' becomes one '-'. For example, "Données / Achats" gives "donnees-achats".
QString slug(const QString& caption) {
    QString s = caption.normalized(QString::NormalizationForm_KD).toLower();
    QString out;
    for (QChar c : s) {
        if (c.isLetterOrNumber() && c.unicode() < 128)
            out += c;
        else if (!out.endsWith('-') && (c.isSpace() || c.isPunct() || c == '/'))
            out += '-';
    }
    // Only trailing '-' are removed; a caption starting with a space keeps a leading one.
    while (out.endsWith('-'))
        out.chop(1);
    return out;
}

// The count of pictures saved so far, printed at the end.
int written = 0;

// Renders the widget with grab and writes it as folder/name.png. On success the path goes to
// stdout; on failure a message goes to stderr.
bool save(QWidget* w, const QString& folder, const QString& name) {
    QString path = QDir(folder).filePath(name + ".png");
    if (!w->grab().save(path)) {
        QTextStream(stderr) << "palvoritenda-screenshot: cannot write " << path << "\n";
        return false;
    }
    QTextStream(stdout) << path << "\n";
    ++written;
    return true;
}

// Every page of the tab widget, nested page controls included.
bool shootPages(QWidget* window, QTabWidget* tabs, const QString& folder, const QString& prefix) {
    // Each tab is made current in turn, and the whole window is grabbed, not just the page.
    bool ok = true;
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        // Prefix "principal" and a third tab "&Offres" give "principal-03-offres"; the '&'
        // shortcut marker is removed before slug.
        QString name = prefix + QString("-%1-").arg(i + 1, 2, 10, QChar('0')) +
                       slug(tabs->tabText(i).remove('&'));
        // A page holding its own tab widgets is not saved itself. Each of its inner pages is,
        // named after it, as in "principal-03-offres-01-liste".
        auto nested = tabs->widget(i)->findChildren<QTabWidget*>(Qt::FindDirectChildrenOnly);
        // save comes before && ok, so one failure does not stop later pages from being shot.
        if (nested.isEmpty()) ok = save(window, folder, name) && ok;
        for (QTabWidget* inner : nested)
            ok = shootPages(window, inner, folder, name) && ok;
    }
    return ok;
}

} // namespace

constexpr const char* kUsage = "usage: palvoritenda-screenshot OUTPUT_FOLDER [DATA_FOLDER]\n";

// The command line is read before the application exists, so a wrong one is
// told alone and quickly.
int main(int argc, char** argv) {
    // Help anywhere comes first. Any other argument starting with '-' is then rejected with status
    // 2, before the count is checked.
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "--help")) {
            QTextStream(stdout)
                << kUsage
                << "Writes a PNG of every page and window into OUTPUT_FOLDER, drawn "
                   "on DATA_FOLDER\nor, without it, on made-up data. Exit status: 0 "
                   "done, 1 failed, 2 wrong command line.\n";
            return 0;
        }
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] == '-') {
            // A folder whose name begins with "-" is written "./-name".
            QTextStream(stderr) << "palvoritenda-screenshot: unknown option " << argv[i] << "\n"
                                << kUsage;
            return 2;
        }
    if (argc < 2 || argc > 3) {
        QTextStream(stderr) << kUsage;
        return 2;
    }
    // Offscreen is chosen only when no platform is set, and before QApplication, which picks its
    // platform when built.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // French is the default locale, so numbers and dates are drawn in French form.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    const QStringList args = application.arguments();
    QString output = args[1];
    if (!QDir().mkpath(output)) {
        QTextStream(stderr) << "palvoritenda-screenshot: cannot create " << output << "\n";
        return 1;
    }
    // Holds the demo data and the print PDF, and is removed when main returns.
    QTemporaryDir temporary;
    QString data = args.size() == 3 ? args[2] : temporary.path();
    // Demo data is made only when no data folder was given, so a given DATA_FOLDER is not filled
    // with it.
    if (args.size() == 2)
        demo::generate(temporary.path().toStdString(),
                       {.offers = 60, .accounts = 8, .purchases = 150});

    ui::ScriptedPrompts prompts;
    ui::ScriptedDesktop desktop;
    // Printing goes to a PDF file in the temporary folder.
    ui::PdfFileTarget printer(QDir(temporary.path()).filePath("impression.pdf"));
    app::AppForms forms(app::dataFolderPath(data), prompts, desktop, printer);
    Shots shots{forms, {}};
    app::TFprincip* principal = forms.principal();
    principal->show();
    principal->startUp();
    // The statistics page with the figures of the current year, chart included.
    principal->findChild<QPushButton*>("saffichestatgene")->click();

    // The main window's pages are saved first, under the prefix "principal".
    bool ok = shootPages(principal, principal->findChild<QTabWidget*>("PagePrincipal"), output,
                         "principal");
    // Lines run in their listed order; each window is shown, grabbed and hidden again, and a
    // failed save still lets the rest be shot.
    for (const auto& [name, window] : windows) {
        QWidget* w = window(shots);
        w->show();
        ok = save(w, output, name) && ok;
        w->hide();
    }
    // Leave the data folder as it was found: no settings written on the way out.
    principal->hide();
    QTextStream(stdout) << written << " pictures\n";
    // Exits with 1 when any picture could not be written.
    return ok ? 0 : 1;
}
