// The accounts page and the account window, driven as a user would: buttons,
// the popup menu and double-clicks on the list, typing in the window, answers
// through the scripted services; then the tables read back.

#include "accounts/accountspage.h"
#include "accounts/tfcremodcpte.h"
#include "store/literals.h"
#include "support/windowfixture.h"

#include <QAction>
#include <QDir>
#include <QTableView>

namespace {

using testsupport::child;
using Kind = ui::ScriptedPrompts::Kind;

// These are the compte columns in order, and tableRows joins them with '|'. A full row therefore
// has twelve fields, as in the stored string of the first test.
const QStringList AllFields = {"co_nucpte", "co_intit", "co_nomb",  "co_ad1",
                               "co_ad2",    "co_ad3",   "co_rb",    "co_ra",
                               "co_cpte",   "co_cle",   "co_word1", "co_word2"};

// The accounts page on its own, shown and filled as the start-up pass does.
class Accounts : public testsupport::WindowFixture {
protected:
    // The page is held so that quit() can destroy it while the fixture, and the tables, stay
    // alive.
    std::unique_ptr<accounts::AccountsPage> page;

    void start() {
        // Calling start() after quit() builds a fresh page on the same data folder, which is how a
        // restart is reproduced.
        page = std::make_unique<accounts::AccountsPage>(services());
        page->resize(600, 400);
        page->show();
        page->fillAccountList();
    }
    // The end of a run: the page goes and the tables close.
    void quit() {
        // The page is destroyed before the tables are closed.
        page.reset();
        closeDatabase();
    }
    // click() and find() look object names up under this widget.
    QWidget* root() override { return page.get(); }
    // The account window is a child of the page, so it can still be found after its modal run
    // ends. This is what lets saved() and accountNumber() be read afterwards.
    accounts::Tfcremodcpte* accountWindow() { return page->findChild<accounts::Tfcremodcpte*>(); }
    QTableView* list() { return page->grid(); }

    // The titles the list shows, top to bottom.
    QStringList shown() {
        QStringList titles;
        // Column 0 holds the account title.
        for (int r = 0; r < list()->model()->rowCount(); ++r)
            titles << list()->model()->index(r, 0).data().toString();
        return titles;
    }
    QStringList accountsTable(const QStringList& fields = AllFields) {
        return tableRows("select * from compte order by co_nucpte", fields);
    }

    // Accounts stored behind the window's back, then shown as the start-up pass shows them.
    void storeAccount(int number, const QString& title, const QString& doc1 = {},
                      const QString& doc2 = {}) {
        // Titles and document names go through store::textLiteral, while the number is inserted as
        // it is. co_nomb is set to "Titulaire " + title, which the expected rows later rely on. A
        // failing ASSERT_TRUE here returns only from this helper.
        ASSERT_TRUE(db().runStatement(
            QString("INSERT INTO compte (co_nucpte,co_intit,co_nomb,co_word1,co_word2) VALUES "
                    "(%1,%2,%3,%4,%5)")
                .arg(number)
                .arg(store::textLiteral(title), store::textLiteral("Titulaire " + title),
                     store::textLiteral(doc1), store::textLiteral(doc2))));
    }
    void storePurchase(int number, int offer, int account) {
        // The purchase amount oc_mtp is always 100. The arguments are the purchase number, its
        // offer and its account.
        ASSERT_TRUE(db().runStatement(
            QString("INSERT INTO offcpt (oc_nu,oc_nuoffre,oc_nucpt,oc_mtp) VALUES (%1,%2,%3,100)")
                .arg(number)
                .arg(offer)
                .arg(account)));
    }

    void selectRow(int row) {
        // The click lands on the centre of the row's first cell, so the row is selected through
        // the view's own mouse handling.
        QRect cell = list()->visualRect(list()->model()->index(row, 0));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, cell.center());
    }

    // Runs `open` (a click that opens the account window), with `actions` inside the window.
    void inAccountWindow(const std::function<void()>& open,
                         const std::function<void(QDialog*)>& actions) {
        // The window is modal and open() does not return until it closes. The actions must
        // therefore be registered before the click.
        testsupport::onModal("Tfcremodcpte", actions);
        open();
    }
    static QLineEdit* box(QDialog* w, const char* name) { return child<QLineEdit>(w, name); }
    static void press(QDialog* w, const char* name) {
        QTest::mouseClick(child<QPushButton>(w, name), Qt::LeftButton);
    }
    static void type(QDialog* w, const char* name, const QString& text) {
        testsupport::retype(box(w, name), text);
    }

    // The popup menu's entries are actions on the list, reached here by their object names.
    void trigger(const char* action) { find<QAction>(action)->trigger(); }
};

TEST_F(Accounts, CreatingTheFirstAccountGivesNumberOneRefillsTheListAndSurvivesARestart) {
    start();
    // The window's state is captured inside the modal run and checked only after it has closed.
    bool shownEmpty = false;
    QSize size;
    QString caption;
    inAccountWindow([&] { click("sajoutcompte"); },
                    [&](QDialog* w) {
                        caption = w->windowTitle();
                        size = w->size();
                        shownEmpty = true;
                        // A box counts as empty only if every one of the eleven boxes, including
                        // both document boxes, shows no text.
                        for (const char* name : {"eintit", "enomb", "ead1", "ead2", "ead3", "erb",
                                                 "era", "ecpte", "ecle", "eWord1", "Eword2"})
                            shownEmpty = shownEmpty && box(w, name)->text().isEmpty();
                        // The text is typed in lower case with accents, and the box turns it into
                        // capitals, É included.
                        type(w, "eintit", QString::fromUtf8("compte joint été"));
                        EXPECT_EQ(box(w, "eintit")->text(), QString::fromUtf8("COMPTE JOINT ÉTÉ"))
                            << "typed in capitals";
                        // The trailing space is typed on purpose. Both the list cell and the
                        // stored row read "Zoé Müller" without it.
                        type(w, "enomb", QString::fromUtf8("Zoé Müller "));
                        type(w, "ead1", "12 rue des Lilas");
                        type(w, "ead3", "75011 PARIS");
                        type(w, "erb", "30004");
                        type(w, "era", "01234");
                        type(w, "ecpte", "00012345678");
                        type(w, "ecle", "42");
                        // Return in the last box presses the default button, boutok.
                        QTest::keyClick(box(w, "ecle"),
                                        Qt::Key_Return); // the default button validates
                    });
    EXPECT_EQ(caption, QString("Creation / Modification / Visu Compte"));
    EXPECT_EQ(size, QSize(646, 450));
    EXPECT_TRUE(shownEmpty);
    EXPECT_TRUE(accountWindow()->saved());
    // On an empty table the first account is given number 1.
    EXPECT_EQ(accountWindow()->accountNumber(), 1);
    EXPECT_EQ(shown(), QStringList{QString::fromUtf8("COMPTE JOINT ÉTÉ")});
    EXPECT_EQ(list()->model()->index(0, 1).data().toString(), QString::fromUtf8("Zoé Müller"));
    const QStringList stored = {
        QString::fromUtf8("1|COMPTE JOINT ÉTÉ|Zoé Müller|12 rue des Lilas||75011 "
                          "PARIS|30004|01234|00012345678|42||")};
    EXPECT_EQ(accountsTable(), stored);
    // A valid save raises no prompt at all.
    EXPECT_TRUE(prompts.calls().isEmpty());

    quit();
    // After the restart the list and the table are rebuilt from the data folder alone.
    start();
    EXPECT_EQ(shown(), QStringList{QString::fromUtf8("COMPTE JOINT ÉTÉ")});
    EXPECT_EQ(accountsTable(), stored);
}

TEST_F(Accounts, BoxesOfTheAccountWindow) {
    start();
    inAccountWindow([&] { click("sajoutcompte"); },
                    [&](QDialog* w) {
                        struct Case {
                            const char* name;
                            int max;
                            const char* hint;
                        };
                        const Case cases[] = {
                            {"eintit", 30, "Intitulé du compte bancaire"},
                            {"enomb", 60, "Nom Prenom du titulaire du compte"},
                            {"ead1", 50, "adresse du titulaire du compte"},
                            {"ead2", 50, "adresse du titulaire du compte"},
                            {"ead3", 50, "adresse du titulaire du compte"},
                            {"erb", 5, ""},
                            {"era", 6, ""},
                            {"ecpte", 12, ""},
                            {"ecle", 2, ""},
                        };
                        for (const Case& c : cases) {
                            SCOPED_TRACE(c.name);
                            // Five characters more than the limit are typed. For eintit, 35 'A's
                            // leave 30, which shows the box's maxLength cuts the text.
                            type(w, c.name, QString(c.max + 5, 'A'));
                            EXPECT_EQ(box(w, c.name)->text().size(), c.max);
                            // An empty hint in the table means the box is expected to have no
                            // tooltip.
                            EXPECT_EQ(box(w, c.name)->toolTip(), QString::fromUtf8(c.hint));
                        }
                        for (const char* name : {"eWord1", "Eword2"}) {
                            // The document boxes can't be typed in; they are filled only through
                            // the choose buttons.
                            EXPECT_TRUE(box(w, name)->isReadOnly()) << name;
                            EXPECT_EQ(box(w, name)->maxLength(), 100) << name;
                        }
                        EXPECT_TRUE(child<QPushButton>(w, "boutok")->isDefault());
                        EXPECT_EQ(child<QPushButton>(w, "boutok")->toolTip(),
                                  QString::fromUtf8("Valider la création ou la modification"));
                        EXPECT_EQ(child<QPushButton>(w, "sretour")->toolTip(),
                                  QString("Annuler la saisie ou la modification"));
                        EXPECT_EQ(child<QPushButton>(w, "spdoc1")->toolTip(),
                                  QString::fromUtf8("Sélectionner le document"));
                        EXPECT_EQ(
                            child<QPushButton>(w, "spvoirdoc2")->toolTip(),
                            QString::fromUtf8("Ouvrir le document avec l'application associée"));
                        // Leaving asks a yes/no question, so the Yes is queued before the press.
                        // Nothing is saved, and the table stays empty.
                        prompts.answerYesNo(true);
                        press(w, "sretour");
                    });
    EXPECT_TRUE(accountsTable().isEmpty());
}

TEST_F(Accounts, ABlankTitleIsRefusedAndLeavingAsksFirst) {
    start();
    inAccountWindow(
        [&] { click("sajoutcompte"); },
        [&](QDialog* w) {
            type(w, "enomb", "Sans titre");
            // Both an empty title and a title of spaces only must be refused.
            for (const QString& title : {QString(), QString("   ")}) {
                // The prompts are cleared on each pass, so every pass sees exactly the one refusal
                // message.
                prompts.clear();
                type(w, "eintit", title);
                press(w, "boutok");
                ASSERT_EQ(prompts.calls().size(), 1);
                EXPECT_EQ(prompts.calls()[0].caption, QString::fromUtf8("Opération impossible"));
                EXPECT_EQ(prompts.calls()[0].text, QString("la saisie n''est pas valide"));
                // A refusal keeps the window open.
                EXPECT_TRUE(w->isVisible());
            }
            // Leaving asks; No stays with what was typed, Yes leaves.
            prompts.clear();
            // No is answered to the leave question, so the window and what was typed stay.
            prompts.answerYesNo(false);
            press(w, "sretour");
            EXPECT_TRUE(w->isVisible());
            EXPECT_EQ(box(w, "enomb")->text(), QString("Sans titre"));
            prompts.answerYesNo(true);
            QTest::keyClick(w, Qt::Key_Escape); // Escape is the same question
            EXPECT_FALSE(w->isVisible());
            // The two calls are the refused leave and then the accepted Escape. The second one is
            // checked.
            ASSERT_EQ(prompts.calls().size(), 2);
            EXPECT_EQ(prompts.calls()[1].kind, Kind::YesNo);
            EXPECT_EQ(prompts.calls()[1].caption, QString("Demande de confirmation"));
            EXPECT_EQ(prompts.calls()[1].text,
                      QString("Abandon de la saisie ou de la modification"));
        });
    EXPECT_FALSE(accountWindow()->saved());
    EXPECT_TRUE(accountsTable().isEmpty());
}

TEST_F(Accounts, DocumentsAreChosenInTheDocumentFolderAndOpenedThroughTheDesktop) {
    start();
    // Documents are chosen in, and opened from, the doc folder of the fixture's data folder.
    const QString docFolder = folder + "doc";
    inAccountWindow(
        [&] { click("sajoutcompte"); },
        [&](QDialog* w) {
            type(w, "eintit", "DOCS");
            prompts.answerFile(docFolder + "/rib dupont.pdf");
            press(w, "spdoc1");
            // Only the file name is kept in the box, and only the name is saved in co_word1.
            EXPECT_EQ(box(w, "eWord1")->text(), QString("rib dupont.pdf"))
                << "the name only, without its folder";
            // The empty answer acts as a cancelled dialog, so the box stays empty.
            prompts.answerFile(QString()); // cancelled
            press(w, "spdoc2");
            EXPECT_EQ(box(w, "Eword2")->text(), QString());

            press(w, "spvoirdoc1");
            press(w, "spvoirdoc2"); // nothing to open
            // The name is joined back to the doc folder to open it. Eword2 is empty, so spvoirdoc2
            // adds nothing here.
            EXPECT_EQ(desktop.openedFiles(), QStringList{docFolder + "/rib dupont.pdf"});

            // This file lies outside the doc folder. The double-click that follows empties the
            // box, so co_word2 is saved empty.
            prompts.answerFile("/ailleurs/carte.jpg");
            press(w, "spdoc2");
            testsupport::doubleClick(box(w, "Eword2"));
            EXPECT_EQ(box(w, "Eword2")->text(), QString()) << "a double-click empties the box";
            press(w, "boutok");
        });
    // There are three open-file dialogs: spdoc1, the cancelled spdoc2 and the second spdoc2. Each
    // one starts in docFolder with the filter *.*.
    ASSERT_EQ(prompts.calls().size(), 3);
    for (const auto& call : prompts.calls()) {
        EXPECT_EQ(call.kind, Kind::OpenFile);
        EXPECT_EQ(call.request.title, QString("Choisir le document"));
        EXPECT_EQ(call.request.folder, docFolder);
        EXPECT_EQ(call.request.filter, QString("*.*"));
    }
    EXPECT_EQ(accountsTable({"co_intit", "co_word1", "co_word2"}),
              QStringList{"DOCS|rib dupont.pdf|"});
}

TEST_F(Accounts, PopupMenuOpensDocumentOneOrTwoOfTheCurrentAccount) {
    start();
    storeAccount(1, "PREMIER", "rib1.pdf", "");
    storeAccount(2, "SECOND", "rib2.pdf", "carte2.png");
    page->fillAccountList();

    QStringList entries;
    for (QAction* a : list()->actions())
        if (!a->isSeparator()) entries << a->text();
    EXPECT_EQ(entries, QStringList({"Ajouter Compte", "Voir/Modifier Compte", "Supprimer Compte",
                                    "Ouvrir Document 1", "Ouvrir Document 2", "Imprimer page rib",
                                    QString::fromUtf8("Imprimer page avec rib et coordonnées")}));
    EXPECT_EQ(list()->contextMenuPolicy(), Qt::ActionsContextMenu);

    // After the list is filled the first row is current. Its document 2 is empty, so nothing is
    // opened.
    trigger("acouvrecomptedoc2"); // the first account has no document 2
    selectRow(1);
    trigger("acouvrecomptedoc1");
    trigger("acouvrecomptedoc2");
    // Each document is opened as the doc folder plus the stored name.
    EXPECT_EQ(desktop.openedFiles(),
              QStringList({folder + "doc/rib2.pdf", folder + "doc/carte2.png"}));
    // Printing the rib page raises no prompt.
    trigger("acimprimerib"); // comes with the printing
    EXPECT_TRUE(prompts.calls().isEmpty());
}

TEST_F(Accounts, ModifyingPatchesTheListRowInPlace) {
    start();
    storeAccount(1, "PREMIER");
    storeAccount(2, "SECOND", "rib.pdf");
    page->fillAccountList();
    // Account 3 is in the table but not in the list. If the list were filled again after saving,
    // TROISIEME would appear.
    storeAccount(3, "TROISIEME"); // not shown until the list is filled again

    // A double-click on the second row opens it.
    const QPoint second = list()->visualRect(list()->model()->index(1, 1)).center();
    QString shownTitle, shownDoc;
    inAccountWindow([&] { testsupport::doubleClick(list()->viewport(), second); },
                    [&](QDialog* w) {
                        shownTitle = box(w, "eintit")->text();
                        shownDoc = box(w, "eWord1")->text();
                        type(w, "eintit", "SECOND MODIFIE");
                        type(w, "enomb", "Nouveau titulaire");
                        type(w, "ecle", "07");
                        press(w, "boutok");
                    });
    EXPECT_EQ(shownTitle, QString("SECOND"));
    EXPECT_EQ(shownDoc, QString("rib.pdf"));
    // The window keeps the number of the account it changed.
    EXPECT_EQ(accountWindow()->accountNumber(), 2);
    EXPECT_EQ(shown(), QStringList({"PREMIER", "SECOND MODIFIE"})) << "patched, not filled again";
    EXPECT_EQ(list()->model()->index(1, 1).data().toString(), QString("Nouveau titulaire"));
    // After the patch the changed row stays current.
    EXPECT_EQ(page->list().currentRow(), 1);
    EXPECT_EQ(accountsTable({"co_nucpte", "co_intit", "co_nomb", "co_cle", "co_word1"}),
              QStringList({"1|PREMIER|Titulaire PREMIER||",
                           "2|SECOND MODIFIE|Nouveau titulaire|07|rib.pdf",
                           "3|TROISIEME|Titulaire TROISIEME||"}));

    // The button opens it as well; the window shows the current row again.
    selectRow(0);
    // After selectRow(0) the window shows the first account, not the one last edited.
    inAccountWindow([&] { click("svisumodifcompte"); },
                    [&](QDialog* w) {
                        shownTitle = box(w, "eintit")->text();
                        prompts.answerYesNo(true);
                        press(w, "sretour");
                    });
    EXPECT_EQ(shownTitle, QString("PREMIER"));
}

TEST_F(Accounts, ADoubleQuoteTypedInABoxIsSavedExactly) {
    start();
    // Double quotes appear inside both the title and the holder's name.
    const QString title = "LE \"BON\" COMPTE", holder = "Jean \"Le Grand\"";
    inAccountWindow([&] { click("sajoutcompte"); },
                    [&](QDialog* w) {
                        type(w, "eintit", title);
                        type(w, "enomb", holder);
                        press(w, "boutok");
                    });
    EXPECT_EQ(accountsTable({"co_intit", "co_nomb"}), QStringList{title + "|" + holder});

    inAccountWindow([&] { click("svisumodifcompte"); },
                    [&](QDialog* w) {
                        EXPECT_EQ(box(w, "eintit")->text(), title);
                        // A lone double quote is saved as the whole first address line.
                        type(w, "ead1", "\"");
                        press(w, "boutok");
                    });
    EXPECT_EQ(accountsTable({"co_intit", "co_ad1"}), QStringList{title + "|\""});
    // Neither save raised a prompt.
    EXPECT_TRUE(prompts.calls().isEmpty());
}

TEST_F(Accounts, DeletingAnAccountRemovesItsPurchasesAndLeavesTheOffersCounts) {
    start();
    storeAccount(1, "GARDE");
    storeAccount(2, "A SUPPRIMER");
    // Offer 1 counts 3 purchases and offer 2 counts 1.
    ASSERT_TRUE(
        db().runStatement("INSERT INTO offre (o_nuoffre,o_marque,o_nbachat) VALUES (1,\"LU\",3)"));
    ASSERT_TRUE(
        db().runStatement("INSERT INTO offre (o_nuoffre,o_marque,o_nbachat) VALUES (2,\"LU\",1)"));
    // Purchases 1 to 3 belong to account 2 and purchase 4 to account 1.
    storePurchase(1, 1, 2);
    storePurchase(2, 1, 2);
    storePurchase(3, 2, 2);
    storePurchase(4, 1, 1);
    page->fillAccountList();
    selectRow(1);

    // A No first, from the button: nothing is deleted. The Yes then comes through the popup
    // action.
    prompts.answerYesNo(false);
    click("ssupprimecompte");
    ASSERT_EQ(prompts.calls().size(), 1);
    EXPECT_EQ(prompts.calls()[0].kind, Kind::YesNo);
    EXPECT_EQ(prompts.calls()[0].icon, ui::PromptIcon::Question);
    EXPECT_EQ(prompts.calls()[0].caption, QString("Demande de confirmation"));
    // The question names the account's title.
    EXPECT_EQ(prompts.calls()[0].text, QString("Suppression du Compte A SUPPRIMER"));
    EXPECT_EQ(shown(), QStringList({"GARDE", "A SUPPRIMER"}));
    EXPECT_EQ(accountsTable({"co_nucpte"}).size(), 2);

    prompts.answerYesNo(true);
    trigger("acsupprimecompte");
    EXPECT_EQ(shown(), QStringList{"GARDE"});
    EXPECT_EQ(accountsTable({"co_nucpte"}), QStringList{"1"});
    // Only the purchase of the kept account remains.
    EXPECT_EQ(tableRows("select * from offcpt order by oc_nu", {"oc_nu", "oc_nucpt"}),
              QStringList{"4|1"});
    // The offers' purchase counts stay 3 and 1, even though three purchases were removed.
    EXPECT_EQ(tableRows("select * from offre order by o_nuoffre", {"o_nbachat"}),
              QStringList({"3", "1"}));
    // The two calls are the two questions; a delete that succeeds shows no message.
    EXPECT_EQ(prompts.calls().size(), 2);
}

TEST_F(Accounts, CommandsOnAnEmptyListDoNothing) {
    start();
    click("svisumodifcompte");
    click("ssupprimecompte");
    trigger("acouvrecomptedoc1");
    // The double-click lands on an empty list, away from any row.
    testsupport::doubleClick(list()->viewport(), QPoint(20, 20));
    EXPECT_TRUE(prompts.calls().isEmpty());
    EXPECT_TRUE(desktop.openedFiles().isEmpty());
    EXPECT_FALSE(accountWindow()->isVisible());
}

// A folder that refuses writes: the tables reopened read-only, as the engine
// opens those of a folder it cannot write (root writes anyway, whatever the
// file modes say).
class RefusedWrites : public Accounts {
protected:
    void refuseWrites() {
        // The tables are closed before the flag is set and reopened after it, so the reopened
        // tables are read-only.
        db().closeTables();
        db().setReadOnly(true);
        db().reopenTables();
    }
    void expectRefused(const QString& what) {
        // Exactly one Error prompt is expected. Its text starts with the window's own message and
        // must contain the engine's "read-only" text.
        ASSERT_EQ(prompts.calls().size(), 1);
        const auto& call = prompts.calls().front();
        EXPECT_EQ(call.kind, Kind::Error);
        EXPECT_EQ(call.caption, QString::fromUtf8("Opération Impossible"));
        EXPECT_TRUE(call.text.startsWith(what)) << call.text.toStdString();
        EXPECT_TRUE(call.text.contains("read-only"))
            << "the engine's own message: " << call.text.toStdString();
    }
};

TEST_F(RefusedWrites, ARefusedChangeIsShownAndTheWindowKeepsWhatWasTyped) {
    start();
    storeAccount(1, "ORIGINE");
    page->fillAccountList();
    refuseWrites();

    inAccountWindow([&] { click("svisumodifcompte"); },
                    [&](QDialog* w) {
                        type(w, "eintit", "CHANGE");
                        type(w, "enomb", "Autre titulaire");
                        press(w, "boutok");
                        // The check is made inside the modal run because a refused save leaves the
                        // window open.
                        expectRefused(QString::fromUtf8(
                            "Les modifications du compte n'ont pas pu être enregistrées."));
                        EXPECT_TRUE(w->isVisible());
                        EXPECT_EQ(box(w, "eintit")->text(), QString("CHANGE"));
                        EXPECT_EQ(box(w, "enomb")->text(), QString("Autre titulaire"));
                        // The refusal is cleared, and a Yes is queued so the leave question closes
                        // the window.
                        prompts.clear();
                        prompts.answerYesNo(true);
                        press(w, "sretour");
                    });
    EXPECT_FALSE(accountWindow()->saved());
    // The list row keeps the old title because the save failed.
    EXPECT_EQ(shown(), QStringList{"ORIGINE"}) << "the list row is not patched";
    EXPECT_EQ(accountsTable({"co_intit", "co_nomb"}), QStringList{"ORIGINE|Titulaire ORIGINE"});

    // Leftover calls are cleared so that expectRefused counts only the prompts of the create
    // attempt.
    prompts.clear();
    inAccountWindow([&] { click("sajoutcompte"); },
                    [&](QDialog* w) {
                        type(w, "eintit", "NOUVEAU");
                        press(w, "boutok");
                        expectRefused(QString::fromUtf8("Le compte n'a pas pu être créé."));
                        EXPECT_TRUE(w->isVisible());
                        EXPECT_EQ(box(w, "eintit")->text(), QString("NOUVEAU"));
                        prompts.clear();
                        prompts.answerYesNo(true);
                        press(w, "sretour");
                    });
    EXPECT_EQ(accountsTable({"co_intit"}), QStringList{"ORIGINE"});
}

TEST_F(RefusedWrites, ARefusedDeleteKeepsTheAccountAndItsPurchases) {
    start();
    storeAccount(1, "RESTE");
    storePurchase(1, 1, 1);
    page->fillAccountList();
    refuseWrites();

    // The Yes confirms the delete, which the read-only tables then refuse.
    prompts.answerYesNo(true);
    click("ssupprimecompte");
    // There are two calls: the confirmation and then the error.
    ASSERT_EQ(prompts.calls().size(), 2);
    EXPECT_EQ(prompts.calls()[1].caption, QString::fromUtf8("Opération Impossible"));
    EXPECT_TRUE(prompts.calls()[1].text.startsWith(
        QString::fromUtf8("Le compte n'a pas pu être supprimé.")));
    EXPECT_EQ(shown(), QStringList{"RESTE"});
    // The account's purchase is still in the table.
    EXPECT_EQ(tableRows("select * from offcpt", {"oc_nucpt"}), QStringList{"1"});
}

} // namespace
