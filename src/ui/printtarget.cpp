#include "ui/printtarget.h"

#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QPrinterInfo>

namespace ui {

std::unique_ptr<QPrinter> DefaultPrinterTarget::printer(QString* error) {
    QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        // Without this check QPrinter silently falls back to a PDF file nobody asked for.
        if (error) *error = QStringLiteral("Aucune imprimante n'est installée sur cet ordinateur.");
        return nullptr;
    }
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

std::unique_ptr<QPrinter> PdfFileTarget::printer(QString* error) {
    QFileInfo file(path_);
    if (path_.isEmpty() || !file.absoluteDir().exists()) {
        if (error)
            *error = QStringLiteral("Le dossier du fichier PDF \"%1\" n'existe pas.").arg(path_);
        return nullptr;
    }
    auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
    p->setOutputFormat(QPrinter::PdfFormat);
    p->setOutputFileName(path_);
    return p;
}

} // namespace ui
