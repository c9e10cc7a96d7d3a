/*
 * Turns key expressions (fields, or STR()/DTOS() of one field, joined by '+') into fixed-length
 * index keys, and compares and decodes those keys. Numeric keys are 12 bytes: a biased exponent
 * byte, a sign-and-count byte and up to 20 packed decimal digits. Date keys are the little-endian
 * bytes of a Julian-day double, and character keys are the terms' bytes laid end to end. The
 * constructor parses the text once against the field list into terms and fixes the key's type and
 * length. key() then slices each term out of a raw record, using exact 128-bit decimals so that
 * sums and STR() rounding never pass through binary floating point, and leadingKey() builds the
 * key of a search value for the first term.
 */
#include "keyexpr.h"

#include "error.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

namespace dbase {
namespace {

// A decimal number held exactly: value = v / 10^scale. Fields have at most 20
// digits, so 128 bits leave room for sums.
struct Decimal {
    // Carries the sign; scale counts the digits after the point and is never negative as built in
    // this file.
    __int128 v = 0;
    int scale = 0;
};

__int128 pow10(int n) {
    __int128 r = 1;
    while (n-- > 0)
        r *= 10;
    return r;
}

// Only raises the scale, since lowering it would drop digits: {125, 1} aligned to 3 gives {12500,
// 3}.
Decimal align(Decimal d, int scale) {
    if (scale > d.scale) d.v *= pow10(scale - d.scale), d.scale = scale;
    return d;
}

// 1.5 + 0.25: {15,1} and {25,2} align to scale 2, giving {150+25, 2} = {175, 2}, which is 1.75.
Decimal add(Decimal a, Decimal b) {
    int s = std::max(a.scale, b.scale);
    a = align(a, s), b = align(b, s);
    return Decimal{a.v + b.v, s};
}

// Expects a non-negative value; callers pass the magnitude and add the sign themselves.
std::string digitsOf(__int128 v) {
    if (v == 0) return "0";
    std::string s;
    while (v > 0)
        s.push_back(static_cast<char>('0' + int(v % 10))), v /= 10;
    std::reverse(s.begin(), s.end());
    return s;
}

// Accepts an optional sign, digits and at most one point, so "-12.50" gives {-1250, 2}; a second
// point, an exponent, inner blanks or a lone sign or point give nullopt.
std::optional<Decimal> parsePlain(std::string_view s) {
    bool neg = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+'))
        neg = s.front() == '-', s.remove_prefix(1);
    Decimal d;
    bool point = false, any = false;
    for (char c : s) {
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            // Checked before multiplying so that v * 10 cannot overflow 128 bits; text with that
            // many digits is refused instead.
            if (d.v > pow10(36)) return std::nullopt;
            d.v = d.v * 10 + (c - '0');
            any = true;
            if (point) ++d.scale;
        } else {
            return std::nullopt;
        }
    }
    if (!any) return std::nullopt;
    if (neg) d.v = -d.v;
    return d;
}

// Goes through the shortest fixed text of x, so 0.1 becomes {1, 1} rather than the long binary
// expansion; infinities, NaN and unparsable text give zero.
Decimal fromDouble(double x) {
    if (!std::isfinite(x)) return {};
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
    if (r.ec != std::errc()) return {};
    auto d = parsePlain(std::string_view(buf, r.ptr - buf));
    return d ? *d : Decimal{};
}

// A numeric field's stored text; blank and "*" overflow read 0, as the table does.
Decimal parseNumericField(std::string_view raw) {
    // Trims blanks and NULs from both ends before parsing.
    while (!raw.empty() && (raw.front() == ' ' || raw.front() == '\0'))
        raw.remove_prefix(1);
    while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\0'))
        raw.remove_suffix(1);
    if (raw.empty()) return {};
    if (auto d = parsePlain(raw)) return *d;
    double x = 0;
    // from_chars refuses a leading '+', hence the skip; it does read exponent forms such as
    // "1.5E3", and a field of '*' leaves x at 0.
    std::from_chars(raw.data() + (raw.front() == '+'), raw.data() + raw.size(), x);
    return fromDouble(x);
}

// The digits of a field holding a plain whole number ("  0042" gives "42",
// zero "0"); empty for anything else (a sign, a point, a blank field), which
// takes the general road. Index rebuilds compute millions of these keys.
std::string_view plainDigits(std::string_view raw) {
    while (!raw.empty() && (raw.front() == ' ' || raw.front() == '\0'))
        raw.remove_prefix(1);
    while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\0'))
        raw.remove_suffix(1);
    if (raw.empty() || raw.size() > 18) return {};
    for (char c : raw)
        if (c < '0' || c > '9') return {};
    // Keeps one zero, so "0000" gives "0", which numericKey turns into the zero key.
    while (raw.size() > 1 && raw.front() == '0')
        raw.remove_prefix(1);
    return raw;
}

Decimal fromValue(const Value& v) {
    switch (v.kind()) {
    case Value::Kind::Integer:
        return Decimal{v.toInteger(), 0};
    case Value::Kind::Text:
        return parseNumericField(v.textRef());
    default:
        // Any kind other than Integer and Text goes through its double value.
        return fromDouble(v.toDouble());
    }
}

// The point sits digit count minus scale from the left: 12.50 is {1250, 2}, digits "1250",
// pointPos 2.
std::string numericKeyOf(Decimal d) {
    bool neg = d.v < 0;
    std::string digits = digitsOf(neg ? -d.v : d.v);
    return numericKey(neg, digits, static_cast<int>(digits.size()) - d.scale);
}

// STR(n, len, dec): rounded half away from zero, right-aligned, '*' when too wide.
void formatStr(Decimal d, int len, int dec, char* out) {
    // Rounds half away from zero: 2.345 to 2 decimals has div 10, q 234, r 5; 2*5 >= 10 lifts q to
    // 235. For -2.345, q is -234 and becomes -235.
    if (d.scale > dec) {
        __int128 div = pow10(d.scale - dec);
        __int128 q = d.v / div, r = d.v % div;
        if (r < 0) r = -r;
        if (2 * r >= div) q += d.v < 0 ? -1 : 1;
        d = Decimal{q, dec};
    }
    d = align(d, dec);
    bool neg = d.v < 0;
    std::string digits = digitsOf(neg ? -d.v : d.v);
    if (dec > 0) {
        // Pads so that a digit stays before the point: 0.05 to 2 decimals is {5, 2}, "5" becomes
        // "005", then "0.05".
        if (int(digits.size()) <= dec) digits.insert(0, size_t(dec + 1 - digits.size()), '0');
        digits.insert(digits.size() - dec, 1, '.');
    }
    if (neg) digits.insert(0, 1, '-');
    // STR(x, 5, 2) of 123.456 yields "123.46", six characters, so all five places get '*'.
    if (int(digits.size()) > len) {
        std::memset(out, '*', len);
        return;
    }
    std::memset(out, ' ', len - digits.size());
    std::memcpy(out + len - digits.size(), digits.data(), digits.size());
}

// Writes the IEEE bits least significant byte first whatever the host order; dateKeyValue reads
// them back the same way.
void putDouble(double v, char* out) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
}

void dateKeyOfRaw(std::string_view raw, char* out) {
    int v = 0;
    // The first 8 bytes must all be digits and are read as one YYYYMMDD number; v is used only
    // when every one passed.
    bool ok = raw.size() >= 8;
    for (int i = 0; ok && i < 8; ++i) {
        ok = raw[i] >= '0' && raw[i] <= '9';
        v = v * 10 + (raw[i] - '0');
    }
    Date d = Date::fromYmd(v);
    // An invalid or blank date gets 1.0e300, the same as blankDateKey(), which compares after
    // every real Julian day.
    if (ok && Date::isValid(d.year, d.month, d.day))
        putDouble(double(d.julianDay()), out);
    else
        putDouble(1.0e300, out);
}

bool isIdentStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool isIdent(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

std::string upper(std::string_view s) {
    std::string r(s);
    for (auto& c : r)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

} // namespace

// ---------------------------------------------------------------------------
// Encodings

std::string numericKey(bool negative, std::string_view digits, int pointPos) {
    // Normalises before packing: "0042" with pointPos 4 loses two leading zeros and becomes "42"
    // with pointPos 2, so byte 0 is 0x36; trailing zeros change no value and are dropped too.
    while (!digits.empty() && digits.front() == '0')
        digits.remove_prefix(1), --pointPos;
    while (!digits.empty() && digits.back() == '0')
        digits.remove_suffix(1);
    std::string key(12, '\0');
    if (digits.empty()) {
        // The zero key: byte 1 holds a count of 0, which numericIsZero reads as zero whatever the
        // sign.
        key[0] = 0x34, key[1] = 0x01;
        return key;
    }
    // Only the first 20 significant digits fit in bytes 2-11, so longer numbers are cut, not
    // rounded.
    if (digits.size() > 20) digits = digits.substr(0, 20);
    // Keeps byte 0 within 0..255 for extreme exponents.
    pointPos = std::clamp(pointPos, -0x34, 0xFF - 0x34);
    key[0] = static_cast<char>(0x34 + pointPos);
    // dBASE writes a digit-count field of 10 for every key seen; longer
    // numbers get 20, the other value readers expect.
    int count = digits.size() <= 10 ? 10 : 20;
    // Byte 1: sign in bit 7, digit count in bits 2-6, bit 0 always set; a positive key with count
    // 10 gives 0x29.
    key[1] = static_cast<char>((negative ? 0x80 : 0) | (count << 2) | 0x01);
    // Two digits per byte, the first in the high nibble: "125" packs as 0x12, 0x50.
    for (size_t i = 0; i < digits.size(); ++i) {
        int nib = digits[i] - '0';
        key[2 + i / 2] = static_cast<char>(key[2 + i / 2] | (i % 2 ? nib : nib << 4));
    }
    return key;
}

std::string numericKey(double v) {
    return numericKeyOf(fromDouble(v));
}
std::string numericKey(int64_t v) {
    return numericKeyOf(Decimal{v, 0});
}

namespace {
bool numericIsZero(std::string_view k) {
    // A count of zero or all-zero digit bytes both mean zero.
    if (((static_cast<unsigned char>(k[1]) >> 2) & 31) == 0) return true;
    for (size_t i = 2; i < k.size(); ++i)
        if (k[i] != 0) return false;
    return true;
}
int numericSign(std::string_view k) {
    // Keys shorter than 12 bytes read as zero, which also keeps the 10-byte memcmp in compareKeys
    // within bounds.
    if (k.size() < 12 || numericIsZero(k)) return 0;
    return (static_cast<unsigned char>(k[1]) & 0x80) ? -1 : 1;
}
std::string numericDigits(std::string_view k) {
    std::string d;
    for (size_t i = 2; i < 12 && i < k.size(); ++i) {
        auto b = static_cast<unsigned char>(k[i]);
        // Nibbles above 9 are clamped to 9 rather than yielding characters that are not digits.
        d.push_back(static_cast<char>('0' + std::min(9, b >> 4)));
        d.push_back(static_cast<char>('0' + std::min(9, b & 15)));
    }
    while (!d.empty() && d.back() == '0')
        d.pop_back();
    return d;
}
} // namespace

// Digits "125" give "0.0125" for exponent byte 0x33 (e = -1), "12500" for e = 5 and "12.5" for e =
// 2.
std::string numericKeyText(std::string_view k) {
    int sign = numericSign(k);
    if (sign == 0) return "0";
    std::string digits = numericDigits(k);
    int e = static_cast<unsigned char>(k[0]) - 0x34;
    std::string out;
    if (e <= 0) {
        out = "0." + std::string(size_t(-e), '0') + digits;
    } else if (size_t(e) >= digits.size()) {
        out = digits + std::string(e - digits.size(), '0');
    } else {
        out = digits.substr(0, e) + "." + digits.substr(e);
    }
    return sign < 0 ? "-" + out : out;
}

double numericKeyValue(std::string_view k) {
    double v = 0;
    std::string t = numericKeyText(k);
    // from_chars reads the leading '-' itself; text it cannot read leaves 0.
    std::from_chars(t.data(), t.data() + t.size(), v);
    return v;
}

std::string dateKey(const Date& d) {
    std::string k(8, '\0');
    putDouble(double(d.julianDay()), k.data());
    return k;
}

std::string blankDateKey() {
    std::string k(8, '\0');
    putDouble(1.0e300, k.data());
    return k;
}

// Keys shorter than 8 bytes read 0.
double dateKeyValue(std::string_view k) {
    if (k.size() < 8) return 0;
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | static_cast<unsigned char>(k[i]);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

int compareKeys(KeyType type, std::string_view a, std::string_view b) {
    switch (type) {
    case KeyType::Numeric: {
        // Orders negative, zero, positive by sign first; two zeros are equal whatever their digit
        // bytes.
        int sa = numericSign(a), sb = numericSign(b);
        if (sa != sb) return sa < sb ? -1 : 1;
        if (sa == 0) return 0;
        // Digits are normalised without leading zeros, so a larger exponent byte means a larger
        // magnitude; byte 1 is skipped, so counts 10 and 20 compare alike. For negatives the
        // magnitude order is reversed.
        int r = int(static_cast<unsigned char>(a[0])) - int(static_cast<unsigned char>(b[0]));
        if (r == 0) r = std::memcmp(a.data() + 2, b.data() + 2, 10);
        r = r < 0 ? -1 : r > 0;
        return sa > 0 ? r : -r;
    }
    case KeyType::Date: {
        double x = dateKeyValue(a), y = dateKeyValue(b);
        return x < y ? -1 : x > y;
    }
    case KeyType::Character:
        break;
    }
    // Character keys compare as unsigned bytes, then a key that is a prefix of the other comes
    // first.
    size_t n = std::min(a.size(), b.size());
    int r = std::memcmp(a.data(), b.data(), n);
    if (r != 0) return r < 0 ? -1 : 1;
    return a.size() < b.size() ? -1 : a.size() > b.size();
}

// ---------------------------------------------------------------------------
// Expressions

KeyExpression::KeyExpression(std::string_view text, const std::vector<Field>& fields)
    : text_(text) {
    // Returns the Error for the caller to throw, so each message carries the whole expression
    // text.
    auto fail = [&](const std::string& why) -> Error {
        return Error("Cannot use the key expression \"" + std::string(text) + "\": " + why);
    };
    size_t pos = 0;
    auto skip = [&] {
        while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
            ++pos;
    };
    // Names come back upper-cased; when none is found the message gives a 1-based position.
    auto ident = [&]() -> std::string {
        skip();
        size_t b = pos;
        if (pos < text.size() && isIdentStart(text[pos]))
            while (pos < text.size() && isIdent(text[pos]))
                ++pos;
        if (b == pos) throw fail("a name is expected at position " + std::to_string(b + 1));
        return upper(text.substr(b, pos - b));
    };
    auto expect = [&](char c) {
        skip();
        if (pos >= text.size() || text[pos] != c)
            throw fail(std::string("'") + c + "' is expected at position " +
                       std::to_string(pos + 1));
        ++pos;
    };
    // Accepts only 0..255 for STR() length and decimals.
    auto number = [&]() -> int {
        skip();
        int v = 0;
        auto [p, ec] = std::from_chars(text.data() + pos, text.data() + text.size(), v);
        if (ec != std::errc() || v < 0 || v > 255) throw fail("a small number is expected");
        pos = p - text.data();
        return v;
    };
    // Compared upper-cased, so field names match whatever their case.
    auto field = [&](const std::string& name) -> const Field& {
        for (const auto& f : fields)
            if (upper(f.name) == name) return f;
        throw fail("no field " + name);
    };
    auto makeTerm = [&](Term::Kind kind, const Field& f) {
        // The term keeps the field's index, taken from its address in `fields`, which field()
        // returns references into.
        Term t{kind, static_cast<int>(&f - fields.data()), f.type, f.offset, f.width};
        return t;
    };

    bool anyChar = false, anyNum = false, anyDate = false;
    // Grammar: term ('+' term)*, where a term is a field name or NAME(field [, length [,
    // decimals]]).
    for (;;) {
        std::string name = ident();
        skip();
        // A name followed by '(' is a function call; its argument must name a field.
        bool call = pos < text.size() && text[pos] == '(';
        if (call) {
            ++pos;
            const Field& f = field(ident());
            if (name == "STR") {
                if (f.type != 'N' && f.type != 'F') throw fail("STR() needs a numeric field");
                Term t = makeTerm(Term::Str, f);
                skip();
                if (pos < text.size() && text[pos] == ',') {
                    ++pos;
                    t.strLength = number();
                    skip();
                    if (pos < text.size() && text[pos] == ',') ++pos, t.strDecimals = number();
                }
                // Decimals must leave room in the length, so STR(x, 5, 5) is refused.
                if (t.strLength < 1 || t.strDecimals >= t.strLength) throw fail("bad STR() width");
                terms_.push_back(t);
                // STR() and DTOS() produce text, so they count as character terms.
                anyChar = true;
            } else if (name == "DTOS") {
                if (f.type != 'D') throw fail("DTOS() needs a date field");
                terms_.push_back(makeTerm(Term::Dtos, f));
                anyChar = true;
            } else {
                throw fail("the function " + name + "() is not supported");
            }
            expect(')');
        } else {
            const Field& f = field(name);
            Term t = makeTerm(Term::Field, f);
            switch (f.type) {
            case 'C':
                anyChar = true;
                break;
            case 'N':
            case 'F':
                anyNum = true;
                break;
            case 'D':
                anyDate = true;
                break;
            default:
                throw fail("fields of type " + std::string(1, f.type) + " cannot be keys");
            }
            terms_.push_back(t);
        }
        skip();
        // After each term comes the end or '+'; a trailing '+' fails in ident() as a missing name.
        if (pos == text.size()) break;
        expect('+');
    }
    // NAME+AMOUNT is refused, while NAME+STR(AMOUNT,10) is a character key.
    if (int(anyChar) + int(anyNum) + int(anyDate) > 1) throw fail("it mixes types");
    if (anyDate && terms_.size() > 1) throw fail("dates cannot be added");
    // Several numeric fields make one key holding their sum.
    if (anyNum) {
        type_ = KeyType::Numeric, length_ = 12;
    } else if (anyDate) {
        type_ = KeyType::Date, length_ = 8;
    } else {
        type_ = KeyType::Character;
        for (const auto& t : terms_)
            length_ += t.kind == Term::Str ? t.strLength : t.kind == Term::Dtos ? 8 : t.width;
        if (length_ > 100) throw fail("the key is longer than 100 bytes");
    }
}

void KeyExpression::key(std::string_view record, char* out) const {
    // Field offsets count from the byte after the record's first byte, the deletion flag in dBASE
    // records.
    auto raw = [&](const Term& t) { return record.substr(1 + t.offset, t.width); };
    switch (type_) {
    case KeyType::Numeric: {
        // Shortcut for one field holding a plain whole number: its digits are already the key's
        // digits, with the point after the last one.
        if (terms_.size() == 1) {
            std::string_view digits = plainDigits(raw(terms_[0]));
            if (!digits.empty()) {
                std::string k = numericKey(false, digits, static_cast<int>(digits.size()));
                std::memcpy(out, k.data(), 12);
                return;
            }
        }
        // Otherwise each field is parsed exactly and added, so fractions and signs survive the
        // sum.
        Decimal sum;
        for (const auto& t : terms_)
            sum = add(sum, parseNumericField(raw(t)));
        std::string k = numericKeyOf(sum);
        std::memcpy(out, k.data(), 12);
        return;
    }
    case KeyType::Date:
        // The constructor allows a date only as the single term.
        dateKeyOfRaw(raw(terms_[0]), out);
        return;
    case KeyType::Character:
        break;
    }
    for (const auto& t : terms_) {
        switch (t.kind) {
        case Term::Field:
        case Term::Dtos: {
            std::string_view r = raw(t);
            std::memcpy(out, r.data(), r.size());
            // dBASE keys are blank-padded; some writers pad fields with NULs.
            std::replace(out, out + r.size(), '\0', ' ');
            out += r.size();
            break;
        }
        case Term::Str: {
            // Shortcut only without decimals: "  0042" in STR(x, 5) gives "   42", as formatStr
            // would.
            std::string_view digits = t.strDecimals == 0 ? plainDigits(raw(t)) : std::string_view();
            if (!digits.empty() && int(digits.size()) <= t.strLength) {
                const size_t pad = size_t(t.strLength) - digits.size();
                std::memset(out, ' ', pad);
                std::memcpy(out + pad, digits.data(), digits.size());
            } else {
                // Signs, fractions, blanks or digits wider than the length take the general road,
                // which rounds or fills with '*'.
                formatStr(parseNumericField(raw(t)), t.strLength, t.strDecimals, out);
            }
            out += t.strLength;
            break;
        }
        }
    }
}

std::string KeyExpression::key(std::string_view record) const {
    // Sized to length_ because key(record, out) writes exactly that many bytes.
    std::string k(length_, ' ');
    key(record, k.data());
    return k;
}

// A key for a search value against the first term only: for character keys it has that term's
// length and so is a prefix of the full key, while numeric and date keys have full length.
std::string KeyExpression::leadingKey(const Value& v, CodePage cp) const {
    const Term& t = terms_[0];
    switch (type_) {
    case KeyType::Numeric:
        return numericKeyOf(fromValue(v));
    case KeyType::Date:
        if (v.kind() == Value::Kind::Date) return dateKey(v.date());
        if (v.isEmpty()) return blankDateKey();
        {
            std::string s = v.toText();
            std::string k(8, '\0');
            dateKeyOfRaw(s, k.data());
            return k;
        }
    case KeyType::Character:
        break;
    }
    switch (t.kind) {
    case Term::Str: {
        std::string k(t.strLength, ' ');
        formatStr(fromValue(v), t.strLength, t.strDecimals, k.data());
        return k;
    }
    case Term::Dtos: {
        std::string s = v.toText(); // a date value reads YYYYMMDD
        s.resize(8, ' ');
        return s;
    }
    case Term::Field:
        break;
    }
    // Converted from UTF-8 to the table's code page first, then cut or blank-padded to the field's
    // width.
    std::string k = fromUtf8(v.toText(), cp);
    k.resize(t.width, ' ');
    return k;
}

bool KeyExpression::sameText(std::string_view a, std::string_view b) {
    // Drops every whitespace character and upper-cases the rest, so "str( amt,10 )" matches
    // "STR(AMT,10)".
    auto norm = [](std::string_view s) {
        std::string r;
        for (char c : s)
            if (!std::isspace(static_cast<unsigned char>(c)))
                r.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        return r;
    };
    return norm(a) == norm(b);
}

} // namespace dbase
