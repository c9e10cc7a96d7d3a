#pragma once
// What a statement returned, as the windows read it: the rows and their
// cells, in the store's own types, over the engine's detached result.

#include "dbase/value.h"

#include <QDate>
#include <QString>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sql {
class ResultSet;
}

namespace store {

// One cell: empty, a whole number, text, a date (or another kind the tables
// hold, read through the conversions below).
class Value {
public:
    Value() = default;
    static Value integer(qint64 v) { return Value(dbase::Value::integer(v)); }
    static Value text(const QString& v) { return Value(dbase::Value::text(v.toStdString())); }
    // Empty for an invalid date.
    static Value date(const QDate& d);

    bool isEmpty() const { return v_.isEmpty(); }
    // Forgiving, as the table engine is: 0 for an empty or non-numeric
    // value, "" for an empty one, an invalid date for what is no date (a
    // whole number yyyymmdd is one).
    qint64 toInteger() const { return v_.toInteger(); }
    QString toText() const;
    QDate toDate() const;

    bool operator==(const Value&) const = default;

private:
    friend class Rows;
    friend class Query;
    explicit Value(dbase::Value v) : v_(std::move(v)) {}
    dbase::Value v_;
};

// The rows of a SELECT and a current row. A handle: its copies share the
// rows and the current row, as a query and the lists showing it do.
class Rows {
public:
    // No column and no row.
    Rows();
    explicit Rows(std::shared_ptr<sql::ResultSet> set);

    int columnCount() const;
    QString columnName(int column) const;
    // By name or "as" alias, without regard to case; -1 when absent.
    int columnIndex(std::string_view name) const;
    size_t rowCount() const;
    bool isEmpty() const { return rowCount() == 0; }
    // Empty for a column that is not there.
    Value value(size_t row, int column) const;

    // The current row: the first after filling, moved by next().
    size_t currentRow() const;
    void setCurrentRow(size_t row);
    bool first();
    bool next();
    bool eof() const;
    // A field of the current row; throws StatementError when there is no
    // such column or no current row.
    Value field(std::string_view name) const;

private:
    friend class Query;
    std::shared_ptr<sql::ResultSet> set_;
};

// Typed reads of a field of the current row (by name or alias; 0, "" or an
// invalid date when empty); they throw as Rows::field does.
qint64 fieldInt(const Rows& rows, const char* name);
QString fieldText(const Rows& rows, const char* name);
QDate fieldDate(const Rows& rows, const char* name);

} // namespace store
