// The main window driven as a user would: started on a temporary data folder,
// controls found by name, message boxes answered by the scripted services.

#include "accounts/accountspage.h"
#include "app/tfapropos.h"
#include "offers/offerspage.h"
#include "purchases/purchasespage.h"
#include "support/appfixture.h"
#include "support/result.h"
#include "ui/checkeddateedit.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>

namespace {

using app::Settings;

// Fixture for the main window. parPath is the settings file in the fixture's data folder and is
// used to check when that file is written.
class Shell : public testsupport::AppFixture {
protected:
    QString parPath = app::settingsPath(folder);

    // An ASSERT inside a void helper ends only this helper on failure; the calling test carries
    // on.
    void writeRecord(const Settings& s) { ASSERT_TRUE(app::writeSettingsFile(parPath, s)); }

    // Where the window lands when no geometry is used: the design size centred in the primary
    // screen's available area.
    QPoint centredPosition() const {
        QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        return area.center() -
               QPoint(app::TFprincip::DesignWidth / 2, app::TFprincip::DesignHeight / 2);
    }

    // What the settings page shows after takeDefaults. Decimals use a comma, the orientation is
    // horizontal, backup on exit is asked, and the mail texts are empty. The port shows 0 because
    // the defaults leave it alone, and the French origin is selected.
    void expectDefaultsShown() {
        EXPECT_EQ(text("texprixtimbre"), QString("0,45"));
        EXPECT_EQ(text("texEnvposX"), QString("5"));
        EXPECT_EQ(text("texEnvposy"), QString("10"));
        EXPECT_TRUE(find<QRadioButton>("raiorhor")->isChecked());
        EXPECT_FALSE(find<QRadioButton>("raiorvert")->isChecked());
        EXPECT_TRUE(find<QCheckBox>("chtopdemandesauvegardesortie")->isChecked());
        EXPECT_EQ(text("texserveursmtp"), QString());
        EXPECT_EQ(text("texemailexpediteur"), QString());
        EXPECT_EQ(text("texNomexpediteur"), QString());
        EXPECT_EQ(text("Texsmtpport"), QString("0"));
        EXPECT_TRUE(find<QRadioButton>("raoffrefrance")->isChecked());
        EXPECT_FALSE(find<QRadioButton>("raoffrebelgique")->isChecked());
    }

    // The design size of 777 by 627, centred, with account columns of 200 and 250. This is
    // expected whenever no usable geometry is stored.
    void expectDesignGeometry() {
        app::TFprincip* w = forms->principal();
        EXPECT_EQ(w->size(), QSize(777, 627));
        EXPECT_EQ(w->pos(), centredPosition());
        EXPECT_EQ(w->accountsPage()->grid()->columnWidth(0), 200);
        EXPECT_EQ(w->accountsPage()->grid()->columnWidth(1), 250);
    }
};

TEST_F(Shell, FirstStartShowsThePagesInOrderAndTheDefaults) {
    app::TFprincip* w = start();
    EXPECT_EQ(w->windowTitle(), QString("Palvoritenda - GESTION DES PRODUITS REMBOURSES"));

    auto* pages = find<QTabWidget>("PagePrincipal");
    QStringList captions;
    for (int i = 0; i < pages->count(); ++i)
        captions << pages->tabText(i).remove('&');
    EXPECT_EQ(captions, QStringList({"Gestion des Comptes", "Gestions des Offres",
                                     "Gestion des Achats / Remboursement", "Statistiques",
                                     "Suivi des remboursements", QString::fromUtf8("Paramètres"),
                                     "Import Quozelt"}));
    // Index 1, the offers page, is the page shown after start-up.
    EXPECT_EQ(pages->currentIndex(), 1);
    auto* settingsTabs = find<QTabWidget>("PageParametres");
    EXPECT_EQ(settingsTabs->tabText(0).remove('&'), QString("Parametres Generaux"));
    EXPECT_EQ(settingsTabs->tabText(1).remove('&'), QString::fromUtf8("Opérations Diverses"));

    auto* accounts = w->accountsPage()->grid();
    EXPECT_EQ(accounts->objectName(), QString("DBGrid1"));
    EXPECT_EQ(accounts->model()->headerData(0, Qt::Horizontal).toString(), QString("INTITULE"));
    EXPECT_EQ(accounts->model()->headerData(1, Qt::Horizontal).toString(), QString("TITULAIRE"));
    EXPECT_EQ(find<QPushButton>("SQuitter")->toolTip(), QString("Quitter le Logiciel"));

    expectDefaultsShown();
    expectDesignGeometry();
    EXPECT_TRUE(prompts.calls().isEmpty());
    EXPECT_FALSE(QFile::exists(parPath)) << "nothing is written before quitting";

    // The four tables and their index files are created, and every list is empty.
    for (const char* file : {"compte.dbf", "compte.mdx", "offre.dbf", "offre.dbt", "offre.mdx",
                             "offcpt.dbf", "offcpt.mdx", "bdvaleur.dbf", "bdvaleur.mdx"})
        EXPECT_TRUE(QFile::exists(folder + file)) << file;
    for (QTableView* list :
         {w->accountsPage()->grid(), w->offersPage()->grid(), w->purchasesPage()->grid()}) {
        EXPECT_EQ(list->model()->rowCount(), 0) << list->objectName().toStdString();
        EXPECT_TRUE(db().tablesOpen());
    }

    // The period pickers start on the current year.
    int year = QDate::currentDate().year();
    for (const char* name : {"edatedebstat", "dtdateachatdeb"})
        EXPECT_EQ(find<ui::CheckedDateEdit>(name)->date(), QDate(year, 1, 1)) << name;
    for (const char* name : {"edatefinstat", "dtdateachatfin"})
        EXPECT_EQ(find<ui::CheckedDateEdit>(name)->date(), QDate(year, 12, 31)) << name;
    EXPECT_TRUE(find<QCheckBox>("chdateachatdeb")->isChecked());
    EXPECT_TRUE(find<QCheckBox>("chdateachatfin")->isChecked());
}

// A settings file shorter than the record is deleted at start, and the window falls back to the
// defaults and the design geometry without any message.
TEST_F(Shell, ShortSettingsFileIsDeletedAndDefaultsShown) {
    testsupport::writeFile(dir / "PALVORITENDA.PAR", std::string(100, '\x07'));
    start();
    EXPECT_FALSE(QFile::exists(parPath));
    expectDefaultsShown();
    expectDesignGeometry();
    EXPECT_TRUE(prompts.calls().isEmpty());
}

TEST_F(Shell, RestartKeepsSettingsGeometryAndColumnWidths) {
    app::TFprincip* w = start();
    retype("texEnvposX", "7,5");
    retype("texEnvposy", "12");
    retype("texprixtimbre", "0.5"); // "." becomes ","
    EXPECT_EQ(text("texprixtimbre"), QString("0,5"));
    find<QRadioButton>("raiorvert")->click();
    find<QCheckBox>("chtopdemandesauvegardesortie")->click();
    retype("texserveursmtp", "smtp.exemple.fr");
    retype("texemailexpediteur", QString::fromUtf8("rené@exemple.fr"));
    retype("texNomexpediteur", QString::fromUtf8("Zoé Müller"));
    retype("Texsmtpport", "587");
    click("Sappliquemodifpara");
    w->rememberOrigin(true); // as an import of Belgian offers leaves it
    EXPECT_DOUBLE_EQ(w->stampPrice(), 0.5);

    w->move(30, 40);
    w->resize(760, 560);
    w->accountsPage()->grid()->setColumnWidth(0, 180);
    w->accountsPage()->grid()->setColumnWidth(1, 230);
    for (int i = 0; i < 8; ++i)
        w->offersPage()->grid()->setColumnWidth(i, 31 + i);
    for (int i = 0; i < 8; ++i)
        w->purchasesPage()->grid()->setColumnWidth(i, 51 + i);
    w->offersPage()->grid()->setColumnWidth(8, 99); // only eight widths are kept
    // Quitting stores the settings, window geometry and column widths, and the next start reads
    // them back.
    quit();
    EXPECT_TRUE(prompts.calls().isEmpty());

    w = start();
    EXPECT_EQ(text("texEnvposX"), QString("7,5"));
    EXPECT_EQ(text("texEnvposy"), QString("12"));
    EXPECT_EQ(text("texprixtimbre"), QString("0,5"));
    EXPECT_DOUBLE_EQ(w->stampPrice(), 0.5);
    EXPECT_TRUE(find<QRadioButton>("raiorvert")->isChecked());
    EXPECT_FALSE(find<QCheckBox>("chtopdemandesauvegardesortie")->isChecked());
    EXPECT_EQ(text("texserveursmtp"), QString("smtp.exemple.fr"));
    EXPECT_EQ(text("texemailexpediteur"), QString::fromUtf8("rené@exemple.fr"));
    EXPECT_EQ(text("texNomexpediteur"), QString::fromUtf8("Zoé Müller"));
    EXPECT_EQ(text("Texsmtpport"), QString("587"));
    EXPECT_TRUE(find<QRadioButton>("raoffrebelgique")->isChecked());

    EXPECT_EQ(w->pos(), QPoint(30, 40));
    EXPECT_EQ(w->size(), QSize(760, 560));
    EXPECT_EQ(w->accountsPage()->grid()->columnWidth(0), 180);
    EXPECT_EQ(w->accountsPage()->grid()->columnWidth(1), 230);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(w->offersPage()->grid()->columnWidth(i), 31 + i) << i;
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(w->purchasesPage()->grid()->columnWidth(i), 51 + i) << i;
    // Column 8 is not stored, so after the restart its width is whatever the page gives it, not
    // 99.
    EXPECT_NE(w->offersPage()->grid()->columnWidth(8), 99);
}

// A stored height of zero makes the window ignore the stored position, size and account widths.
// The other fields, such as envelopeX, still apply.
TEST_F(Shell, StoredHeightOfZeroLeavesDesignSizeCentredAndDesignColumns) {
    Settings s;
    s.takeDefaults();
    s.left = 3;
    s.top = 4;
    s.width = 700;
    s.height = 0;
    s.accountColumns = {90, 91};
    s.envelopeX = 8;
    writeRecord(s);
    start();
    expectDesignGeometry();
    EXPECT_EQ(text("texEnvposX"), QString("8")) << "the rest of the record is still used";
}

// A box that does not parse keeps the earlier value (5.0) in the settings, while the valid boxes
// are applied and no message appears. The restart then shows the saved 5, not the typed text.
TEST_F(Shell, ApplyIgnoresBoxesThatAreNotNumbers) {
    app::TFprincip* w = start();
    retype("texEnvposX", "abc");
    retype("texEnvposy", "3,25");
    retype("texprixtimbre", "0,6");
    click("Sappliquemodifpara");
    EXPECT_EQ(w->settings().envelopeX, 5.0);
    EXPECT_EQ(w->settings().envelopeY, 3.25);
    EXPECT_DOUBLE_EQ(w->stampPrice(), 0.6);
    EXPECT_EQ(text("texEnvposX"), QString("abc")) << "the box keeps what was typed";
    EXPECT_TRUE(prompts.calls().isEmpty());
    quit();

    start();
    EXPECT_EQ(text("texEnvposX"), QString("5"));
    EXPECT_EQ(text("texEnvposy"), QString("3,25"));
    EXPECT_EQ(text("texprixtimbre"), QString("0,6"));
}

// The stamp price goes into expected refunds: one that is no plain amount is
// said, and nothing of the page is applied.
TEST_F(Shell, AStampPriceThatIsNoAmountIsRefused) {
    // Each refused price gives one warning and applies nothing: the price stays 0.45, and
    // envelopeY stays 10 although 3,25 was typed. A third decimal, a second comma and an exponent
    // share one message; a minus sign has its own.
    app::TFprincip* w = start();
    struct Case {
        const char* typed;
        const char* refusal;
    };
    const Case cases[] = {
        {"1,2,3", "Le prix du timbre est incorrect"},
        {"1e9", "Le prix du timbre est incorrect"},
        {"0,455", "Le prix du timbre est incorrect"},
        {"-0,5", "Le prix du timbre ne peut pas être négatif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        prompts.clear();
        retype("texprixtimbre", c.typed);
        retype("texEnvposy", "3,25");
        click("Sappliquemodifpara");
        ASSERT_EQ(prompts.calls().size(), 1);
        EXPECT_EQ(prompts.calls()[0].kind, ui::ScriptedPrompts::Kind::Warning);
        EXPECT_EQ(prompts.calls()[0].caption, QString::fromUtf8("Opération Impossible"));
        EXPECT_EQ(prompts.calls()[0].text, QString::fromUtf8(c.refusal));
        EXPECT_DOUBLE_EQ(w->stampPrice(), 0.45);
        EXPECT_EQ(w->settings().envelopeY, 10.0) << "nothing applied";
        EXPECT_EQ(text("texprixtimbre"), QString(c.typed));
    }
}

// Index 5 is the Paramètres page. Moving the focus to another box ends editing of the port box.
// Anything that is not a whole number, the empty text included, becomes 25 with one warning, while
// 587 passes without one.
TEST_F(Shell, LeavingThePortBoxWithANonIntegerPuts25AndWarns) {
    app::TFprincip* w = start();
    find<QTabWidget>("PagePrincipal")->setCurrentIndex(5);
    struct Case {
        const char* typed;
        const char* after;
        bool warned;
    };
    const Case cases[] = {
        {"abc", "25", true}, {"587", "587", false}, {"", "25", true}, {"2.5", "25", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        prompts.clear();
        retype("Texsmtpport", c.typed);
        find("texNomexpediteur")->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(text("Texsmtpport"), QString(c.after));
        ASSERT_EQ(prompts.calls().size(), c.warned ? 1 : 0);
        if (c.warned) {
            const auto& call = prompts.calls().front();
            EXPECT_EQ(call.kind, ui::ScriptedPrompts::Kind::Warning);
            EXPECT_EQ(call.caption, QString("Erreur"));
            EXPECT_EQ(call.text, QString::fromUtf8("Le port ne peut etre qu'une valeur numérique"));
        }
    }
    // Apply stores the 25 left in the box by the last case.
    click("Sappliquemodifpara");
    EXPECT_EQ(w->settings().smtpPort, 25);
}

// Typing the limit plus 5 characters leaves exactly the limit in each box.
TEST_F(Shell, EntryLimitsOfTheSettingsBoxes) {
    start();
    struct Case {
        const char* box;
        int max;
    };
    for (const Case& c : {Case{"texprixtimbre", 6}, Case{"texserveursmtp", 50},
                          Case{"texemailexpediteur", 75}, Case{"texNomexpediteur", 50}}) {
        SCOPED_TRACE(c.box);
        retype(c.box, QString(c.max + 5, '1'));
        EXPECT_EQ(text(c.box).size(), c.max);
    }
}

// A folder at the settings path makes the start fall back to defaults and makes the write at
// shutdown fail. The error box comes first, and the backup question still follows, since asking
// for a backup is on by default.
TEST_F(Shell, WriteFailureAtShutdownIsReportedAndQuittingGoesOn) {
    QDir().mkpath(parPath); // a folder where the file should be: it can be neither read nor written
    start();
    expectDefaultsShown();
    quit();
    ASSERT_EQ(prompts.calls().size(), 2);
    EXPECT_EQ(prompts.calls()[0].kind, ui::ScriptedPrompts::Kind::Error);
    EXPECT_EQ(prompts.calls()[0].caption, QString::fromUtf8("Fichier non sauvegardé !!"));
    EXPECT_EQ(prompts.calls()[0].text, QString::fromUtf8("Il y a eu un problème"));
    EXPECT_EQ(prompts.calls()[1].caption, QString("Sauvegarde")) << "the backup is still offered";
}

TEST_F(Shell, StartUpRunsOnceAndShutdownSavesAndClosesTheTables) {
    app::TFprincip* w = start();
    // The row is added after the lists were filled. A row count of 0 later therefore shows that
    // nothing refilled them.
    ASSERT_TRUE(
        db().runStatement(R"(INSERT INTO compte (co_nucpte,co_intit) VALUES (1,"AJOUTE"))"));

    // The About window is modal; coming back to the main window runs nothing again.
    QString aboutTitle, product, version;
    // The handler is registered before the click because the modal dialog blocks until it is
    // closed. The handler reads the labels and presses OK.
    testsupport::onModal("Tfapropos", [&](QDialog* about) {
        aboutTitle = about->windowTitle();
        product = about->findChild<QLabel*>("ProductName")->text();
        version = about->findChild<QLabel*>("Version")->text();
        QTest::mouseClick(about->findChild<QPushButton*>("OKButton"), Qt::LeftButton);
    });
    click("SInfos");
    EXPECT_EQ(aboutTitle, QString("A propos"));
    EXPECT_EQ(product, QString("Palvoritenda"));
    EXPECT_EQ(version, QString("2.15"));
    EXPECT_FALSE(w->findChild<QDialog*>("Tfapropos")->isVisible());
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    EXPECT_EQ(w->accountsPage()->grid()->model()->rowCount(), 0)
        << "the lists are not filled again";

    // Quitting through the button writes the settings file, closes the tables and empties the
    // account list's query.
    click("SQuitter");
    EXPECT_TRUE(QFile::exists(parPath));
    EXPECT_FALSE(db().tablesOpen());
    EXPECT_EQ(w->accountsPage()->list().rows().rowCount(), 0u) << "the queries are closed";
    forms.reset();
}

TEST_F(Shell, StartUpFillsTheOffersByTypeAndThePurchasesByDate) {
    start();
    // The rows are inserted while the application runs and only show in the lists after the
    // restart below.
    for (
        const char* statement : {
            R"(INSERT INTO compte (co_nucpte,co_intit) VALUES (1,"DUPONT"))",
            R"(INSERT INTO offre (o_nuoffre,o_type,o_marque,o_produit,o_datefin) VALUES (1,"SOR","LU","BN",#01/01/1990#))",
            R"(INSERT INTO offre (o_nuoffre,o_type,o_marque,o_produit,o_datefin) VALUES (2,"ODR","LU","PRINCE",#30/06/2024#))",
            R"(INSERT INTO offre (o_nuoffre,o_type,o_marque,o_produit,o_datefin) VALUES (3,"ODR","DANONE","YAOURT",#30/06/2024#))",
            R"(INSERT INTO offcpt (oc_nu,oc_nuoffre,oc_nucpt,oc_datea,oc_mtp,oc_mtremb) VALUES (1,1,1,#05/03/2004#,1250,0))",
            R"(INSERT INTO offcpt (oc_nu,oc_nuoffre,oc_nucpt,oc_datea,oc_mtp,oc_mtremb) VALUES (2,2,1,#01/02/2004#,300,300))",
            R"(INSERT INTO offcpt (oc_nu,oc_nuoffre,oc_nucpt,oc_datea) VALUES (3,2,9,#01/01/2004#))", // no such account
        })
        ASSERT_TRUE(testsupport::ok(db().runStatement(statement))) << statement;
    quit();

    app::TFprincip* w = start();
    // Joins the chosen columns of each row with '|', so that whole rows can be compared as
    // strings.
    auto rows = [](QTableView* list, QList<int> columns) {
        QStringList out;
        for (int r = 0; r < list->model()->rowCount(); ++r) {
            QStringList cells;
            for (int c : columns)
                cells << list->model()->index(r, c).data().toString();
            out << cells.join('|');
        }
        return out;
    };
    // Offers are ordered by type, then by brand, so both ODR rows come before SOR. Dates show
    // without leading zeros, and the 1990 end date shows as empty.
    EXPECT_EQ(
        rows(w->offersPage()->grid(), {0, 1, 2, 4}),
        QStringList({"ODR|DANONE|YAOURT|30/6/2024", "ODR|LU|PRINCE|30/6/2024", "SOR|LU|BN|"}));
    // Purchases are ordered by purchase date, and the one whose account 9 does not exist is
    // absent. Stored amounts show divided by 100 with a comma: 1250 becomes 12,5 and 300 becomes
    // 3.
    EXPECT_EQ(rows(w->purchasesPage()->grid(), {0, 1, 2, 3, 4, 6}),
              QStringList({"1/2/2004|DUPONT|LU|PRINCE|3|3", "5/3/2004|DUPONT|LU|BN|12,5|0"}));
}

// A window that is created but never shown has not run its start-up, so closing it must leave the
// settings file byte for byte as it was.
TEST_F(Shell, ClosingBeforeTheStartUpPassLeavesTheSettingsFileAlone) {
    Settings s;
    s.takeDefaults();
    s.smtpServer = "smtp.garde.fr";
    writeRecord(s);
    std::string before = testsupport::readFile(dir / "PALVORITENDA.PAR");
    create()->close();
    EXPECT_EQ(testsupport::readFile(dir / "PALVORITENDA.PAR"), before);
}

// A table that cannot be opened gives one error naming the folder and the file. The tables stay
// closed and the lists empty. After quitting, the file is unchanged and the settings are still
// written.
TEST_F(Shell, TablesThatCannotBeOpenedAreReportedAndLeftAsTheyWere) {
    const std::string damaged = "not a table at all";
    testsupport::writeFile(dir / "compte.dbf", damaged);
    app::TFprincip* w = start();
    ASSERT_EQ(prompts.calls().size(), 1);
    const auto& call = prompts.calls().front();
    EXPECT_EQ(call.kind, ui::ScriptedPrompts::Kind::Error);
    EXPECT_TRUE(call.text.startsWith(
        QString::fromUtf8("Les tables du dossier des données n'ont pas pu être ouvertes")))
        << call.text.toStdString();
    EXPECT_TRUE(call.text.contains(QDir::toNativeSeparators(folder)));
    EXPECT_TRUE(call.text.contains("compte.dbf")) << "the engine's message says which file";
    EXPECT_FALSE(db().tablesOpen());
    EXPECT_EQ(w->accountsPage()->grid()->model()->rowCount(), 0);

    quit();
    EXPECT_EQ(testsupport::readFile(dir / "compte.dbf"), damaged);
    EXPECT_TRUE(QFile::exists(parPath)) << "the settings are still saved";
}

// Offers stored, then the offers table damaged by `damage` (its bytes) while
// the application is not running.
class DamagedOffers : public Shell {
protected:
    // Starts the application, stores offers 1 to 5 and quits, so that the table file is closed
    // before its bytes are changed and written back. The prompts are cleared so that only the next
    // start's messages count.
    void storeOffersThenDamage(const std::function<void(std::string&)>& damage) {
        start();
        for (int i = 1; i <= 5; ++i)
            run(QString(R"(INSERT INTO offre (o_nuoffre,o_type,o_marque,o_produit) VALUES )"
                        R"((%1,"ODR","LU","BN%1"))")
                    .arg(i));
        quit();
        std::string bytes = testsupport::readFile(dir / "offre.dbf");
        damage(bytes);
        testsupport::writeFile(dir / "offre.dbf", bytes);
        prompts.clear();
    }
    // Reads size bytes at offset at as a little-endian unsigned value, from the highest byte down.
    // For example, bytes 0x41 0x01 with size 2 give 0x0141 = 321.
    static std::uint32_t word(const std::string& b, size_t at, int size) {
        std::uint32_t v = 0;
        for (int i = size - 1; i >= 0; --i)
            v = v << 8 | static_cast<unsigned char>(b[at + i]);
        return v;
    }
};

// A file shorter than its header says opens with what is there, is said to be
// damaged with where to learn more, and is not touched.
TEST_F(DamagedOffers, AShortTableIsSaidDamagedAndLeftAsItIs) {
    storeOffersThenDamage([](std::string& b) {
        // In a dBASE header the 16-bit word at 8 is the header length and the word at 10 is the
        // record length. Cutting the file after the header plus 3 records leaves three of the five
        // records its header announces.
        b.resize(word(b, 8, 2) + 3 * word(b, 10, 2)); // three records of five
    });
    const std::string damaged = testsupport::readFile(dir / "offre.dbf");
    app::TFprincip* w = start();
    ASSERT_EQ(prompts.calls().size(), 1);
    EXPECT_EQ(prompts.calls()[0].kind, ui::ScriptedPrompts::Kind::Warning);
    EXPECT_EQ(prompts.calls()[0].caption, QString::fromUtf8("Table endommagée"));
    const QString said = prompts.calls()[0].text;
    EXPECT_TRUE(said.startsWith(QString::fromUtf8(
        "La table offre.dbf est endommagée : son en-tête annonce 5 fiches, mais le fichier "
        "n'en contient que 3.")))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QString::fromUtf8("rien n'a été modifié")));
    EXPECT_TRUE(said.contains("palvoritenda-db check"));
    EXPECT_TRUE(said.contains(QString::fromUtf8("Opérations Diverses")));
    EXPECT_EQ(w->offersPage()->grid()->model()->rowCount(), 3);
    quit();
    EXPECT_EQ(testsupport::readFile(dir / "offre.dbf"), damaged);
}

// A field description damaged so that the list's statement fails: the reason
// in a French box, and no count beside the empty list.
TEST_F(DamagedOffers, AListThatCannotBeReadIsSaidWithAnEmptyCounter) {
    storeOffersThenDamage([](std::string& b) {
        // Field descriptors of 32 bytes each follow the 32-byte file header, so 32 + 32 * 3 is the
        // first name byte of the fourth field.
        b[32 + 32 * 3] = '\x01'; // the first letter of O_PRODUIT's name
    });
    app::TFprincip* w = start();
    ASSERT_EQ(prompts.calls().size(), 1);
    EXPECT_EQ(prompts.calls()[0].kind, ui::ScriptedPrompts::Kind::Error);
    const QString said = prompts.calls()[0].text;
    EXPECT_TRUE(said.startsWith(QString::fromUtf8("La liste des offres n'a pas pu être lue :\n")))
        << said.toStdString();
    EXPECT_TRUE(said.contains("o_produit")) << "the engine's reason";
    EXPECT_TRUE(said.contains("palvoritenda-db check"));
    EXPECT_EQ(w->offersPage()->grid()->model()->rowCount(), 0);
    // The counter beside the list stays empty rather than showing 0.
    EXPECT_EQ(find<QLabel>("labnboffre")->text(), QString());
}

// Kinds 1 to 3 are the three remembered lists. Each case fills all three with two values, answers
// No and checks that nothing changed, then answers Yes and checks that only its own list is empty.
// Only the two questions are shown.
TEST_F(Shell, ClearingARememberedListAsksThenEmptiesThatListOnly) {
    start();
    find<QTabWidget>("PagePrincipal")->setCurrentIndex(5);
    find<QTabWidget>("PageParametres")->setCurrentIndex(1);
    struct Case {
        const char* button;
        int kind;
        const char* question;
    };
    const Case cases[] = {
        {"sdetruiremarques", 2, "Supprimer toutes les marques ?"},
        {"sdetruiregestionnaire", 1, "Supprimer tous les gestionnaires ?"},
        {"sdetruireemaildestinataire", 3, "Supprimer les emails destinataires ?"},
    };
    auto sizes = [&] {
        QList<qsizetype> n;
        for (int kind = 1; kind <= 3; ++kind)
            n << store::valueList(db(), store::ValueList(kind)).size();
        return n;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        for (int kind = 1; kind <= 3; ++kind)
            for (const char* value : {"UN", "DEUX"})
                EXPECT_TRUE(store::rememberValue(db(), store::ValueList(kind), value));
        prompts.clear();
        prompts.answerYesNo(false);
        click(c.button);
        EXPECT_EQ(sizes(), QList<qsizetype>({2, 2, 2}));
        ASSERT_EQ(prompts.calls().size(), 1);
        EXPECT_EQ(prompts.calls()[0].kind, ui::ScriptedPrompts::Kind::YesNo);
        EXPECT_EQ(prompts.calls()[0].caption, QString("Demande de confirmation"));
        EXPECT_EQ(prompts.calls()[0].text, QString(c.question));

        prompts.answerYesNo(true);
        click(c.button);
        QList<qsizetype> expected = {2, 2, 2};
        expected[c.kind - 1] = 0;
        EXPECT_EQ(sizes(), expected);
        EXPECT_EQ(prompts.calls().size(), 2) << "nothing is shown afterwards";
    }

    // A folder that refuses the change says so.
    const QStringList brands = store::valueList(db(), store::ValueList::Brands);
    // Reopening the tables read-only makes the deletion fail after a Yes. A second box reports the
    // failure, and the brand list keeps its two values.
    db().closeTables();
    db().setReadOnly(true);
    db().reopenTables();
    prompts.clear();
    prompts.answerYesNo(true);
    click("sdetruiremarques");
    ASSERT_EQ(prompts.calls().size(), 2);
    EXPECT_EQ(prompts.calls()[1].caption, QString::fromUtf8("Opération Impossible"));
    EXPECT_EQ(store::valueList(db(), store::ValueList::Brands), brands);
    EXPECT_EQ(brands.size(), 2);
}

// "Aide" has its own tests, beside the installed folder's.
TEST_F(Shell, LinksGoThroughTheDesktopSilently) {
    start();
    // The opens fail, yet both addresses are recorded in order and no message appears.
    desktop.setSucceeds(false); // no browser: still nothing shown
    click("BForumQuozelt");
    click("BPartenaire");
    ASSERT_EQ(desktop.openedAddresses().size(), 2);
    EXPECT_EQ(desktop.openedAddresses()[0], QString(app::ForumAddress));
    EXPECT_EQ(desktop.openedAddresses()[1], QString(app::PartnerAddress));
    EXPECT_TRUE(prompts.calls().isEmpty());
}

// The picture tool must keep working as windows join: it runs on an empty
// data folder and leaves no settings file behind.
TEST(ScreenshotTool, WritesPicturesOfPagesAndWindows) {
    testsupport::TempDir out, data;
    int status = -1;
    // The tool gets the output folder and the data folder. Its error output is dropped and only
    // the exit status is checked.
    testsupport::run(
        testsupport::shellQuote(testsupport::binary("palvoritenda-screenshot").string()) + " " +
            testsupport::shellQuote(out.path().string()) + " " +
            testsupport::shellQuote(data.path().string()) + " 2>/dev/null",
        &status);
    EXPECT_EQ(status, 0);
    for (const char* png :
         {"principal-01-gestion-des-comptes.png",
          "principal-06-parametres-01-parametres-generaux.png",
          "principal-07-import-quozelt-01-import-d-une-offre.png", "impquozelt.png",
          "cremodcpte-creation.png", "cremodcpte-modification.png", "liste-comptes.png",
          "liste-offres.png", "offre-creation.png", "offre-modification.png", "chquozelt.png",
          "achat-creation.png", "saisie-remboursement.png", "mailoffre.png", "apropos.png"})
        EXPECT_EQ(testsupport::readFile(out / png).substr(1, 3), "PNG") << png;
    EXPECT_FALSE(std::filesystem::exists(data / "PALVORITENDA.PAR"));
}

} // namespace

// Start-up is triggered by the first showing, not by activation. qWaitFor polls until
// startUpPending turns false, after which the tables are open and the doc folder exists.
TEST_F(Shell, StartUpRunsOnTheFirstShowingEvenWithoutTheFocus) {
    app::TFprincip* w = create();
    // Some window managers never give a new window the focus.
    w->setAttribute(Qt::WA_ShowWithoutActivating);
    w->show();
    EXPECT_TRUE(QTest::qWaitFor([w] { return !w->startUpPending(); }));
    EXPECT_TRUE(db().tablesOpen());
    EXPECT_TRUE(QDir(folder + "doc").exists()) << "the documents' folder comes with the tables";
}

TEST_F(Shell, ListsGrowWithTheWindow) {
    app::TFprincip* w = start();
    auto* pages = find<QTabWidget>("PagePrincipal");
    const QList<QTableView*> lists = {w->accountsPage()->grid(), w->offersPage()->grid(),
                                      w->purchasesPage()->grid()};
    // Shows each list's page and waits 20 ms so its layout has run before the width is read. A
    // hidden page's list would not have been resized.
    auto widths = [&] {
        QList<int> out;
        for (int i = 0; i < lists.size(); ++i) {
            pages->setCurrentIndex(i);
            QTest::qWait(20);
            out << lists[i]->width();
        }
        return out;
    };
    const QList<int> before = widths();
    w->resize(w->width() + 300, w->height() + 200);
    const QList<int> after = widths();
    // Growing the window by 300 must widen every list by at least 250.
    for (int i = 0; i < lists.size(); ++i)
        EXPECT_GE(after[i], before[i] + 250) << lists[i]->objectName().toStdString();
}
