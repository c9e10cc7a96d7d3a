#pragma once
// One offer record of the site turned into a row of table offre: inserted,
// or updating the offer that already carries the same site number.

#include "import/record.h"

#include <QDate>
#include <QElapsedTimer>
#include <QString>

#include <vector>

namespace store {
class Database;
}

namespace import {

// Fixed for a whole run.
struct ImportOptions {
    bool belgian = false;
    bool acceptOdr = true;     // 100% offers
    bool acceptSor = true;     // satisfied or refunded
    bool acceptPartial = true; // partially refunded
};

// The columns a record gives, before they reach a statement.
struct OfferRow {
    qint64 siteNumber = 0;
    bool wellFormed = false; // field 1 is a whole number
    bool rejected = false;   // a type this run does not take
    QString type, brand, product, shelf, address, handler;
    QString barcode, barcodeList, postage, conditions, proof;
    QDate end; // the no-date value when unknown
};

OfferRow offerRow(const RecordFields& record, const ImportOptions& options);

// The site's type word as a three-letter type; `rejected` when the run does
// not take it (bon plan deals always, the others as the options say).
QString offerType(const QString& typeWord, const ImportOptions& options, bool* rejected);
// The claims-handling company an address names; "" when none. Each key of
// the handler table counts only as a whole word of the address.
QString claimsHandler(const QString& address);
// Upper case as the code page has it: accented letters too, nothing that
// would leave the code page (ß and µ stay).
QString codePageUpper(const QString& text);

struct ImportResult {
    bool written = false;    // the whole record reached the table (one change group)
    bool wellFormed = false; // field 1 was a whole number
    // Well-formed, but a site number the offers cannot hold (below 1 or wider
    // than o_numzelt): nothing was looked up or written.
    bool refused = false;
    qint64 siteNumber = 0;
};

// The largest site number o_numzelt holds (999999).
qint64 largestSiteNumber();

// Imports record files into one data folder, one record at a time. Keeps the
// next free offer number between records: nothing else writes the table
// during a run.
class OfferImporter {
public:
    OfferImporter(store::Database& db, ImportOptions options);
    ~OfferImporter(); // writes the batch under way

    // Each record is one change group: all of it reaches the table or none.
    // With batches, the groups of several records are one: written every
    // `records` records or `milliseconds` after the batch began (checked as
    // a record comes), and by flush(); a kill loses the batch under way,
    // whole records only. A record refused inside a batch sends the batch
    // back and its records are written again one group each.
    void setBatch(int records, int milliseconds);
    // Writes the batch under way: false when some of it could not be written.
    bool flush();

    // Reads `file`, writes its offer, and deletes the file (in every case)
    // unless `keepFile`.
    ImportResult importFile(const QString& file, bool keepFile = false);
    ImportResult importRecord(const RecordFields& record);

private:
    ImportResult importOne(const RecordFields& record);
    // The batch's records again, one group each, after its group failed.
    bool redoBatch(ImportResult* last);

    store::Database& db_;
    ImportOptions options_;
    qint64 nextOffer_ = 0; // 0 until read from the table
    int batchRecords_ = 1, batchMilliseconds_ = 0;
    std::vector<RecordFields> pending_; // the records of the batch under way
    qint64 batchNextOffer_ = 0;         // nextOffer_ when it began
    QElapsedTimer batchAge_;
};

// The batches of an import run.
constexpr int kImportBatchRecords = 50;
constexpr int kImportBatchMilliseconds = 1000;

// One record, as the run does it.
ImportResult importOfferRecord(store::Database& db, const QString& file,
                               const ImportOptions& options);

// The highest offer number the site has published (field 1 of its index
// record), 0 when it is not a whole number. Deletes the file.
qint64 readIndexRecord(const QString& file);

} // namespace import
