/*
 * Sends a PrintJob to a printer, a print preview or a PDF file. The base print asks the subclass's
 * printer() for a QPrinter, applies the job's page settings through prepare, opens a painter on it
 * and lets the job paint every page, reporting any failure through Prompts under one caption. The
 * subclasses differ mainly in how they build the printer: the system's default printer, a PDF at a
 * fixed path, a PDF path chosen in a save dialog, or the printer behind a preview.
 * DefaultPrinterTarget and PreviewTarget replace print itself: the first offers a PDF when no
 * printer is installed, the second lets the preview dialog repaint on demand.
 */
#include "ui/printtarget.h"

#include "ui/prompts.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace ui {

namespace {

const QString caption = QStringLiteral("Impression");

// Runs before any painter is opened on the printer, so page size, orientation and the painter's
// origin hold from the first page; an absent pageSize leaves the printer's own paper.
void prepare(QPrinter& printer, const PrintJob& job) {
    printer.setDocName(job.name);
    if (job.pageSize) printer.setPageSize(*job.pageSize);
    printer.setPageOrientation(job.orientation);
    printer.setFullPage(job.fromSheetCorner);
}

} // namespace

// An empty error from printer() means the user cancelled (SaveAsPdfTarget clears it when its save
// dialog returns no path), so nothing is shown and only false comes back.
bool PrintTarget::print(const PrintJob& job, Prompts& prompts) {
    QString error;
    std::unique_ptr<QPrinter> p = printer(&error);
    if (!p) {
        if (!error.isEmpty()) prompts.error(caption, error);
        return false;
    }
    prepare(*p, job);
    QPainter painter;
    if (!painter.begin(p.get())) {
        prompts.error(
            caption,
            QString::fromUtf8("L'impression n'a pas pu commencer sur \"%1\".").arg(description()));
        return false;
    }
    job.paint(*p, painter, onPaper());
    // The result is end()'s, so a document the painter fails to finish counts as nothing printed.
    return painter.end();
}

std::unique_ptr<QPrinter> DefaultPrinterTarget::printer(QString* error) {
    QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        // Without this check QPrinter silently falls back to a PDF file nobody asked for.
        if (error) *error = QStringLiteral("Aucune imprimante n'est installée sur cet ordinateur.");
        return nullptr;
    }
    // The printer is checked again after construction, because a named printer that exists can
    // still be unusable.
    auto p = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    if (!p->isValid()) {
        if (error)
            *error =
                QStringLiteral("L'imprimante \"%1\" n'est pas utilisable.").arg(info.printerName());
        return nullptr;
    }
    return p;
}

QString DefaultPrinterTarget::description() const {
    QPrinterInfo info = QPrinterInfo::defaultPrinter();
    return info.isNull() ? QStringLiteral("(aucune imprimante)") : info.printerName();
}

bool DefaultPrinterTarget::print(const PrintJob& job, Prompts& prompts) {
    if (QPrinterInfo::defaultPrinter().isNull()) {
        // The check runs before the base print so the user gets a question instead of the error
        // text printer() would give; Yes hands the job to a save dialog that starts in no
        // particular folder.
        if (!prompts.askYesNo(caption,
                              QString::fromUtf8("Aucune imprimante n'est installée sur cet "
                                                "ordinateur.\nVoulez-vous enregistrer le "
                                                "document dans un fichier PDF ?")))
            return false;
        SaveAsPdfTarget pdf(prompts);
        return pdf.print(job, prompts);
    }
    return PrintTarget::print(job, prompts);
}

std::unique_ptr<QPrinter> PdfFileTarget::printer(QString* error) {
    QFileInfo file(path_);
    // A missing folder is caught here rather than at painter.begin; the file itself need not exist
    // yet.
    if (path_.isEmpty() || !file.absoluteDir().exists()) {
        if (error)
            *error = QStringLiteral("Le dossier du fichier PDF \"%1\" n'existe pas.").arg(path_);
        return nullptr;
    }
    auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
    p->setOutputFormat(QPrinter::PdfFormat);
    p->setOutputFileName(path_);
    // These margins become the printable area's offset, so a job with fromSheetCorner false starts
    // painting that far inside the sheet.
    p->setPageMargins(unprintable_, QPageLayout::Millimeter);
    return p;
}

std::unique_ptr<QPrinter> SaveAsPdfTarget::printer(QString* error) {
    FileDialogRequest request;
    request.title = QStringLiteral("Enregistrer le document en PDF");
    request.folder = folder_;
    request.filter = QStringLiteral("Documents PDF (*.pdf)");
    request.defaultExtension = QStringLiteral("pdf");
    // chosen_ is kept so description() can name the file afterwards; saveFile has already added
    // ".pdf" to a name without a suffix.
    chosen_ = prompts_.saveFile(request);
    if (chosen_.isEmpty()) {
        if (error) error->clear();
        return nullptr;
    }
    return PdfFileTarget(chosen_).printer(error);
}

std::unique_ptr<QPrinter> PreviewTarget::printer(QString* error) {
    QPrinterInfo info = QPrinterInfo::defaultPrinter();
    // Without a printer the preview's print button saves a PDF file instead.
    if (info.isNull()) return std::make_unique<QPrinter>(QPrinter::HighResolution);
    return std::make_unique<QPrinter>(info, QPrinter::HighResolution);
}

QString PreviewTarget::description() const {
    return QString::fromUtf8("Aperçu avant impression");
}

bool PreviewTarget::print(const PrintJob& job, Prompts& prompts) {
    // This printer() never returns null, so no check is needed before prepare.
    std::unique_ptr<QPrinter> p = printer(nullptr);
    prepare(*p, job);
    QPrintPreviewDialog dialog(p.get(), parent_);
    dialog.setObjectName("apercu");
    dialog.setWindowTitle(job.name);
    // The job is captured by reference, which holds because exec() is modal and returns before
    // print does; pages are painted with onPaper false because the preview repaints at will.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&job](QPrinter* pr) {
        QPainter painter(pr);
        job.paint(*pr, painter, false);
    });
    dialog.exec();
    // True whether or not the user printed from the preview.
    return true;
}

} // namespace ui
