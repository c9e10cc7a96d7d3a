/*
 * Turns one site record into a row of table offre: offerRow maps the numbered fields to columns,
 * and importOne looks the site number up to update that offer or insert a new one under the next
 * free offer number. OfferImporter carries that number between records and, with batches, wraps
 * several records in one database group, keeping them so redoBatch can roll back and replay each
 * alone.
 */
#include "import/offer_import.h"

#include "import/statements.h"
#include "store/database.h"
#include "store/dates.h"
#include "store/schema.h"
#include "store/text.h"

#include <QFile>

#include <algorithm>

namespace import {

namespace {

// The byte 0xA3 that joinedForm puts between lines, read as this character; linesWithCr turns each
// back into a CR.
const QChar kPound(0xA3);

QString linesWithCr(QString text) {
    return text.replace(kPound, QLatin1Char('\r'));
}

QString withoutApostrophes(QString text) {
    return text.remove(QLatin1Char('\''));
}

// Year in characters 1-4, month in 6-7, day in 9-10; what lies between does
// not matter. Anything else is the no-date value.
QDate endDate(QString text) {
    // With dashes made slashes, a part like "-1" fails wholeNumber; a failed part gives 0, so the
    // year check or QDate's validity yields the no-date value.
    text.replace(QLatin1Char('-'), QLatin1Char('/'));
    auto part = [&](int from, int length) {
        qint64 v = 0;
        return wholeNumber(text.mid(from, length), &v) ? v : 0;
    };
    const qint64 y = part(0, 4), m = part(5, 2), d = part(8, 2);
    if (y < 1 || y > 9999) return store::noDate();
    const QDate date{int(y), int(m), int(d)};
    return date.isValid() ? date : store::noDate();
}

bool isWordChar(QChar c) {
    return c.isLetterOrNumber();
}

bool holdsWord(const QString& text, const QString& word) {
    // Every occurrence is tried, so "IP" inside "SHIPPING" is skipped while a later "(IP)" in the
    // same text still matches.
    for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1)) {
        const qsizetype after = at + word.size();
        if ((at == 0 || !isWordChar(text.at(at - 1))) &&
            (after == text.size() || !isWordChar(text.at(after))))
            return true;
    }
    return false;
}

} // namespace

QString codePageUpper(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        // µ upper-cases to Greek capital mu (0x39C), which is refused, so it stays as it was; é
        // gives É (0xC9) and ÿ gives Ÿ (0x178), both kept.
        const QChar u = c.toUpper();
        const char16_t v = u.unicode();
        // Œ Š Ž Ÿ are the only capitals of Windows-1252 above Latin-1.
        if (v < 0x100 || v == 0x152 || v == 0x160 || v == 0x17D || v == 0x178) c = u;
    }
    return out;
}

QString offerType(const QString& typeWord, const ImportOptions& o, bool* rejected) {
    QString type = typeWord;
    // Any other word just keeps its first three letters in capitals, so "bon plan" becomes BON.
    if (type.startsWith(QLatin1String("sat")) || type.startsWith(QLatin1String("Sat")))
        type = QStringLiteral("SOR");
    if (type.startsWith(QLatin1String("1er"))) type = QStringLiteral("ODR");
    type = codePageUpper(type).left(3);
    *rejected = type == QLatin1String("BON") || (type == QLatin1String("ODR") && !o.acceptOdr) ||
                (type == QLatin1String("SOR") && !o.acceptSor) ||
                (type == QLatin1String("PAR") && !o.acceptPartial);
    // Rejection was decided on the French codes: a Belgian "sat" record is judged by acceptSor,
    // then stored as BSR.
    if (o.belgian) {
        if (type == QLatin1String("SOR"))
            type = QStringLiteral("BSR");
        else if (type == QLatin1String("ODR"))
            type = QStringLiteral("BOD");
        else if (type == QLatin1String("PAR"))
            type = QStringLiteral("BPA");
    }
    return type;
}

QString claimsHandler(const QString& address) {
    static const std::pair<const char*, const char*> table[] = {
        {"SOGEC", "SOGEC"},
        {"SOFRAP", "SOFRAP"},
        {"OZOIR", "SOFRAP"},
        {"FACILITY", "FACILITY"},
        {"LP GESTION", "LP GESTION"},
        {"LPV", "LPV"},
        {"IP", "IP"},
        {"SFDD", "SFDD"},
        {"SOFT", "SOFT MARKETING"},
        {"CUSTOM", "CUSTOM CD"},
        {"MITRY", "FACONNAGE DE BRY"},
        {"SCANCOUPON", "SCANCOUPON"},
    };
    QString upper = address;
    for (QChar& c : upper)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 32);
    QString handler;
    // The loop never stops early: the last table key found wins, so an address naming both SOGEC
    // and IP gives "IP".
    for (const auto& [key, value] : table)
        if (holdsWord(upper, QLatin1String(key))) handler = QLatin1String(value);
    return handler;
}

OfferRow offerRow(const RecordFields& r, const ImportOptions& options) {
    OfferRow row;
    row.wellFormed = wholeNumber(r.field(1), &row.siteNumber);
    row.end = endDate(r.field(3));
    row.brand = codePageUpper(withoutApostrophes(r.field(4)));
    row.product = codePageUpper(withoutApostrophes(r.field(5)));
    row.shelf = codePageUpper(r.field(6).left(30));
    row.type = offerType(r.field(7), options, &row.rejected);
    row.address = withoutApostrophes(linesWithCr(r.field(9)));
    row.handler = claimsHandler(row.address);
    row.barcode = store::stripSpaces(r.field(10));
    // Spaces are stripped and more than 13 characters leaves the barcode empty; the whole field,
    // lines as CRs, still goes to barcodeList.
    if (row.barcode.size() > 13) row.barcode.clear();
    row.barcodeList = linesWithCr(r.field(10));
    row.postage =
        r.field(11).startsWith(QLatin1String("Non")) ? QStringLiteral("N") : QStringLiteral("O");
    row.conditions = withoutApostrophes(linesWithCr(r.field(12))) + QLatin1Char('\n') +
                     withoutApostrophes(linesWithCr(r.field(14)));
    row.proof =
        r.field(13).startsWith(QLatin1Char('0')) ? QStringLiteral("N") : QStringLiteral("O");
    return row;
}

qint64 largestSiteNumber() {
    // Computed once from the schema width of O_NUMZELT: width 6 gives 999999; without that field
    // it stays 0 and importOne refuses every site number.
    static const qint64 largest = [] {
        qint64 n = 0;
        for (const dbase::Field& f : store::schemaFor("offre")->fields)
            if (f.name == "O_NUMZELT")
                for (int i = 0; i < f.width; ++i)
                    n = n * 10 + 9;
        return n;
    }();
    return largest;
}

OfferImporter::OfferImporter(store::Database& db, ImportOptions options)
    : db_(db), options_(options) {}

OfferImporter::~OfferImporter() {
    flush();
}

void OfferImporter::setBatch(int records, int milliseconds) {
    // The batch under way is written under the old size; a size of 1 sends each record straight to
    // importOne.
    flush();
    batchRecords_ = std::max(1, records);
    batchMilliseconds_ = milliseconds;
}

bool OfferImporter::flush() {
    // A failed commit falls back on replaying the batch record by record.
    if (pending_.empty() || !db_.inGroup()) return true;
    if (db_.commitGroup()) {
        pending_.clear();
        return true;
    }
    return redoBatch(nullptr);
}

bool OfferImporter::redoBatch(ImportResult* last) {
    db_.rollbackGroup();
    // Restoring nextOffer_ hands out again the offer numbers the rolled-back inserts had taken.
    nextOffer_ = batchNextOffer_;
    const std::vector<RecordFields> records = std::move(pending_);
    pending_.clear();
    bool all = true;
    for (const RecordFields& r : records) {
        const ImportResult again = importOne(r);
        // A malformed or refused record counts as done; any other unwritten record makes the
        // result false.
        all = all && (again.written || !again.wellFormed || again.refused);
        if (last) *last = again;
    }
    return all;
}

ImportResult OfferImporter::importRecord(const RecordFields& record) {
    if (batchRecords_ <= 1) return importOne(record);
    if (!db_.inGroup()) {
        db_.beginGroup();
        batchNextOffer_ = nextOffer_;
        batchAge_.start();
    }
    // Kept before importing, so a failed group replays this record with the others and last
    // answers for it.
    pending_.push_back(record);
    ImportResult r = importOne(record); // inside the batch's group
    if (db_.groupFailed()) {
        // This record's answer is then the one of its own group.
        redoBatch(&r);
        return r;
    }
    // Age is only checked as a record arrives: an idle batch waits for the next record, flush() or
    // the destructor.
    if (int(pending_.size()) >= batchRecords_ || batchAge_.elapsed() >= batchMilliseconds_) flush();
    return r;
}

ImportResult OfferImporter::importFile(const QString& file, bool keepFile) {
    const RecordFields record = RecordFields::fromFile(file);
    // Removed before importing, so a record that fails to write is not left on disk.
    if (!keepFile) QFile::remove(file);
    return importRecord(record);
}

ImportResult OfferImporter::importOne(const RecordFields& record) {
    ImportResult result;
    const OfferRow row = offerRow(record, options_);
    result.wellFormed = row.wellFormed;
    result.siteNumber = row.siteNumber;
    if (!row.wellFormed) return result;
    // 0 is the number of every offer typed by hand, and a wider number would
    // be stored as 0 too: either would end up updating the wrong offer.
    if (row.siteNumber < 1 || row.siteNumber > largestSiteNumber()) {
        result.refused = true;
        return result;
    }

    qint64 target = 0;
    try {
        auto rs = db_.select(offerBySiteNumberStatement(row.siteNumber));
        if (!rs.isEmpty()) target = store::fieldInt(rs, "o_nuoffre");
    } catch (const std::exception&) {
        // As for no row: the insert then meets the same engine.
    }
    const bool update = target != 0;
    if (!update) {
        if (nextOffer_ == 0) {
            // A number that could not be checked as free is never used.
            const auto next = db_.nextKey("o_nuoffre", "offre");
            if (!next) return result;
            nextOffer_ = *next;
        }
        target = nextOffer_;
    }
    // The record's statements are one change group: a kill or a refusal
    // between them leaves all of the record or none of it.
    store::ChangeGroup group(db_);
    if (update) {
        // Even a type this run does not take refreshes an offer it already holds.
        result.written = db_.runStatement(updateImportedOfferStatement(target, row)).ok();
        // A rejected type stops after the main update, skipping the address, conditions, barcode
        // list and shelf follow-ups.
        if (row.rejected) {
            result.written = result.written && group.commit();
            return result;
        }
    } else {
        if (row.rejected) return result;
        result.written = db_.runStatement(insertImportedOfferStatement(target, row)).ok();
        if (!result.written) return result;
    }
    // Each follow-up only after the statement before it went through.
    for (const QString& st : importFollowUpStatements(target, row))
        result.written = result.written && db_.runStatement(st);
    result.written = result.written && group.commit();
    // Only a committed insert moves the next number on, so a failed insert leaves that number for
    // the next record.
    if (result.written && !update) nextOffer_ = target + 1;
    return result;
}

ImportResult importOfferRecord(store::Database& db, const QString& file,
                               const ImportOptions& options) {
    // A temporary importer of batch size 1, so the next free offer number is read from the table
    // again on each call.
    return OfferImporter(db, options).importFile(file);
}

qint64 readIndexRecord(const QString& file) {
    const RecordFields record = RecordFields::fromFile(file);
    QFile::remove(file);
    qint64 n = 0;
    return wholeNumber(record.field(1), &n) ? n : 0;
}

} // namespace import
