#pragma once
// The rows a SELECT returned: a detached copy. Later changes to the tables do
// not show here, and the in-memory edits here never reach a table.
//
// Rows are kept packed (small integers as varints, long texts shared through
// a pool), or, for whole records of tables (a list's "select * from a, b"),
// as one record number per table, decoded when a cell is asked for. Such a
// set watches its tables: the first image of a record changed later is kept
// aside before anyone reads it again, and before the records stop being
// readable by number (a pack, the table closing) the remaining rows are
// copied into the packed form. Patched rows move into the packed form too.

#include "dbase/value.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dbase {
class Table;
}

namespace sql {

using dbase::Date;
using dbase::Value;

enum class ColumnType { Integer, Real, Text, Date, Other };

class ResultSet {
public:
    struct Column {
        std::string name;
        ColumnType type = ColumnType::Other;
    };

    explicit ResultSet(std::vector<Column> columns);
    // Rows of whole records of `tables`, in that order: the columns are
    // their fields. Fill with addRecords, then watch().
    ResultSet(std::vector<Column> columns, std::vector<dbase::Table*> tables);
    ~ResultSet();
    ResultSet(const ResultSet&) = delete;
    ResultSet& operator=(const ResultSet&) = delete;

    // Shape.
    int columnCount() const { return static_cast<int>(columns_.size()); }
    const Column& column(int i) const { return columns_[i]; }
    // By name or "as" alias, without regard to case; -1 when absent.
    int columnIndex(std::string_view name) const;
    size_t rowCount() const { return width_ ? recnos_.size() / width_ : rows_.size(); }
    bool isEmpty() const { return rowCount() == 0; }

    // Cells.
    Value value(size_t row, int col) const;
    std::vector<Value> row(size_t row) const;

    // The current row: the first after filling, moved by next().
    size_t currentRow() const { return current_; }
    void setCurrentRow(size_t row) { current_ = row; }
    bool first() {
        current_ = 0;
        return !isEmpty();
    }
    bool next() {
        if (current_ < rowCount()) ++current_;
        return current_ < rowCount();
    }
    bool eof() const { return current_ >= rowCount(); }
    // A field of the current row; throws sql::Error when there is no such
    // column or no current row.
    Value field(std::string_view name) const;

    // In-memory edits of the current row (the table is not touched).
    void setFields(const std::vector<std::pair<std::string, Value>>& changes);
    void deleteCurrentRow();

    // Filling (used by the engine): a row of values, or cell by cell.
    void appendRow(const std::vector<Value>& values);
    void beginRow() { scratch_.clear(); }
    void addEmpty();
    void addInteger(int64_t v);
    void addReal(double v);
    void addText(std::string_view v);
    void addDate(int32_t ymd);
    void addLogical(bool v);
    void endRow() { rows_.push_back(store()); }
    // The cells added to the current row since `mark`, to add again to a
    // later row of this same set (a record met again in a join).
    size_t mark() const { return scratch_.size(); }
    std::string_view cellsSince(size_t mark) const {
        return std::string_view(scratch_).substr(mark);
    }
    void addCells(std::string_view cells) { scratch_ += cells; }
    // A row of record numbers, one per table (sets of records only).
    void addRecords(const uint32_t* recnos) {
        recnos_.insert(recnos_.end(), recnos, recnos + width_);
    }
    // Starts watching the tables for changes to the records the rows hold.
    void watch();
    // Copies every row into the packed form and stops watching (done before
    // the records stop being readable by number).
    void detach();
    // Whether rows are still read from the tables (for tests and benchmarks).
    bool readsRecords() const { return width_ != 0; }

private:
    class Watch;
    uint64_t encode(const std::vector<Value>& values);
    // A record of the rows: its first image when the table changed it since.
    std::string_view recordOf(size_t k, uint32_t recno) const;
    bool patched(size_t row) const { return recnos_[row * width_] & kPatched; }
    void encodeRecordRow(size_t row); // into scratch_
    uint64_t store();                 // the row in scratch_ into the arena
    uint32_t poolId(std::string_view text);
    const unsigned char* rowBytes(size_t row) const;

    struct LastRecord {
        uint32_t recno = 0;
        std::string_view bytes;
        std::string copy;
    };
    mutable std::vector<LastRecord> last_; // one per table
    std::vector<Column> columns_;
    std::vector<uint64_t> rows_; // chunk index << 32 | offset in chunk
    size_t current_ = 0;

    std::vector<std::unique_ptr<unsigned char[]>> chunks_;
    std::vector<size_t> chunkSizes_;
    size_t used_ = 0; // bytes used in the last chunk

    // Long texts, each kept once: a flat table of (hash, id + 1) finds them.
    std::deque<std::string> pool_;
    std::vector<std::pair<uint64_t, uint32_t>> poolSlots_;
    std::string scratch_;

    // Sets of records: width_ record numbers per row (0: a packed set). A
    // patched row's first number is kPatched | its index in patches_.
    static constexpr uint32_t kPatched = 0x80000000u;
    std::vector<dbase::Table*> tables_;
    std::vector<std::pair<int, int>> source_; // table and field of each column
    size_t width_ = 0;
    // In pieces: a million-row set grows without a doubled copy at its peak.
    std::deque<uint32_t> recnos_;
    std::vector<uint64_t> patches_;
    std::vector<std::unique_ptr<Watch>> watches_;
};

} // namespace sql
