#pragma once
// How a field of a raw record reads in the SQL engine. The virtual tables,
// the wide-row reader and the result sets that decode rows on demand all go
// through emitField, so they cannot disagree.

#include "dbase/codepage.h"
#include "dbase/table.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace sql {

inline bool isAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// One field of a raw record as the engine reads it: C and M as text without
// trailing blanks, N as an integer (blank reads 0; real with decimals), D as
// yyyymmdd or null.
template <class Sink>
void emitField(const dbase::Table& t, std::string_view record, int col, Sink& sink) {
    const auto& f = t.fields()[col];
    std::string_view raw = t.rawField(record, col);
    // Text as it lies in the file when it is plain ASCII, else converted once.
    auto text = [&](std::string_view bytes) {
        if (isAscii(bytes)) return sink.text(bytes);
        thread_local std::string utf8;
        dbase::toUtf8(bytes, t.codePage(), utf8);
        sink.text(utf8);
    };
    switch (f.type) {
    case 'C':
        while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\0'))
            raw.remove_suffix(1);
        return text(raw);
    case 'M': {
        thread_local std::string scratch;
        return text(t.memoAt(raw, scratch));
    }
    case 'N':
        if (f.decimals == 0) {
            std::string_view s = raw;
            while (!s.empty() && s.front() == ' ')
                s.remove_prefix(1);
            int64_t v = 0;
            auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
            if (s.empty() || (ec == std::errc() && p == s.data() + s.size()))
                return sink.integer(v);
        }
        break;
    case 'D': {
        // Eight digits, or blank: the two forms a date field takes.
        int ymd = 0;
        bool digits = raw.size() == 8;
        for (size_t i = 0; digits && i < 8; ++i) {
            if (raw[i] < '0' || raw[i] > '9')
                digits = false;
            else
                ymd = ymd * 10 + (raw[i] - '0');
        }
        if (digits && ymd >= 10101) {
            auto d = dbase::Date::fromYmd(ymd);
            if (dbase::Date::isValid(d.year, d.month, d.day)) return sink.date(ymd);
        }
        break;
    }
    default:
        break;
    }
    dbase::Value v = t.value(record, col);
    switch (v.kind()) {
    case dbase::Value::Kind::Empty:
        if (f.type == 'N' || f.type == 'F') return sink.integer(0); // a blank number reads 0
        if (f.type == 'C' || f.type == 'M') return sink.text({});
        return sink.null();
    case dbase::Value::Kind::Integer:
        return sink.integer(v.toInteger());
    case dbase::Value::Kind::Double:
        return sink.real(v.toDouble());
    case dbase::Value::Kind::Date:
        return sink.date(v.date().ymd());
    case dbase::Value::Kind::Logical:
        return sink.integer(v.logical() ? 1 : 0);
    case dbase::Value::Kind::Text:
        return sink.text(v.textRef());
    }
}

} // namespace sql
