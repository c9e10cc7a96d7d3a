/*
 * Implements Prompts with real Qt dialogs: every message box goes through showBox, a modal
 * QMessageBox on the active window, and every file dialog is a static QFileDialog call. The yes/no
 * and ok/cancel questions reduce the clicked standard button to a bool, and askChoice maps a
 * clicked custom button back to its index in the caller's list. Save dialogs append the request's
 * default extension afterwards. Also holds the refusedChange message helper and the loading of
 * Qt's French translations.
 */
#include "ui/prompts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

namespace ui {

namespace {

// Error maps to Qt's Critical icon; the last return is reached only for a value outside the enum.
QMessageBox::Icon boxIcon(PromptIcon icon) {
    switch (icon) {
    case PromptIcon::Information:
        return QMessageBox::Information;
    case PromptIcon::Warning:
        return QMessageBox::Warning;
    case PromptIcon::Error:
        return QMessageBox::Critical;
    case PromptIcon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButton showBox(PromptIcon icon, const QString& caption, const QString& text,
                                    QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton defaultButton) {
    // When no window is active the box has no parent; exec() returns the clicked standard button's
    // value, hence the cast.
    QMessageBox box(boxIcon(icon), caption, text, buttons, QApplication::activeWindow());
    box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString withDefaultExtension(QString path, const QString& extension) {
    // "rapport" with "pdf" gives "rapport.pdf", while "rapport.txt" is left as is; an empty path,
    // as from a cancelled dialog, stays empty so callers still see the cancel.
    if (path.isEmpty() || extension.isEmpty() || !QFileInfo(path).suffix().isEmpty()) return path;
    return path + '.' + extension;
}

} // namespace

void refusedChange(Prompts& prompts, const QString& what, const QString& engineMessage) {
    // What could not be done comes first, then a blank line, then the engine's message.
    prompts.error(QString::fromUtf8("Opération Impossible"), what + "\n\n" + engineMessage);
}

void QtPrompts::information(const QString& caption, const QString& text) {
    showBox(PromptIcon::Information, caption, text, QMessageBox::Ok, QMessageBox::Ok);
}

void QtPrompts::warning(const QString& caption, const QString& text) {
    showBox(PromptIcon::Warning, caption, text, QMessageBox::Ok, QMessageBox::Ok);
}

void QtPrompts::error(const QString& caption, const QString& text) {
    showBox(PromptIcon::Error, caption, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool QtPrompts::askYesNo(const QString& caption, const QString& text, PromptIcon icon) {
    // Yes is the default button, so Enter answers yes; any other outcome, closing the box
    // included, gives false.
    return showBox(icon, caption, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
           QMessageBox::Yes;
}

bool QtPrompts::askOkCancel(const QString& caption, const QString& text, PromptIcon icon) {
    // As with askYesNo: OK is the default and anything but OK gives false.
    return showBox(icon, caption, text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) ==
           QMessageBox::Ok;
}

int QtPrompts::askChoice(const QString& caption, const QString& text, const QStringList& buttons) {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    QList<QAbstractButton*> added;
    // The buttons are added in order, so their positions in `added` match the indexes of
    // `buttons`.
    for (const QString& b : buttons)
        added.append(box.addButton(b, QMessageBox::AcceptRole));
    // The first choice is also what Escape and the close box give.
    if (!added.isEmpty()) {
        // addButton with a text returns a QPushButton, so this cast holds.
        box.setDefaultButton(static_cast<QPushButton*>(added.first()));
        box.setEscapeButton(added.first());
    }
    box.exec();
    // Escape and the close box give the first button, thus 0; indexOf gives -1 for any button not
    // added here, as when `buttons` is empty.
    return static_cast<int>(added.indexOf(box.clickedButton()));
}

QString QtPrompts::openFile(const FileDialogRequest& request) {
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), request.title, request.folder,
                                        request.filter);
}

QString QtPrompts::saveFile(const FileDialogRequest& request) {
    QFileDialog::Options options;
    // confirmOverwrite false turns off Qt's own question about replacing an existing file.
    if (!request.confirmOverwrite) options |= QFileDialog::DontConfirmOverwrite;
    QString path = QFileDialog::getSaveFileName(QApplication::activeWindow(), request.title,
                                                request.folder, request.filter, nullptr, options);
    return withDefaultExtension(path, request.defaultExtension);
}

QString QtPrompts::openFolder(const FileDialogRequest& request) {
    return QFileDialog::getExistingDirectory(QApplication::activeWindow(), request.title,
                                             request.folder);
}

} // namespace ui

namespace ui {

// The translator is parented to the application, which owns it once installed; on failure it is
// deleted and only a warning is logged. load looks for the "qtbase_" files for French of France in
// Qt's translations folder.
bool installFrenchTranslations(QObject& application) {
    auto* translator = new QTranslator(&application);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QLocale(QLocale::French, QLocale::France), "qtbase", "_", folder)) {
        delete translator;
        qWarning("French translations of Qt not found in %s", qPrintable(folder));
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

} // namespace ui
