#pragma once
// A dBASE table (.dbf) with its memo file (.dbt). Records are numbered from 1;
// deleted records stay in the file, flagged, until pack().

#include "codepage.h"
#include "file.h"
#include "journal.h"
#include "memo.h"
#include "overlay.h"
#include "value.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dbase {

class ProductionIndex;

struct Field {
    std::string name; // upper-case in tables we create; compared without regard to case
    char type = 'C';  // C N D M, and L F in tables of other programs
    int width = 0;
    int decimals = 0;
    int offset = 0; // byte offset in the record, after the deletion flag (set by the table)
};

// Told of every change to the records, with the raw record bytes (deletion
// flag first). `before` is empty for a new record, `after` empty when a record
// is taken back (a rolled-back append). Indexes keep themselves in step here.
class RecordHook {
public:
    virtual ~RecordHook() = default;
    virtual void changed(uint32_t recno, std::string_view before, std::string_view after) = 0;
    // Called before a change touches the table's files, so that a file kept
    // in step can mark itself unfinished first: a process killed between the
    // record and the hook must not leave the hook's file looking whole.
    virtual void changing() {}
    // Records were renumbered or rewritten wholesale (pack): start again from the table.
    virtual void reset() = 0;
    // The records are about to stop being readable by their numbers (a pack,
    // or the table closing): a hook that reads them later must copy what it
    // needs now. It may remove itself here.
    virtual void recordsEnding() {}
};

struct OpenOptions {
    // The code page of a file without a known language-driver mark (the
    // table's own, told by the caller); a known mark always wins. Without
    // one, such a file is read as 437.
    std::optional<CodePage> unmarkedCodePage;
    // Inspection only: nothing is repaired or created, nothing can be written.
    bool readOnly = false;
};

class Table {
public:
    // Creates an empty table; a table with memo fields gets a dBASE IV memo
    // file and version 0x8B, others 0x03. Fails with `Could not create "<file>"`.
    static std::unique_ptr<Table> create(const std::filesystem::path& dbf,
                                         const std::vector<Field>& fields, CodePage cp);
    // Opens a table in shared mode (read-only when the file cannot be written).
    // A change group left unfinished by a crash (its journal, see journal.h) is
    // rolled back first; a table that cannot be written is read as it was
    // before that group instead. `unmarked`: see OpenOptions.
    static std::unique_ptr<Table> open(const std::filesystem::path& dbf, CodePage unmarked) {
        return open(dbf, OpenOptions{unmarked, false});
    }
    static std::unique_ptr<Table> open(const std::filesystem::path& dbf, OpenOptions options = {});

    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    const std::filesystem::path& path() const { return path_; }
    const std::filesystem::path& memoPath() const { return memoPath_; }
    const std::vector<Field>& fields() const { return fields_; }
    int fieldIndex(std::string_view name) const; // -1 when absent; any case
    CodePage codePage() const { return cp_; }
    uint8_t version() const { return version_; }
    uint8_t languageDriver() const { return languageDriver_; }
    bool hasMemoFile() const { return memo_.isOpen(); }
    bool productionIndexFlag() const { return mdxFlag_; }
    void setProductionIndexFlag(bool on);
    uint32_t headerLength() const { return headerLength_; }
    uint32_t recordLength() const { return recordLength_; }
    bool writable() const { return file_.writable(); }
    // Whether open() rolled back a change group left unfinished by a crash
    // (an index kept beside the table must then be rebuilt).
    bool rolledBackOnOpen() const { return rolledBack_; }

    // Physical records, deleted ones included.
    uint32_t recordCount() const { return count_; }
    // Records the header announced at opening beyond those the file holds (a
    // file cut short): they are not there to read, and opening repairs nothing.
    uint32_t missingRecords() const { return missing_; }

    // Raw bytes of a record into `out` (deletion flag first).
    void readRecord(uint32_t recno, std::string& out) const;
    // The same without a copy; valid while the table stays open (a write to
    // the record shows through it).
    std::string_view recordView(uint32_t recno) const;
    // A record where reads fall here and there (look-ups, a sorted list):
    // through the mapping while the table is small; from a large one read by
    // the system into `scratch`, since every page the mapping touched would
    // stay in this process's memory. A record changed in a group still open
    // is copied into `scratch` too (the group's memory goes with it). Valid
    // until `scratch` changes or the table is written or closed.
    std::string_view recordAt(uint32_t recno, std::string& scratch) const;
    bool isDeleted(uint32_t recno) const;

    // Decoding of one field of raw record bytes. Text comes back as UTF-8,
    // character fields without their trailing blanks; blank numbers and dates
    // are empty values; a number filled with "*" reads 0.
    Value value(std::string_view record, int field) const;
    std::vector<Value> values(uint32_t recno) const;
    std::string_view rawField(std::string_view record, int field) const {
        const Field& f = fields_[field];
        return record.substr(1 + f.offset, f.width);
    }
    // A memo field's text in the table's code page, without a copy where the
    // memo file allows it (else read into `scratch`).
    std::string_view memoBytes(std::string_view rawField, std::string& scratch) const;
    // The same by the rule of recordAt: read into `scratch` from a large memo file.
    std::string_view memoAt(std::string_view rawField, std::string& scratch) const;
    // The memo block a memo field points to (0 = none).
    static uint32_t memoBlock(std::string_view raw);

    // Sequential reading in large pieces, for scans.
    class Scanner {
    public:
        // Moves to the next record (deleted ones only for scanAll); false at the end.
        bool next();
        uint32_t recno() const { return recno_; }
        std::string_view record() const {
            std::string_view r = buf_.substr(size_t(pos_) * rl_, rl_);
            if (t_->overlay_.empty()) return r;
            const char* held = t_->overlay_.find(recno_);
            return held ? std::string_view(held, rl_) : r;
        }
        bool deleted() const { return record()[0] == '*'; }

    private:
        friend class Table;
        Scanner(const Table& t, uint32_t first, uint32_t last, bool withDeleted);
        bool step();
        const Table* t_;
        bool withDeleted_;
        std::string_view buf_; // a piece of the mapped file
        uint32_t rl_, recno_, last_, bufFirst_ = 0, bufCount_ = 0, pos_ = 0;
    };
    // Live records first..last (last 0 = to the end at the time of the call);
    // deleted records are hidden.
    Scanner scan(uint32_t first = 1, uint32_t last = 0) const {
        return Scanner(*this, first, last, false);
    }
    // Every physical record, deleted ones included.
    Scanner scanAll(uint32_t first = 1, uint32_t last = 0) const {
        return Scanner(*this, first, last, true);
    }

    // Changes. Values are given in field order (missing trailing ones are empty).
    uint32_t append(const std::vector<Value>& values);
    void update(uint32_t recno, const std::vector<std::pair<int, Value>>& changes);
    void markDeleted(uint32_t recno);
    // Removes deleted records for good and rewrites the memo file without dead
    // blocks; safe against a crash at any point (see recoverPack).
    void pack();

    // Groups of changes that stand or fall together, across a crash too.
    // Inside a group the on-disk record count moves only at commit, and
    // records the group overwrites or deletes are held in memory (readers see
    // them) until prepareCommit writes them under the cover of a journal.
    // A group holding more than groupMemory() bytes of first images and new
    // records sends them on early: the images to its journal (sealed), then
    // the records in place; a roll-back reads them back from the journal.
    void begin();
    // For tests: the bytes a group holds before it sends them on (4 MiB).
    static void setGroupMemory(size_t bytes);
    static size_t groupMemory();
    // Writes what the group owes the file: the first images of the records it
    // overwrites into the journal (flushed), then those records, then the
    // record count; flushes the table and removes the journal. May throw, and
    // the group can then be rolled back. With `group` (not 0: a group over
    // several tables, see journal.h) a journal is written whenever the group
    // changed anything, even only added records, and it stays until commit(),
    // which the caller runs once the group's mark is written.
    void prepareCommit(uint32_t group = 0);
    void commit();
    // Whether the open group changed anything.
    bool changedInGroup() const {
        return txn_ && (count_ != txn_->count || !overlay_.empty() || txn_->countWritten);
    }
    void rollback();
    bool inTransaction() const { return txn_.has_value(); }

    void addHook(RecordHook* hook);
    void removeHook(RecordHook* hook);

    // The production index the table owns and keeps in step (null when none;
    // see index.h).
    ProductionIndex* index() const { return index_.get(); }
    void attachIndex(std::unique_ptr<ProductionIndex> index);

    // The raw bytes a value becomes in a field (memo text goes to the memo file).
    void encode(int field, const Value& v, char* dst);
    // Numbers encoded since the table was opened that were too wide for their
    // field and became its "*" form (which reads 0): the format's rule, which
    // callers may want to tell.
    uint64_t starredValues() const { return starred_; }

private:
    Table() = default;
    void openFiles(const std::filesystem::path& dbf, bool readOnly = false);
    void writeCount();
    void keepFirstImage(uint32_t recno);
    void writeInPlace(uint32_t recno, std::string_view after);
    // The record's bytes (record length) in the open group, or null; throws
    // when out of range.
    const char* changedInGroup(uint32_t recno) const;
    // The record as the file holds it, through the mapping (in range).
    std::string_view mappedRecord(uint32_t recno) const;
    void recoverJournal(unsigned char* header);
    void notify(uint32_t recno, std::string_view before, std::string_view after);
    void announce();
    void endRecords();
    std::string encodeRecord(const std::vector<Value>& values);

    std::filesystem::path path_, memoPath_;
    File file_;
    MemoFile memo_;
    CodePage cp_ = CodePage::Windows1252;
    std::vector<Field> fields_;
    uint8_t version_ = 0x03, languageDriver_ = 0;
    bool mdxFlag_ = false;
    uint32_t headerLength_ = 0, recordLength_ = 0, count_ = 0, missing_ = 0;
    uint64_t starred_ = 0;

    struct Txn {
        uint32_t count;
        // Records whose first image is not in the journal yet, in the order
        // they were first changed. Their first image is the file's own bytes
        // until the group sends them on (their new bytes wait in the
        // overlay): it is read from there on the way to the journal.
        std::vector<uint32_t> originals;
        // Records whose first image was taken (in memory or journal), one bit each.
        std::vector<uint64_t> touched;
        size_t held = 0; // bytes of originals and of the overlay
        bool countWritten = false;
        bool journaled = false;      // a journal was (being) written
        bool recordsWritten = false; // some of the overlay reached the file
        bool dirty = true;           // changes since the last prepareCommit
        JournalFile journal;         // the group's first images on disk
    };
    // The held first images to the journal (naming `group`), sealed, then
    // the overlay in place.
    void sendOn(uint32_t group);
    std::optional<Txn> txn_;
    // Records whose bytes are not (yet) those of the file: the in-place
    // changes of the group under way, or, in a table that cannot be written,
    // the first images of a leftover journal. Held records stay put, so views
    // of them stay valid while the group lasts.
    RecordOverlay overlay_;
    // The overlay the group last sent on: views of it stay valid until the
    // next time, when its memory takes the next batch.
    RecordOverlay sentOverlay_;
    // A change's record before and after, and the records a send writes in
    // place, kept from one change to the next.
    std::string before_, after_, sendBuffer_;
    bool rolledBack_ = false;
    std::vector<RecordHook*> hooks_;
    std::unique_ptr<ProductionIndex> index_; // last: closed before the table's files
};

// Finishes or discards a pack interrupted by a crash; run by open(). False
// when a pack could not be finished (a rename failed): the marker stays for
// the next attempt, and the files must not be used meanwhile.
bool recoverPack(const std::filesystem::path& dbf);

// The memo file that goes with a table file: same name, ".dbt" in the case of
// the table's extension.
std::filesystem::path memoPathFor(const std::filesystem::path& dbf);
// The same for any file beside a table: `ext` is given in lower case.
std::filesystem::path companionPath(const std::filesystem::path& dbf, std::string_view ext);

} // namespace dbase
