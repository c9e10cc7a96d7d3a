// The offer window opened from the offers page: creation, validation, dates,
// memo line breaks, the site number, value lists and refused saves.

#include "offers/offerspage.h"
#include "offers/tfoffre.h"
#include "store/literals.h"
#include "support/smalldisk.h"
#include "support/windowfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableView>

namespace {

using testsupport::child;
using testsupport::onModal;
using Kind = ui::ScriptedPrompts::Kind;

// Each test gets a fresh offers page built from the fixture's services, shown and started before
// the test body. root() gives the fixture the page under which click() looks up buttons by name.
class OfferWindow : public testsupport::WindowFixture {
protected:
    std::unique_ptr<offers::OffersPage> page;
    QWidget* root() override { return page.get(); }

    void SetUp() override {
        page = std::make_unique<offers::OffersPage>(services());
        page->show();
        page->startUp();
    }
    // Opens the window with `open` (a click), runs `actions` inside it.
    void inWindow(const char* button, const std::function<void(QDialog*)>& actions) {
        // The actions are armed before the click because the click opens the window modally and
        // returns only once it has closed.
        onModal("Tfoffre", actions);
        click(button);
    }
    // Editable combo boxes are typed through their line edit. A field with no combo of that name
    // is taken as a plain line edit.
    static void type(QDialog* w, const char* name, const QString& text) {
        if (auto* combo = w->findChild<QComboBox*>(name))
            testsupport::retype(combo->lineEdit(), text);
        else
            testsupport::retype(child<QLineEdit>(w, name), text);
    }
    static void press(QDialog* w, const char* name) {
        QTest::mouseClick(child<QPushButton>(w, name), Qt::LeftButton);
    }
    // Returns offer rows in number order, each row being the requested fields joined by "|", as
    // the expected values show.
    QStringList offers(const QStringList& fields) {
        return tableRows("select * from offre order by o_nuoffre", fields);
    }
    // Stores offer 1 with the given conditions, starting 01/01/1990 and ending 30/06/2024. It then
    // restarts the page and selects its first row so that "svisumodifoffre" opens that offer. The
    // number is fixed, so a test that stores twice must empty the table first.
    void storeOffer(const QString& conditions) {
        // The conditions go in through store::textLiteral, so the stored text is exactly the one
        // given, line breaks included.
        ASSERT_TRUE(db().runStatement(
            QString("INSERT INTO offre (o_nuoffre,o_type,o_marque,o_produit,o_conditi,o_datedeb,"
                    "o_datefin) VALUES (1,\"ODR\",\"LU\",\"BN\",%1,#01/01/1990#,#30/06/2024#)")
                .arg(store::textLiteral(conditions))));
        page->startUp();
        page->grid()->setFocus();
        page->list().setCurrentRow(0);
    }
};

// Opening for creation and pressing OK with nothing changed stores no row and leaves saved()
// false.
TEST_F(OfferWindow, OkWithoutAChangeStoresNothing) {
    inWindow("sajoutoffre", [](QDialog* w) {
        EXPECT_EQ(w->windowTitle(), QString("Creation/Modification"));
        press(w, "SOK");
    });
    EXPECT_TRUE(offers({"o_nuoffre"}).isEmpty());
    EXPECT_FALSE(page->offerWindow()->saved());
}

TEST_F(OfferWindow, TheBrandsDropDownIsInDictionaryOrder) {
    // Values are remembered in a jumbled order, with accented capitals and mixed case.
    for (const char* brand :
         {"ZETA", "Ôde", "ÉCO", "abc", "ÉPICERIE", "Eau", "ecolo", "ÉTÉ", "CÔTE D'OR", "COTE"})
        ASSERT_TRUE(store::rememberValue(db(), store::ValueList::Brands, brand));
    QStringList items;
    inWindow("sajoutoffre", [&](QDialog* w) {
        auto* box = child<QComboBox>(w, "emarque");
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        press(w, "SOK");
    });
    // Case and accents are ignored and a prefix sorts first: "COTE" comes before "CÔTE D'OR" and
    // "ÉCO" before "ecolo".
    EXPECT_EQ(items, (QStringList{"abc", "COTE", "CÔTE D'OR", "Eau", "ÉCO", "ecolo", "ÉPICERIE",
                                  "ÉTÉ", "Ôde", "ZETA"}));
}

TEST_F(OfferWindow, ValidationShowsOneMessageAtATime) {
    struct Case {
        const char* brand;
        const char* product;
        const char* message;
    };
    // A brand made only of blanks counts as empty. With both brand and product empty, only the
    // product message is shown, so the product is checked first.
    const Case cases[] = {{"   ", "BN", "Il faut saisir le libelle de la marque"},
                          {"", "", "Il faut saisir le libelle du produit"},
                          {"LU", " ", "Il faut saisir le libelle du produit"}};
    for (const Case& c : cases) {
        prompts.clear();
        inWindow("sajoutoffre", [&](QDialog* w) {
            type(w, "etype", "X"); // a change, so that OK validates
            type(w, "emarque", c.brand);
            type(w, "eproduit", c.product);
            press(w, "SOK");
            EXPECT_TRUE(w->isVisible()) << "the window stays open";
            // Return on a changed window asks before leaving. Answering yes closes it so the next
            // case can open a fresh one.
            prompts.answerYesNo(true);
            press(w, "sretour");
        });
        // Only the first prompt is the validation message; the return question follows it.
        ASSERT_GE(prompts.calls().size(), 1u);
        EXPECT_EQ(prompts.calls()[0].caption, QString::fromUtf8("Opération Impossible"));
        EXPECT_EQ(prompts.calls()[0].text, QString(c.message));
    }
    EXPECT_TRUE(offers({"o_nuoffre"}).isEmpty());
}

TEST_F(OfferWindow, ANewOfferIsStoredListedAndItsValuesRemembered) {
    bool pickersHidden = false;
    inWindow("sajoutoffre", [&](QDialog* w) {
        // At creation both date pickers start hidden.
        pickersHidden = child<QDateEdit>(w, "edatedeb")->isHidden() &&
                        child<QDateEdit>(w, "edatefin")->isHidden();
        type(w, "etype", "ODR");
        // Fields are typed in lower case and stored in capitals, and the barcode's blanks are
        // trimmed.
        type(w, "emarque", "lu");
        type(w, "eproduit", "prince");
        type(w, "egestionnaire", "sogec");
        type(w, "ecb", " 3017760000109 ");
        child<QCheckBox>(w, "epreuve")->click();
        child<QPlainTextEdit>(w, "eadresse")->setPlainText("SOGEC\nCS 100");
        press(w, "SOK");
    });
    EXPECT_TRUE(pickersHidden);
    // A new offer's empty conditions are stored as one blank.
    EXPECT_TRUE(prompts.calls().isEmpty());
    // Both dates come out as 19900101 though none was chosen. The proof box gives "O" and o_fraisp
    // gives "N".
    EXPECT_EQ(offers({"o_nuoffre", "o_type", "o_marque", "o_produit", "o_gestion", "o_cb",
                      "o_datedeb", "o_datefin", "o_preuve", "o_fraisp", "o_conditi"}),
              QStringList{"1|ODR|LU|PRINCE|SOGEC|3017760000109|19900101|19900101|O|N| "});
    // The address's line break is stored as \r\n.
    EXPECT_EQ(tableRows("select * from offre", {"o_adresse"}), QStringList{"SOGEC\r\nCS 100"});
    // Brand and handler join their value lists in capitals.
    EXPECT_EQ(store::valueList(db(), store::ValueList::Brands), QStringList{"LU"});
    EXPECT_EQ(store::valueList(db(), store::ValueList::Handlers), QStringList{"SOGEC"});
    EXPECT_EQ(page->list().rows().rowCount(), 1u) << "the list runs again";

    // Opened again: both dates unknown, and the brand offered in its box.
    page->list().setCurrentRow(0);
    inWindow("svisumodifoffre", [&](QDialog* w) {
        // A checked date box means the date is unknown and its picker is hidden. Clicking the end
        // box shows the picker so that a date can be set.
        EXPECT_TRUE(child<QCheckBox>(w, "Chdatedeb")->isChecked());
        EXPECT_TRUE(child<QDateEdit>(w, "edatefin")->isHidden());
        // The remembered brand is the first and only item of the drop-down.
        EXPECT_EQ(child<QComboBox>(w, "emarque")->findText("LU"), 0);
        EXPECT_EQ(child<QPlainTextEdit>(w, "eadresse")->toPlainText(), QString("SOGEC\nCS 100"));
        child<QCheckBox>(w, "Chdatefin")->click();
        EXPECT_FALSE(child<QDateEdit>(w, "edatefin")->isHidden());
        child<QDateEdit>(w, "edatefin")->setDate(QDate(2024, 6, 30));
        press(w, "SOK");
    });
    // After a modification, changed() is true and only the end date differs.
    EXPECT_TRUE(page->offerWindow()->changed());
    EXPECT_EQ(offers({"o_datefin"}), QStringList{"20240630"});
}

// A date typed over the one shown, the box first clicked anywhere in it: a
// whole date is taken, an impossible one is said and the date shown stays.
TEST_F(OfferWindow, ADateTypedOverIsStoredAsShown) {
    storeOffer(""); // ending 30/06/2024
    struct Case {
        const char* typed;
        const char* stored;
        const char* refusal; // nullptr when taken
    };
    // 2027 is not a leap year and 2150 is outside 1900 to 2099, so both are refused and 30/06/2024
    // stays. Eight digits with no slashes are taken, as are a one-digit day and month; 29/02/2028
    // is a leap day.
    const Case cases[] = {
        {"29/02/2027", "20240630", "La date 29/02/2027 n'existe pas.\nLa date reste 30/06/2024."},
        {"15/06/2150", "20240630",
         "La date 15/06/2150 n'est pas entre 1900 et 2099.\nLa date reste 30/06/2024."},
        {"29022028", "20280229", nullptr},
        {"5/3/2026", "20260305", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The end date is reset and the page reread each pass, because a taken date is stored and
        // would change the starting point of the next case.
        run("update offre set o_datefin=#30/06/2024#");
        page->startUp();
        page->list().setCurrentRow(0);
        prompts.clear();
        QString shown;
        inWindow("svisumodifoffre", [&](QDialog* w) {
            auto* end = child<QDateEdit>(w, "edatefin");
            // Clicked in its text, as a user does, on the month.
            auto* text = end->findChild<QLineEdit*>();
            QTest::mouseClick(text, Qt::LeftButton, {},
                              QPoint(text->width() / 2, text->height() / 2));
            testsupport::typeText(end, c.typed);
            press(w, "SOK");
            shown = end->text();
            // A refused date keeps the window open. The second OK then saves the date shown, which
            // is still the original.
            if (w->isVisible()) press(w, "SOK");
        });
        EXPECT_EQ(offers({"o_datefin"}), QStringList{c.stored});
        // The date left in the box must be the one stored.
        EXPECT_EQ(QDate::fromString(shown, "dd/MM/yyyy").toString("yyyyMMdd"), c.stored)
            << shown.toStdString();
        if (!c.refusal) {
            EXPECT_TRUE(prompts.calls().isEmpty());
            continue;
        }
        ASSERT_EQ(prompts.calls().size(), 1);
        EXPECT_EQ(prompts.calls()[0].caption, QString::fromUtf8("Opération Impossible"));
        EXPECT_EQ(prompts.calls()[0].text, QString::fromUtf8(c.refusal));
    }
}

// The offer keeps "Œ" and "€"; the value lists, in code page 850, keep their
// usual spelling and find it again at the next save.
TEST_F(OfferWindow, ABrandCodePage850LacksIsRememberedOnce) {
    // The same offer is created twice so that the second save meets the value-list entries of the
    // first.
    for (int i = 0; i < 2; ++i)
        inWindow("sajoutoffre", [](QDialog* w) {
            type(w, "emarque", QString::fromUtf8("cœur de lion"));
            type(w, "eproduit", "camembert");
            type(w, "egestionnaire", QString::fromUtf8("prix 5 €"));
            press(w, "SOK");
        });
    // The offers keep Œ, upper-cased.
    EXPECT_EQ(offers({"o_marque"}),
              (QStringList{QString::fromUtf8("CŒUR DE LION"), QString::fromUtf8("CŒUR DE LION")}));
    // Each list holds one entry in its code-page-850 spelling, with Œ written OE and € written
    // EUR. The second save finds that entry again rather than adding it twice.
    EXPECT_EQ(store::valueList(db(), store::ValueList::Brands), QStringList{"COEUR DE LION"});
    EXPECT_EQ(store::valueList(db(), store::ValueList::Handlers), QStringList{"PRIX 5 EUR"});
}

TEST_F(OfferWindow, StoredLineBreaksOfEveryKindShowOneBreakEach) {
    for (const char* stored : {"a\nb\n", "a\r\nb", "a\rb"}) {
        // storeOffer always uses number 1, so the previous pass's offer is deleted first.
        EXPECT_TRUE(db().runStatement("delete from offre"));
        storeOffer(stored);
        QString shown;
        inWindow("svisumodifoffre", [&](QDialog* w) {
            shown = child<QPlainTextEdit>(w, "econditi")->toPlainText();
            press(w, "SOK");
        });
        EXPECT_EQ(shown, QString("a\nb")) << stored;
        // Converting the stored line breaks for display does not count as a change.
        EXPECT_FALSE(page->offerWindow()->changed()) << "opening changes nothing";
    }
}

TEST_F(OfferWindow, SiteNumberDialogTakesOnlyIntegers) {
    storeOffer("");
    inWindow("svisumodifoffre", [&](QDialog* w) {
        // A new site number starts at 0, and the button to view its record stays hidden until a
        // number is set.
        EXPECT_EQ(child<QLabel>(w, "labnuquozelt")->text(), QString("0"));
        EXPECT_FALSE(child<QPushButton>(w, "BvoirficheQuozelt")->isVisibleTo(w));
        // The site-number dialog's actions are armed before its button is pressed, in the same way
        // as the offer window's.
        onModal("TfChQuozelt", [](QDialog* d) {
            testsupport::retype(child<QLineEdit>(d, "enumquozelt"), "12a");
            press(d, "SOK");
            EXPECT_TRUE(d->isVisible()) << "not a number: the dialog stays";
            testsupport::retype(child<QLineEdit>(d, "enumquozelt"), "345");
            press(d, "SOK");
        });
        press(w, "bChangeQuozelt");
        EXPECT_EQ(child<QLabel>(w, "labnuquozelt")->text(), QString("345"));
        EXPECT_TRUE(child<QPushButton>(w, "BvoirficheQuozelt")->isVisibleTo(w));
        press(w, "SOK");
    });
    // Only the site number was changed, and that change alone is enough for it to be stored.
    EXPECT_EQ(offers({"o_numzelt"}), QStringList{"345"}) << "a new number alone is saved";
}

TEST_F(OfferWindow, ReturnOnANewOfferTakesBackItsPurchases) {
    inWindow("sajoutoffre", [&](QDialog* w) {
        // Creation reserves number 1 at opening, so a purchase can be linked to the offer before
        // it is saved.
        const qint64 reserved = page->offerWindow()->reservedNumber();
        EXPECT_EQ(reserved, 1);
        ASSERT_TRUE(db().runStatement(
            QString("INSERT INTO offcpt (oc_nu,oc_nuoffre,oc_nucpt) VALUES (1,%1,1)")
                .arg(reserved)));
        type(w, "emarque", "LU");
        // No to the return question keeps the window open. Yes then closes it, deleting the
        // purchases of the reserved number and storing no offer.
        prompts.answerYesNo(false);
        press(w, "sretour");
        EXPECT_TRUE(w->isVisible());
        prompts.answerYesNo(true);
        press(w, "sretour");
    });
    EXPECT_TRUE(tableRows("select * from offcpt", {"oc_nu"}).isEmpty());
    EXPECT_TRUE(offers({"o_nuoffre"}).isEmpty());
}

TEST_F(OfferWindow, ARefusedSaveIsShownAndTheWindowKeepsWhatWasTyped) {
    storeOffer("");
    // The tables are closed, made read-only and reopened before the window opens, so its save
    // meets tables that refuse writes.
    db().closeTables();
    db().setReadOnly(true);
    db().reopenTables();
    inWindow("svisumodifoffre", [&](QDialog* w) {
        type(w, "eproduit", "BN FRAISE");
        press(w, "SOK");
        EXPECT_TRUE(w->isVisible());
        // The refused save leaves the typed product in its field.
        EXPECT_EQ(child<QLineEdit>(w, "eproduit")->text(), QString("BN FRAISE"));
        prompts.answerYesNo(true);
        press(w, "sretour");
    });
    ASSERT_FALSE(prompts.calls().isEmpty());
    EXPECT_EQ(prompts.calls()[0].kind, Kind::Error);
    EXPECT_EQ(prompts.calls()[0].caption, QString::fromUtf8("Opération Impossible"));
    EXPECT_TRUE(prompts.calls()[0].text.contains("read-only"));
    // The stored offer keeps its product.
    EXPECT_EQ(offers({"o_produit"}), QStringList{"BN"});
}

// The data folder on a small disk of its own, filled at will.
class OfferWindowOnASmallDisk : public OfferWindow {
protected:
    // A disk of 1 << 20 bytes, one megabyte, which disk.fill() fills up.
    testsupport::SmallDisk disk{1 << 20};
    void SetUp() override {
        REQUIRE_MOUNTED(disk);
        // The data folder is set before the base SetUp builds the page, so the page's tables live
        // on the small disk.
        folder = QString::fromStdString(disk.path().string()) + '/';
        OfferWindow::SetUp();
    }
};

// The offer's first statement stored it, a later one failed (the disk filled
// up under its conditions): the box says it was created but not entirely
// saved, and OK once there is room again completes that offer, never adds a
// second one.
TEST_F(OfferWindowOnASmallDisk, CreatedButNotEntirelySavedThenOkAgainGivesOneOffer) {
    // A 34-character sentence repeated 600 times gives 20,400 characters, a conditions text the
    // full disk cannot take.
    const QString conditions = QString("Achat entre le 01/03 et le 30/04. ").repeated(600);
    inWindow("sajoutoffre", [&](QDialog* w) {
        type(w, "emarque", "LU");
        type(w, "eproduit", "PRINCE");
        child<QPlainTextEdit>(w, "econditi")->setPlainText(conditions);
        // The brand list's record first, so that only the offer meets the full disk.
        ASSERT_TRUE(store::rememberValue(db(), store::ValueList::Brands, "LU"));
        disk.fill();
        // The first statement stores the offer and a later one fails on the full disk. The result
        // is one message, the window stays open, and offer 1 already holds its product.
        press(w, "SOK");
        EXPECT_TRUE(w->isVisible());
        ASSERT_EQ(prompts.calls().size(), 1);
        EXPECT_EQ(prompts.calls()[0].caption, QString::fromUtf8("Opération Impossible"));
        EXPECT_TRUE(prompts.calls()[0].text.contains(
            QString::fromUtf8("L'offre a été créée, mais pas entièrement enregistrée.")))
            << prompts.calls()[0].text.toStdString();
        EXPECT_EQ(offers({"o_nuoffre", "o_produit"}), QStringList{"1|PRINCE"});

        // Removing the fill file frees room. The second OK must then complete offer 1 rather than
        // insert it again.
        std::filesystem::remove(disk / "remplissage");
        press(w, "SOK");
        if (w->isVisible()) { // a failing test still closes the window
            prompts.answerYesNo(true);
            press(w, "sretour");
        }
    });
    // The second OK raised no new prompt.
    EXPECT_EQ(prompts.calls().size(), 1);
    EXPECT_TRUE(page->offerWindow()->saved());
    EXPECT_EQ(offers({"o_nuoffre", "o_marque", "o_produit"}), QStringList{"1|LU|PRINCE"});
    // All 20,400 characters were stored by the second OK.
    EXPECT_TRUE(tableRows("select * from offre", {"o_conditi"}) == QStringList{conditions})
        << "the conditions the second OK stored";
    EXPECT_EQ(page->list().rows().rowCount(), 1u);
}

} // namespace
