#pragma once
// The printed documents: an offer's claim address on an envelope, the
// bank-detail pages of an account and the five lists of offers. Each reads
// its rows through the store (statements in output/statements.h) and sends
// one job to a print target.

#include <QString>
#include <QStringList>
#include <Qt>

class QPrinter;

namespace store {
class Database;
}
namespace ui {
class PrintTarget;
class Prompts;
} // namespace ui

namespace output {

enum class PrintOutcome {
    Printed,        // the job went to the target (perhaps stopped after a page)
    NothingToPrint, // no address, no account, no offer
    NotPrinted,     // the target produced nothing (no printer, cancelled, failed)
};

// Where the address goes on the envelope, from the settings: X measures down
// the sheet from its top edge, Y across from its left edge, in centimetres.
struct EnvelopeSettings {
    double x = 5.0;
    double y = 10.0;
    bool vertical = false; // text turned to read upwards
};

// Centimetres along an axis of a device of `dotsPerInch`, from the sheet's
// edge, in the device's pixels counted from its printable area, whose
// unprintable `offset` (pixels) lies before it on that axis.
int cmToDevice(double cm, double dotsPerInch, double offset);
int cmToDevice(const QPrinter& printer, Qt::Orientation axis, double cm);

// The lines of a typed address: a carriage return, a line feed or the pair
// of them ends a line; a break at the very end opens no further line.
QStringList addressLines(const QString& address);

PrintOutcome printEnvelope(store::Database& db, qint64 offer, const EnvelopeSettings& settings,
                           ui::PrintTarget& target, ui::Prompts& prompts);

// "etatrib" (ten bank-detail blocks) or "etatpage" (one block with the
// holder's name and address) of an account.
PrintOutcome printBankDetails(store::Database& db, const QString& report, qint64 account,
                              ui::PrintTarget& target, ui::Prompts& prompts);

enum class ListKind {
    Barcodes = 1,      // "Report1", 12 offers a page
    Simple = 2,        // "Report2", 46
    Detailed = 3,      // "Report3", 21
    LargeSimple = 5,   // "Report2gp", 25
    LargeDetailed = 6, // "Report3gp", 9
};
int rowsPerPage(ListKind kind);
QString listReport(ListKind kind);

// The offers page's criteria as they stand: the WHERE text without the word
// "where" (empty for all offers) and the ORDER BY text (" order by ...").
struct OfferSelection {
    QString condition;
    QString order;
};

// Every offer of the selection, a page at a time; with `pause`, a question
// after each page on paper lets the user stop.
PrintOutcome printOfferList(store::Database& db, ListKind kind, bool pause,
                            const OfferSelection& selection, ui::PrintTarget& target,
                            ui::Prompts& prompts);

} // namespace output
