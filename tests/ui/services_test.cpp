/*
 * Checks the modal message prompts and the print targets. A prompt blocks until its box closes, so
 * each test queues a zero-delay timer before asking. The timer fires inside the box's event loop,
 * finds the active modal widget, notes its caption, text and icon, and clicks a button so the call
 * returns. The print tests check that a PDF target writes a real PDF, that a missing folder is
 * refused with a message, and that having no default printer is reported.
 */
#include "support/qtprint.h"
#include "support/tempdir.h"
#include "ui/printtarget.h"
#include "ui/prompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The timer callback fills this in. seen stays false if no message box was active when the timer
// fired.
struct SeenBox {
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool seen = false;
};

// Presses `button` on the next message box and notes what it showed.
void pressOnNextBox(QMessageBox::StandardButton button, SeenBox* seen) {
    // The queued lambda runs only once an event loop spins, which is the prompt's own, so this
    // must be called just before the prompt. `seen` must outlive that call.
    QTimer::singleShot(0, [button, seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        seen->seen = true;
        seen->caption = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        box->button(button)->click();
    });
}

// French button texts are expected even on other system languages. The ampersand mnemonic markers
// are stripped before comparing, and pressing No makes the answer false.
TEST(QtPrompts, QuestionBoxesSpeakFrenchWhateverTheSystemLanguage) {
    ASSERT_TRUE(ui::installFrenchTranslations(*QCoreApplication::instance()))
        << "qt6-translations-l10n is installed by the test command";
    ui::QtPrompts prompts;
    QStringList captions;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        for (auto which : {QMessageBox::Yes, QMessageBox::No})
            captions << box->button(which)->text().remove('&');
        box->button(QMessageBox::No)->click();
    });
    EXPECT_FALSE(
        prompts.askYesNo("Demande de confirmation", "Supprimer ?", ui::PromptIcon::Question));
    EXPECT_EQ(captions, QStringList({"Oui", "Non"}));
}

TEST(QtPrompts, QuestionsMapTheirButtonsAndCarryCaptionTextAndIcon) {
    ui::QtPrompts prompts;
    struct Case {
        bool okCancel;
        ui::PromptIcon icon;
        QMessageBox::StandardButton press;
        bool expected;
        QMessageBox::Icon shownIcon;
    };
    // Yes and Ok answer true, No and Cancel false. Each PromptIcon shows as the QMessageBox icon
    // of the same name.
    const Case cases[] = {
        {false, ui::PromptIcon::Question, QMessageBox::Yes, true, QMessageBox::Question},
        {false, ui::PromptIcon::Warning, QMessageBox::No, false, QMessageBox::Warning},
        {true, ui::PromptIcon::Question, QMessageBox::Ok, true, QMessageBox::Question},
        {true, ui::PromptIcon::Information, QMessageBox::Cancel, false, QMessageBox::Information},
    };
    for (const auto& c : cases) {
        SeenBox seen;
        pressOnNextBox(c.press, &seen);
        bool answer = c.okCancel
                          ? prompts.askOkCancel("Demande de confirmation", "Supprimer ?", c.icon)
                          : prompts.askYesNo("Demande de confirmation", "Supprimer ?", c.icon);
        ASSERT_TRUE(seen.seen);
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(seen.caption, QString("Demande de confirmation"));
        EXPECT_EQ(seen.text, QString("Supprimer ?"));
        EXPECT_EQ(seen.icon, c.shownIcon);
    }
}

TEST(QtPrompts, WarningShowsAWarningBox) {
    ui::QtPrompts prompts;
    SeenBox seen;
    pressOnNextBox(QMessageBox::Ok, &seen);
    prompts.warning("Erreur", QString::fromUtf8("Le port ne peut etre qu'une valeur numérique"));
    ASSERT_TRUE(seen.seen);
    EXPECT_EQ(seen.caption, QString("Erreur"));
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
}

TEST(PrintTarget, PdfFileReceivesWhatIsPainted) {
    testsupport::TempDir dir;
    QString path = QString::fromStdString((dir / "sortie.pdf").string());
    ui::PdfFileTarget target(path);
    QString error;
    auto printer = target.printer(&error);
    ASSERT_TRUE(printer) << error.toStdString();
    {
        // The painter ends at the close of this block, before the file is read, while the printer
        // is still alive.
        QPainter p(printer.get());
        p.drawText(100, 100, "Enveloppe");
    }
    EXPECT_EQ(testsupport::readFile(dir / "sortie.pdf").substr(0, 5), "%PDF-");
}

TEST(PrintTarget, PdfFileInAMissingFolderIsRefusedWithAMessage) {
    ui::PdfFileTarget target("/nonexistent-folder/sortie.pdf");
    QString error;
    EXPECT_FALSE(target.printer(&error));
    EXPECT_TRUE(error.contains("n'existe pas"));
}

TEST(PrintTarget, NoDefaultPrinterIsSaidClearly) {
    // With a default printer present, the refusal path cannot be reached, so the test is skipped.
    if (!QPrinterInfo::defaultPrinter().isNull()) GTEST_SKIP() << "this machine has a printer";
    ui::DefaultPrinterTarget target;
    QString error;
    EXPECT_FALSE(target.printer(&error));
    EXPECT_EQ(error, QString::fromUtf8("Aucune imprimante n'est installée sur cet ordinateur."));
}

} // namespace
