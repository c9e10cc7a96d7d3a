// The reminder letter and its envelope from the follow-up page, printed to a
// PDF file and read back with poppler's tools: who writes to whom, the
// purchase's particulars in French, the user's own polite text, and the
// rows for which there is no letter to write.

#include "fixture.h"

#include "output/pdfreader.h"

#include <QFile>

namespace {

using followuptest::Today;
using testsupport::PdfText;
using Kind = ui::ScriptedPrompts::Kind;

// Each test starts from the purchases storeKnownPurchases() puts in the store and a follow-up page
// shown at a fixed size. The letter and envelope actions write to printer.path(), and the tests
// read that file back.
class Letter : public followuptest::FollowUpData {
protected:
    // Owned by the fixture and handed out through root(), the widget the fixture's lookups start
    // from.
    std::unique_ptr<followup::FollowUpPage> page;

    void SetUp() override {
        storeKnownPurchases();
        page = std::make_unique<followup::FollowUpPage>(services());
        // Pinned to Today so the page does not follow the real clock.
        page->setToday(Today);
        page->resize(900, 600);
        page->show();
    }
    QWidget* root() override { return page.get(); }

    // Selects the list row whose oc_nu equals purchase. With no such row the selection is left as
    // it was and the ASSERT fails the test; as a gtest assertion inside a helper, it returns from
    // choose() only.
    void choose(qint64 purchase) {
        const auto& rs = page->list().rows();
        for (size_t r = 0; r < rs.rowCount(); ++r)
            if (rs.value(r, rs.columnIndex("oc_nu")).toInteger() == purchase)
                page->list().setCurrentRow(int(r));
        ASSERT_EQ(page->currentPurchase(), purchase);
    }
    QString pdfPath() const { return printer.path(); }
    // The printed text, one line of the page a line.
    QString printedLines() {
        // -layout keeps the sheet's columns, and "-" sends the text to standard output, so a label
        // and its value stay on one line for contains().
        return testsupport::runTool("pdftotext", {"-layout", pdfPath(), "-"});
    }
    // Where a word begins across the sheet, in inches; -1 when absent.
    double leftOf(const PdfText& text, const QString& word) {
        const auto found = text.all(word);
        // xMin is in points, so dividing by PointsPerInch gives inches; only the first occurrence
        // of the word is measured.
        return found.empty() ? -1 : found.front().xMin / testsupport::PointsPerInch;
    }
};

TEST_F(Letter, GoesFromTheHolderToTheHandlerWithTheParticularsInFrench) {
    choose(2);
    find<QAction>("macsuivilettre")->trigger();
    ASSERT_TRUE(QFile::exists(pdfPath()));
    // No prompt at all: a letter that can be written raises no message.
    EXPECT_TRUE(prompts.calls().isEmpty());
    const QString lines = printedLines();
    for (const char* expected :
         {"Alice Durand", "12 rue des Lilas", "Bâtiment B", "75011 Paris", "HIGHCO - Offre LU",
          "CS 12345", "13100 Aix", "Le 1er juin 2026", "Offre : LU – PRINCE (ODR)",
          "Date d'achat : 5 avril 2026", "Montant payé : 7,00 €", "Remboursement attendu : 7,00 €",
          "Madame, Monsieur,", "salutations distinguées."})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(expected))) << expected;

    // The sender at the left, the handler's address at the right, where a
    // window envelope shows it.
    const PdfText text = testsupport::readPdfText(pdfPath());
    // The sender's name starts within the first inch, and the claim address starts past four
    // inches.
    EXPECT_LT(leftOf(text, "Alice"), 1.0);
    EXPECT_GT(leftOf(text, "CS"), 4.0);
    EXPECT_GT(leftOf(text, "13100"), 4.0);
    // The whole letter fits on one page.
    ASSERT_EQ(text.pages.size(), 1u);
}

TEST_F(Letter, CarriesThePoliteTextOfTheSettings) {
    followup::FollowUpSettings s;
    s.letterText = QString::fromUtf8("Merci de régler ce dossier sous huitaine.\n\nCordialement.");
    // Set before the row is chosen. The custom text takes the place of the default opening, so
    // "Madame, Monsieur," must be absent.
    page->setSettings(s);
    choose(4);
    find<QAction>("macsuivilettre")->trigger();
    const QString lines = printedLines();
    EXPECT_TRUE(lines.contains(QString::fromUtf8("Merci de régler ce dossier sous huitaine.")));
    EXPECT_FALSE(lines.contains("Madame, Monsieur,"));
    for (const char* expected : {"Bruno Martin", "TAKE", "BP 7", "59000 Lille",
                                 "Date d'achat : 8 février 2026", "Montant payé : 12,50 €"})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(expected))) << expected;
}

TEST_F(Letter, RowsWithoutAnAddressOrASenderSayWhyAndPrintNothing) {
    // Empties offer 2's address, so the third case meets an offer with no claim address.
    run(R"(UPDATE offre SET o_adresse="" WHERE o_nuoffre=2)");
    struct Case {
        qint64 purchase;
        const char* said;
    };
    const Case cases[] = {
        {5, "L'offre de cet achat n'existe plus : la lettre n'a pas d'adresse où être envoyée."},
        {6, "Le compte de cet achat n'existe plus : la lettre n'a pas d'expéditeur."},
        {3, "L'offre de cet achat n'a pas d'adresse de réclamation : saisissez-la dans la fiche "
            "de l'offre pour écrire la lettre."},
    };
    for (const Case& c : cases) {
        // Cleared each round so that exactly one prompt per purchase is counted.
        prompts.clear();
        choose(c.purchase);
        find<QAction>("macsuivilettre")->trigger();
        ASSERT_EQ(prompts.calls().size(), 1) << c.purchase;
        EXPECT_EQ(prompts.calls()[0].kind, Kind::Information);
        EXPECT_EQ(prompts.calls()[0].text, QString::fromUtf8(c.said));
        // Nothing has been printed yet in this test, so the file's absence shows that the refused
        // letter wrote nothing.
        EXPECT_FALSE(QFile::exists(pdfPath())) << c.purchase;
    }
}

TEST_F(Letter, TheEnvelopeBearsTheSameClaimAddress) {
    choose(2);
    find<QAction>("macsuivienveloppe")->trigger();
    const QString lines = printedLines();
    for (const char* expected : {"HIGHCO - Offre LU", "CS 12345", "13100 Aix"})
        EXPECT_TRUE(lines.contains(expected)) << expected;
    // Removed so that the check below sees only what the second envelope does.
    QFile::remove(pdfPath());
    choose(5);
    find<QAction>("macsuivienveloppe")->trigger();
    EXPECT_FALSE(QFile::exists(pdfPath()));
    // prompts is not cleared, so a count of one also shows that the first envelope raised no
    // message.
    ASSERT_EQ(prompts.calls().size(), 1);
    EXPECT_EQ(prompts.calls()[0].text,
              QString::fromUtf8("L'offre de cet achat n'a pas d'adresse : il n'y a rien à "
                                "imprimer."));
}

} // namespace
