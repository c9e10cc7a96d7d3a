#pragma once
// The offers export: the offers the criteria select, in the list's order, as
// a semicolon-separated Windows-1252 text file for a spreadsheet.

#include "offers/statements.h"
#include "ui/services.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace offers {
class OffersPage;
}
namespace store {
class Database;
class Rows;
} // namespace store

namespace output {

// "TYPE;MARQUE;PRODUIT;...;RAYON;"
extern const char* const ExportHeader;

// A text field as a spreadsheet must take it: one that would start a
// formula (=, +, -, @, a tab or a CR first) gets a leading apostrophe.
QString spreadsheetText(const QString& text);
// Barcodes stay text too: a list that starts with a digit would be read as a
// number and lose its leading zeros.
QString spreadsheetBarcodes(const QString& text);

// The line of the current row, without its CR LF. Text fields go through
// spreadsheetText, barcodes through spreadsheetBarcodes; the date and the
// count are written as they are.
QString exportLine(const store::Rows& row);

// What writeOfferExport tells its caller.
struct ExportResult {
    bool ok = false;
    QString message; // in French when !ok
    int rows = 0;
};

// The rows of `statement` written to `path`, `header` first, then one line a
// row by `line` (without its CR LF), in the tables' code page with CR LF
// line ends, through a temporary file beside it renamed at the end: a
// failure leaves whatever was there before. `unread` begins the message of
// a statement the engine refused. The window's events are handled once per
// row (user input excepted).
ExportResult writeExport(store::Database& db, const QString& statement, const QString& path,
                         const QString& header,
                         const std::function<QString(const store::Rows&)>& line,
                         const QString& unread);

// Writes the offers of `statement` to `path`, through a temporary file beside
// it renamed at the end: a failure leaves whatever was there before. The
// window's events are handled every 256 rows or 50 ms (user input excepted).
ExportResult writeOfferExport(store::Database& db, const QString& statement, const QString& path);

// The offers of `condition` in the list's sort, with only the columns
// exportLine reads (those the table has: older ones lack the last three).
QString offerExportStatement(store::Database& db, const QString& condition, offers::OfferSort sort,
                             bool descending);

// The command "Exportation": asks for the file, exports the offers of the
// page's criteria as they stand in the boxes, in the page's sort, and says
// how it went.
void exportOffers(const ui::Services& services, const offers::OffersPage& page);

} // namespace output
