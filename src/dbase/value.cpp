#include "value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace dbase {

bool Date::isValid(int y, int m, int d) {
    // Only years 1 to 9999 pass; a day past the month's end fails, e.g. 29 February 1900, since
    // 1900 divides by 100 but not by 400.
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    int last = days[m - 1] + (m == 2 && leap ? 1 : 0);
    return d <= last;
}

Date Date::fromYmd(int32_t v) {
    // 20040305 gives 2004, 3, 5; the result is not checked for validity.
    return Date{v / 10000, (v / 100) % 100, v % 100};
}

int64_t Date::julianDay() const {
    // Fliegel and Van Flandern, Gregorian calendar.
    int64_t a = (14 - month) / 12;
    // a is 1 for January and February, 0 otherwise, so the year counts from March and a leap day
    // falls at its end.
    int64_t y = year + 4800 - a;
    int64_t m = month + 12 * a - 3;
    return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

Date Date::fromJulianDay(int64_t jdn) {
    int64_t a = jdn + 32044;
    int64_t b = (4 * a + 3) / 146097;
    int64_t c = a - 146097 * b / 4;
    int64_t d = (4 * c + 3) / 1461;
    int64_t e = c - 1461 * d / 4;
    int64_t m = (5 * e + 2) / 153;
    Date r;
    r.day = static_cast<int>(e - (153 * m + 2) / 5 + 1);
    r.month = static_cast<int>(m + 3 - 12 * (m / 10));
    r.year = static_cast<int>(100 * b + d - 4800 + m / 10);
    return r;
}

int64_t Value::toInteger() const {
    switch (kind()) {
    case Kind::Integer:
        return std::get<int64_t>(v_);
    case Kind::Double: {
        double d = std::get<double>(v_);
        // NaN and infinity read 0.
        return std::isfinite(d) ? static_cast<int64_t>(d) : 0;
    }
    case Kind::Text:
        // Truncates toward zero: "12.9" gives 12.
        return static_cast<int64_t>(toDouble());
    case Kind::Logical:
        return std::get<bool>(v_) ? 1 : 0;
    case Kind::Date:
        return std::get<Date>(v_).ymd();
    case Kind::Empty:
        break;
    }
    return 0;
}

double Value::toDouble() const {
    switch (kind()) {
    case Kind::Integer:
        return static_cast<double>(std::get<int64_t>(v_));
    case Kind::Double:
        return std::get<double>(v_);
    case Kind::Text: {
        // from_chars: the process locale (a French one under Qt) must not matter.
        const std::string& t = std::get<std::string>(v_);
        size_t b = t.find_first_not_of(' ');
        if (b == std::string::npos) return 0;
        double d = 0;
        // Leading blanks and one '+' are skipped first, since from_chars accepts neither; text
        // with no number at the start leaves d at 0.
        std::from_chars(t.data() + b + (t[b] == '+'), t.data() + t.size(), d);
        return d;
    }
    default:
        return static_cast<double>(toInteger());
    }
}

std::string Value::toText() const {
    switch (kind()) {
    case Kind::Empty:
        return {};
    case Kind::Integer:
        return std::to_string(std::get<int64_t>(v_));
    case Kind::Double: {
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, std::get<double>(v_));
        return std::string(buf, r.ptr);
    }
    case Kind::Text:
        return std::get<std::string>(v_);
    case Kind::Date: {
        char buf[16];
        // 5 March 2004 gives "20040305"; a year below 1000 is zero-padded.
        std::snprintf(buf, sizeof buf, "%08d", std::get<Date>(v_).ymd());
        return buf;
    }
    case Kind::Logical:
        return std::get<bool>(v_) ? "T" : "F";
    }
    return {};
}

} // namespace dbase
