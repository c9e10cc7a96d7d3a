#include "output/export.h"

#include "dbase/codepage.h"
#include "offers/offerspage.h"
#include "offers/statements.h"
#include "output/statements.h"
#include "store/database.h"
#include "store/dates.h"
#include "store/text.h"
#include "ui/prompts.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

namespace output {

const char* const ExportHeader =
    "TYPE;MARQUE;PRODUIT;DATEFIN;PREUVEACHAT;NB ACHAT;CODES BARRES;RAYON;";

namespace {

// Why a write just failed: the system's reason (the file's own text is
// "Unknown error" for a full disk), a full disk said as such.
QString writeFailure(const QSaveFile& file) {
    const int error = errno;
    const QString reason = QString::fromLocal8Bit(std::strerror(error));
    if (error == ENOSPC || error == EDQUOT)
        return QString::fromUtf8("Le disque est plein (%1).").arg(reason);
    return error != 0 ? reason : file.errorString();
}

bool hasColumn(const store::Rows& row, const char* name) {
    return row.columnIndex(name) >= 0;
}

// The tables' text code page, the one a spreadsheet expects of a Windows text file.
QByteArray encoded(const QString& line) {
    return QByteArray::fromStdString(
               dbase::fromUtf8(line.toStdString(), dbase::CodePage::Windows1252)) +
           "\r\n";
}

} // namespace

QString spreadsheetText(const QString& text) {
    static const QString starts = QStringLiteral("=+-@\t\r");
    return !text.isEmpty() && starts.contains(text.front()) ? QLatin1Char('\'') + text : text;
}

QString spreadsheetBarcodes(const QString& text) {
    return !text.isEmpty() && text.front().isDigit() ? QLatin1Char('\'') + text
                                                     : spreadsheetText(text);
}

QString exportLine(const store::Rows& row) {
    auto noSemicolon = [](const QString& text) { return store::stripChar(text, ';'); };
    QString line;
    auto field = [&line](const QString& value) { line += value + ';'; };
    field(spreadsheetText(store::fieldText(row, "o_type")));
    field(spreadsheetText(noSemicolon(store::fieldText(row, "o_marque"))));
    field(spreadsheetText(noSemicolon(store::fieldText(row, "o_produit"))));
    field(store::displayDate(store::fieldDate(row, "o_datefin")));
    field(store::fieldText(row, "o_preuve") == "O" ? "OUI" : "NON");
    // Older tables lack the last three columns.
    field(QString::number(hasColumn(row, "o_nbachat") ? store::fieldInt(row, "o_nbachat") : 0));
    field(hasColumn(row, "o_cbcomp") ? spreadsheetBarcodes(noSemicolon(
                                           store::joinLines(store::fieldText(row, "o_cbcomp"), 2)))
                                     : QString());
    field(hasColumn(row, "o_rayon") ? spreadsheetText(noSemicolon(store::fieldText(row, "o_rayon")))
                                    : QString());
    return line;
}

ExportResult writeOfferExport(store::Database& db, const QString& statement, const QString& path) {
    return writeExport(db, statement, path, QString::fromLatin1(ExportHeader), exportLine,
                       QString::fromUtf8("Les offres n'ont pas pu être lues"));
}

ExportResult writeExport(store::Database& db, const QString& statement, const QString& path,
                         const QString& header,
                         const std::function<QString(const store::Rows&)>& line,
                         const QString& unread) {
    ExportResult result;
    const QString shown = QDir::toNativeSeparators(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        result.message = QString::fromUtf8("Le fichier %1 n'a pas pu être créé :\n%2")
                             .arg(shown, file.errorString());
        return result;
    }
    auto writeFailed = [&] {
        result.message = QString::fromUtf8("Le fichier %1 n'a pas pu être écrit :\n%2")
                             .arg(shown, writeFailure(file));
        file.cancelWriting();
        return result;
    };
    if (file.write(encoded(header)) < 0) return writeFailed();

    store::Rows rows;
    try {
        rows = db.select(statement);
    } catch (const std::exception& e) {
        file.cancelWriting();
        result.message = QString::fromUtf8("%1 ; le fichier n'a pas été écrit.\n\n%2")
                             .arg(unread, QString::fromStdString(e.what()));
        return result;
    }
    // Repaints, without letting a second command start meanwhile: every few
    // hundred rows or 50 ms, as handling them for every row doubled the work.
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    for (rows.first(); !rows.eof(); rows.next()) {
        if (result.rows % 256 == 255 || sinceEvents.hasExpired(50)) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            sinceEvents.restart();
        }
        if (file.write(encoded(line(rows))) < 0) return writeFailed();
        ++result.rows;
    }
    // The last buffered bytes are written here: QSaveFile's commit would
    // rename the file into place even when they could not be.
    if (!file.flush()) return writeFailed();
    if (!file.commit()) {
        result.message = QString::fromUtf8("Le fichier %1 n'a pas pu être écrit :\n%2")
                             .arg(shown, writeFailure(file));
        return result;
    }
    result.ok = true;
    return result;
}

QString offerExportStatement(store::Database& db, const QString& condition, offers::OfferSort sort,
                             bool descending) {
    QStringList present;
    try {
        const auto shape = db.select(offerColumnsStatement());
        for (const char* name : LaterExportColumns)
            if (hasColumn(shape, name)) present << QLatin1String(name);
    } catch (const std::exception&) {
        // The export runs the statement and says why it could not.
    }
    return exportedOffersStatement(present, condition, sort, descending);
}

void exportOffers(const ui::Services& services, const offers::OffersPage& page) {
    ui::FileDialogRequest request;
    request.title = "indiquez le nom du fichier d'export";
    request.filter = "pvdoffre (*.txt)";
    request.defaultExtension = "txt";
    // An existing file is replaced without a question.
    request.confirmOverwrite = false;
    const QString path = services.prompts.saveFile(request);
    if (path.isEmpty()) return;

    // The criteria as they stand in the boxes, applied or not.
    const QString statement = offerExportStatement(services.db, page.offerCondition(), page.sort(),
                                                   page.sortDescending());
    const ExportResult result = writeOfferExport(services.db, statement, path);
    if (!result.ok) {
        services.prompts.error("Erreur", result.message);
        return;
    }
    services.prompts.information(QString::fromUtf8("Operation terminée"),
                                 QString::fromUtf8("L'exportation est terminée"));
}

} // namespace output
