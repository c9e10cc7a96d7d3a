/*
 * Wraps the engine's result set and cells in store types. Value converts to and from Qt dates and
 * strings. Rows forwards each call to one shared sql::ResultSet, so its copies move through the
 * same current row. field() turns an engine exception into StatementError.
 */
#include "store/rows.h"

#include "store/result.h"

#include "sql/resultset.h"

namespace store {

Value Value::date(const QDate& d) {
    // An invalid QDate becomes an empty cell rather than a date.
    if (!d.isValid()) return {};
    return Value(dbase::Value::date(dbase::Date{d.year(), d.month(), d.day()}));
}

QString Value::toText() const {
    // Text cells are read as stored; other kinds go through the engine's text conversion.
    if (v_.kind() == dbase::Value::Kind::Text) return QString::fromStdString(v_.textRef());
    return QString::fromStdString(v_.toText());
}

QDate Value::toDate() const {
    dbase::Date d = v_.date();
    // A whole-number cell is taken as yyyymmdd and decoded, replacing the date read above.
    if (v_.kind() == dbase::Value::Kind::Integer)
        d = dbase::Date::fromYmd(static_cast<int32_t>(v_.toInteger()));
    return QDate(d.year, d.month, d.day);
}

// ---------------------------------------------------------------------------

Rows::Rows() : set_(std::make_shared<sql::ResultSet>(std::vector<sql::ResultSet::Column>{})) {}

Rows::Rows(std::shared_ptr<sql::ResultSet> set) : set_(std::move(set)) {}

int Rows::columnCount() const {
    return set_->columnCount();
}

QString Rows::columnName(int column) const {
    return QString::fromStdString(set_->column(column).name);
}

int Rows::columnIndex(std::string_view name) const {
    return set_->columnIndex(name);
}

size_t Rows::rowCount() const {
    return set_->rowCount();
}

Value Rows::value(size_t row, int column) const {
    return Value(set_->value(row, column));
}

size_t Rows::currentRow() const {
    return set_->currentRow();
}

void Rows::setCurrentRow(size_t row) {
    set_->setCurrentRow(row);
}

bool Rows::first() {
    return set_->first();
}

bool Rows::next() {
    return set_->next();
}

bool Rows::eof() const {
    return set_->eof();
}

Value Rows::field(std::string_view name) const {
    try {
        return Value(set_->field(name));
    } catch (const std::exception& e) {
        // Rethrown with the engine's message, so callers catch a single store type.
        throw StatementError(e.what());
    }
}

// These helpers throw as Rows::field does when the column or current row is missing.
qint64 fieldInt(const Rows& rows, const char* name) {
    return rows.field(name).toInteger();
}
QString fieldText(const Rows& rows, const char* name) {
    return rows.field(name).toText();
}
QDate fieldDate(const Rows& rows, const char* name) {
    return rows.field(name).toDate();
}

} // namespace store
