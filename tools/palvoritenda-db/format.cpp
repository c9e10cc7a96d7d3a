/*
 * Turns stored field text into the one-line text forms that dump and the other listing commands
 * print. escapeText and appendEscaped escape backslash, tab, CR and LF so that a value can never
 * break a tab-separated line. plainNumber normalises the stored text of a numeric field. dumpField
 * picks the form by field type: the raw stored bytes for numbers, the table's decoded value for
 * everything else.
 */
#include "format.h"

#include <charconv>

namespace pdb {

// A thin wrapper over appendEscaped that starts from an empty string.
std::string escapeText(std::string_view s) {
    std::string out;
    appendEscaped(out, s);
    return out;
}

void appendEscaped(std::string& out, std::string_view s) {
    // Runs without anything to escape are copied whole.
    auto plain = [](char c) { return c != '\\' && c != '\t' && c != '\r' && c != '\n'; };
    // Each pass copies one run of plain characters, then writes one escape. For example, "a\tb"
    // gives "a", then "\\t", then "b", and then the function returns at the end of the input.
    for (size_t at = 0;;) {
        size_t stop = at;
        while (stop < s.size() && plain(s[stop]))
            ++stop;
        out.append(s.substr(at, stop - at));
        // Empty input also ends here on the first pass, leaving `out` unchanged.
        if (stop == s.size()) return;
        at = stop + 1;
        switch (s[stop]) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        // Only '\n' reaches this case, because `plain` stops on nothing but the four characters
        // handled here.
        default:
            out += "\\n";
        }
    }
}

// Blanks and NULs are trimmed from both ends. The number is then reduced to its shortest decimal
// form: "  12.50" becomes "12.5", "007" becomes "7" and "-0.00" becomes "0".
std::string plainNumber(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\0'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.remove_suffix(1);
    if (s.empty()) return {};
    // A field made only of asterisks yields "0".
    if (s.find_first_not_of('*') == std::string_view::npos) return "0";
    bool neg = false;
    std::string_view body = s;
    if (body.front() == '-' || body.front() == '+') {
        neg = body.front() == '-';
        body.remove_prefix(1);
    }
    size_t dot = body.find('.');
    std::string_view ip = body.substr(0, dot);
    std::string_view fp = dot == std::string_view::npos ? std::string_view() : body.substr(dot + 1);
    // A lone sign or a lone "." leaves both parts empty, so the value is not plain. from_chars
    // then fails on it and the result is "0".
    bool plain = !(ip.empty() && fp.empty()) &&
                 ip.find_first_not_of("0123456789") == std::string_view::npos &&
                 fp.find_first_not_of("0123456789") == std::string_view::npos;
    if (!plain) {
        // Exponents and other oddities: go through a double.
        double d = 0;
        // The leading '+' is skipped because from_chars does not accept one. For example, "1.5E3"
        // parses to 1500, which to_chars writes back as "1500".
        if (std::from_chars(s.data() + (s.front() == '+'), s.data() + s.size(), d).ec !=
            std::errc())
            return "0";
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, d);
        return std::string(buf, r.ptr);
    }
    // At least one digit is kept, so "000" becomes "0". An empty integer part, as in ".5", becomes
    // "0" below, giving "0.5".
    while (ip.size() > 1 && ip.front() == '0')
        ip.remove_prefix(1);
    while (!fp.empty() && fp.back() == '0')
        fp.remove_suffix(1);
    std::string out(ip.empty() ? "0" : ip);
    if (!fp.empty()) out += "." + std::string(fp);
    // A negative value that reduces to zero prints as "0", never as "-0".
    if (neg && out != "0") out.insert(out.begin(), '-');
    return out;
}

// N and F fields come from the raw stored text, so the digits match the file exactly. Blank dates
// and blank logicals print as empty text. Every other type is decoded and then escaped.
std::string dumpField(const dbase::Table& t, std::string_view record, int i) {
    const auto& f = t.fields()[i];
    switch (f.type) {
    case 'N':
    case 'F':
        return plainNumber(t.rawField(record, i));
    case 'D': {
        auto v = t.value(record, i);
        return v.isEmpty() ? std::string() : v.toText();
    }
    case 'L': {
        auto v = t.value(record, i);
        return v.isEmpty() ? std::string() : (v.logical() ? "T" : "F");
    }
    default:
        return escapeText(t.value(record, i).toText());
    }
}

} // namespace pdb
