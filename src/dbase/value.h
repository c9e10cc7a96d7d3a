#pragma once
// A field value as the table engine hands it out: empty, integer, real, UTF-8
// text, date or logical.

#include <cstdint>
#include <string>
#include <variant>

namespace dbase {

struct Date {
    int year = 0, month = 0, day = 0;

    static bool isValid(int y, int m, int d);
    // 20040305 <-> 5 March 2004.
    static Date fromYmd(int32_t yyyymmdd);
    int32_t ymd() const { return year * 10000 + month * 100 + day; }
    // Days counted as the Julian Day Number (1970-01-01 = 2440588).
    int64_t julianDay() const;
    static Date fromJulianDay(int64_t jdn);

    bool operator==(const Date&) const = default;
    bool operator<(const Date& o) const { return ymd() < o.ymd(); }
};

class Value {
public:
    enum class Kind { Empty, Integer, Double, Text, Date, Logical };

    Value() = default;
    static Value integer(int64_t v) { return Value(v); }
    static Value real(double v) { return Value(v); }
    static Value text(std::string v) { return Value(std::move(v)); }
    static Value date(Date v) { return Value(v); }
    static Value logical(bool v) { return Value(v); }

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    bool isEmpty() const { return kind() == Kind::Empty; }

    // Conversions are forgiving: an empty or non-numeric value is 0, an empty
    // value is "" as text.
    int64_t toInteger() const;
    double toDouble() const;
    std::string toText() const;
    const std::string& textRef() const { return std::get<std::string>(v_); }
    Date date() const { return kind() == Kind::Date ? std::get<Date>(v_) : Date{}; }
    bool logical() const { return kind() == Kind::Logical && std::get<bool>(v_); }

    bool operator==(const Value&) const = default;

private:
    template <class T> explicit Value(T v) : v_(std::move(v)) {}
    std::variant<std::monostate, int64_t, double, std::string, Date, bool> v_;
};

} // namespace dbase
