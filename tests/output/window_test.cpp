// The print options window driven as a user would, and where its documents
// go: the printer (a PDF standing in), the preview, a PDF file named in a
// dialog, and the PDF offered when no printer is installed.

#include "output/documents.h"
#include "output/tfpimpoffre.h"
#include "printfixture.h"
#include "support/modal.h"
#include "ui/services.h"

#include <QCheckBox>
#include <QPrintPreviewWidget>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

using namespace testsupport;
using Kind = ui::ScriptedPrompts::Kind;

// The information text shown after every print that succeeds, compared by several tests below.
const QString Done = QString::fromUtf8("L'impression est terminée");

// Members are built in declaration order, so the printer and the desktop exist before services
// takes them, and services exists before the window is built from it. Printing sends its PDF to
// imprimante.pdf in the test folder.
class PrintOptions : public Printing {
protected:
    ui::PdfFileTarget printer{pdf("imprimante.pdf"), {}, true};
    ui::ScriptedDesktop desktop;
    ui::Services services{db, prompts, desktop, printer};
    output::Tfpimpoffre window{services};

    void click(const char* name) {
        QTest::mouseClick(child<QPushButton>(&window, name), Qt::LeftButton);
    }
};

// With 30 standard offers, each list kind is printed in turn from the same open window.
TEST_F(PrintOptions, EachKindPrintsItsListAndTheWindowStaysOpen) {
    addStandardOffers(30);
    // The window calls this at print time for its criteria: here every offer, ordered by number.
    window.setSelection([] { return output::OfferSelection{"", " order by o_nuoffre"}; });
    window.show();
    EXPECT_EQ(window.objectName(), QString("Tfpimpoffre"));
    EXPECT_EQ(window.windowTitle(), QString("Impression des offres"));
    EXPECT_TRUE(child<QRadioButton>(&window, "rimpliste3")->isChecked());

    // Sizes are in points. 612 by 792 is 8.5 by 11 inches, and 841.9 by 595.3 is A4 landscape. The
    // trailing figures give offers per page, so 30 offers make one page at 46, two at 21 or 25,
    // and four at 9; the barcode list holds 27 because offers 10, 20 and 30 have none.
    const struct {
        const char* radio;
        int pages;
        double width, height;
    } cases[] = {
        {"rimpliste1", 3, 612, 792},                     // 27 offers with a barcode
        {"rimpliste2", 1, 612, 792},                     // 46 a page
        {"rimpliste3", 2, 612, 792},                     // 21
        {"rlistegrandtaille", 2, 841.9, 595.3},          // 25
        {"rlistedetaillegrandetaille", 4, 841.9, 595.3}, // 9
    };
    // Prompts are cleared each round so that only this print's completion box is counted; each
    // print rewrites the same file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.radio);
        prompts.clear();
        child<QRadioButton>(&window, c.radio)->click();
        click("slancer");
        const PdfText text = readPdfText(pdf("imprimante.pdf"));
        ASSERT_EQ(static_cast<int>(text.pages.size()), c.pages);
        // One point of slack, since A4 sizes in points are fractional.
        EXPECT_NEAR(text.pages[0].width, c.width, 1);
        EXPECT_NEAR(text.pages[0].height, c.height, 1);
        ASSERT_EQ(prompts.calls().size(), 1);
        EXPECT_EQ(prompts.calls()[0].kind, Kind::Information);
        EXPECT_EQ(prompts.calls()[0].caption, QString("Information"));
        EXPECT_EQ(prompts.calls()[0].text, Done);
        EXPECT_TRUE(window.isVisible());
    }
    click("sretour");
    EXPECT_FALSE(window.isVisible());
}

// The lambda holds condition by reference, so clearing it later changes what the next print
// selects. This shows the criteria are read when printing, not when set.
TEST_F(PrintOptions, CriteriaAreReadWhenPrintingAndPauseIsAskedOnPaper) {
    addStandardOffers(30);
    QString condition = "o_nuoffre<=5";
    window.setSelection([&] { return output::OfferSelection{condition, " order by o_nuoffre"}; });
    window.show();
    click("slancer");
    EXPECT_EQ(readPdfText(pdf("imprimante.pdf")).all("M05").size(), 1u);
    EXPECT_TRUE(readPdfText(pdf("imprimante.pdf")).all("M06").empty());

    condition.clear();
    prompts.clear();
    // With the pause box ticked, a Yes/No question is asked after a page. Answering No stops at
    // one page, where the default list of 30 offers takes two. The question and then the
    // completion box make two calls.
    QTest::mouseClick(child<QCheckBox>(&window, "chpausefindepage"), Qt::LeftButton);
    prompts.answerYesNo(false);
    click("slancer");
    EXPECT_EQ(pdfPageCount(pdf("imprimante.pdf")), 1);
    ASSERT_EQ(prompts.calls().size(), 2);
    EXPECT_EQ(prompts.calls()[0].caption, QString("Continuer l'impression"));
    EXPECT_EQ(prompts.calls()[1].text, Done);
}

// The window is never shown, and no offer matches among three, so no file is written and only one
// information box appears.
TEST_F(PrintOptions, NothingToPrintIsSaid) {
    addStandardOffers(3);
    window.setSelection([] { return output::OfferSelection{"o_nuoffre>100", ""}; });
    click("slancer");
    EXPECT_FALSE(exists(pdf("imprimante.pdf")));
    ASSERT_EQ(prompts.calls().size(), 1);
    EXPECT_EQ(prompts.calls()[0].caption, QString("Information"));
    EXPECT_EQ(
        prompts.calls()[0].text,
        QString::fromUtf8("Aucune offre ne correspond aux critères : il n'y a rien à imprimer."));
}

// The PDF button first asks for a file through a save dialog with pdf as default extension, then
// writes the same two pages the default list prints.
TEST_F(PrintOptions, SameListSavedAsPdfOrPreviewed) {
    addStandardOffers(30);
    window.setSelection([] { return output::OfferSelection{"", " order by o_nuoffre"}; });
    window.show();
    prompts.answerFile(pdf("choisi.pdf"));
    click("spdf");
    EXPECT_EQ(pdfPageCount(pdf("choisi.pdf")), 2);
    ASSERT_EQ(prompts.calls().size(), 2);
    EXPECT_EQ(prompts.calls()[0].kind, Kind::SaveFile);
    EXPECT_EQ(prompts.calls()[0].request.defaultExtension, QString("pdf"));
    EXPECT_EQ(prompts.calls()[1].text, Done);

    // Cancelling the file dialog prints nothing and says nothing more.
    prompts.clear();
    // No file answer is queued this time, so only the dialog's own call is recorded.
    click("spdf");
    EXPECT_EQ(prompts.calls().size(), 1);

    prompts.clear();
    int pages = -1;
    // Registered before the click: when the dialog named "apercu" opens, its preview widget's page
    // count is read and the dialog is rejected so the click returns.
    onModal("apercu", [&](QDialog* preview) {
        auto* view = preview->findChild<QPrintPreviewWidget*>();
        ASSERT_TRUE(view);
        pages = view->pageCount();
        preview->reject();
    });
    click("sapercu");
    EXPECT_EQ(pages, 2);
    // The preview shows no box and writes no printer file.
    EXPECT_TRUE(prompts.calls().isEmpty());
    EXPECT_FALSE(exists(pdf("imprimante.pdf")));
}

// Runs only where no default printer exists. Answering No to the offer of a PDF gives NotPrinted
// after one Yes/No question; answering Yes and naming a file gives Printed.
TEST_F(Printing, WithoutAPrinterTheDocumentIsOfferedAsPdf) {
    if (!QPrinterInfo::defaultPrinter().isNull()) GTEST_SKIP() << "this machine has a printer";
    addStandardOffers(30);
    ui::DefaultPrinterTarget printer;
    const output::OfferSelection all{"", " order by o_nuoffre"};

    prompts.answerYesNo(false);
    EXPECT_EQ(output::printOfferList(db, output::ListKind::Detailed, false, all, printer, prompts),
              output::PrintOutcome::NotPrinted);
    ASSERT_EQ(prompts.calls().size(), 1);
    EXPECT_EQ(prompts.calls()[0].kind, Kind::YesNo);
    EXPECT_TRUE(prompts.calls()[0].text.startsWith(
        QString::fromUtf8("Aucune imprimante n'est installée sur cet ordinateur.")));

    prompts.clear();
    prompts.answerYesNo(true);
    prompts.answerFile(pdf("sans-imprimante.pdf"));
    EXPECT_EQ(output::printOfferList(db, output::ListKind::Detailed, false, all, printer, prompts),
              output::PrintOutcome::Printed);
    // One document: both pages in the one file.
    EXPECT_EQ(pdfPageCount(pdf("sans-imprimante.pdf")), 2);
}

// The target's folder does not exist, so printing fails with a single error box saying so.
TEST_F(Printing, ATargetThatCannotPrintSaysWhy) {
    addStandardOffers(3);
    ui::PdfFileTarget nowhere("/dossier-absent/liste.pdf");
    EXPECT_EQ(output::printOfferList(db, output::ListKind::Simple, false, {}, nowhere, prompts),
              output::PrintOutcome::NotPrinted);
    ASSERT_EQ(prompts.calls().size(), 1);
    EXPECT_EQ(prompts.calls()[0].kind, Kind::Error);
    EXPECT_TRUE(prompts.calls()[0].text.contains("n'existe pas"));
}

} // namespace
