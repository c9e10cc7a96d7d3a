#pragma once
// The rows a SELECT returned: a detached copy in memory. Later changes to the
// tables do not show here, and the in-memory edits here never reach a table.
//
// Rows are kept packed (small integers as varints, long texts shared through
// a pool) because list statements can return a million joined rows.

#include "dbase/value.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

    // Shape.
    int columnCount() const { return static_cast<int>(columns_.size()); }
    const Column& column(int i) const { return columns_[i]; }
    // By name or "as" alias, without regard to case; -1 when absent.
    int columnIndex(std::string_view name) const;
    size_t rowCount() const { return rows_.size(); }
    bool isEmpty() const { return rows_.empty(); }

    // Cells.
    Value value(size_t row, int col) const;
    std::vector<Value> row(size_t row) const;

    // The current row: the first after filling, moved by next().
    size_t currentRow() const { return current_; }
    void setCurrentRow(size_t row) { current_ = row; }
    bool first() {
        current_ = 0;
        return !rows_.empty();
    }
    bool next() {
        if (current_ < rows_.size()) ++current_;
        return current_ < rows_.size();
    }
    bool eof() const { return current_ >= rows_.size(); }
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

private:
    uint64_t encode(const std::vector<Value>& values);
    uint64_t store(); // the row in scratch_ into the arena
    uint32_t poolId(std::string_view text);
    const unsigned char* rowBytes(size_t row) const;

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
};

} // namespace sql
