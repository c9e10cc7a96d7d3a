/*
 * Rewrites a statement in the application's dialect into SQLite text in a single left-to-right
 * pass. Blanks, identifiers, single-quoted texts and other characters are copied as they are.
 * Double-quoted literals become single-quoted ones, and #dd/mm/yyyy# dates become yyyymmdd
 * integers. A literal that directly follows the word like becomes an escaped pattern. The pass
 * records a (translated, original) offset pair at every step, so originalOffset can map an error
 * back to the user's text, and positionedMessage turns an offset into a line, column and token.
 */
#include "translate.h"

#include "error.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace sql {
namespace {

// Bytes of 0x80 and above count as identifier characters, so UTF-8 letters stay inside one word.
bool isIdentChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Only a is folded, so word must be given in lower case.
bool equalsWord(std::string_view a, std::string_view word) {
    return a.size() == word.size() &&
           std::equal(a.begin(), a.end(), word.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == y;
           });
}

// The content of a double-quoted literal starting at s[i] == '"'; sets `end`
// past the closing quote. Returns false when it is not closed.
bool readText(std::string_view s, size_t i, std::string& content, size_t& end) {
    // Example: "a""b" yields the content a"b.
    content.clear();
    for (size_t k = i + 1; k < s.size(); ++k) {
        if (s[k] == '"') {
            if (k + 1 < s.size() && s[k + 1] == '"') {
                content += '"';
                ++k;
                continue;
            }
            end = k + 1;
            return true;
        }
        content += s[k];
    }
    return false;
}

// Example: it's becomes 'it''s'.
std::string sqliteString(std::string_view content) {
    std::string out = "'";
    for (char c : content) {
        if (c == '\'')
            out += "''";
        else
            out += c;
    }
    return out + "'";
}

// A like pattern where only a final % is a wildcard: every other %, _ and
// the escape character itself are matched literally.
std::string likePattern(std::string_view content) {
    // Example: AB_% becomes AB\_% and 50%% becomes 50\%%, so only the last % remains a wildcard.
    bool prefix = !content.empty() && content.back() == '%';
    if (prefix) content.remove_suffix(1);
    std::string out;
    for (char c : content) {
        if (c == '%' || c == '_' || c == '\\') out += '\\';
        out += c;
    }
    if (prefix) out += '%';
    return out;
}

bool parseDate(std::string_view body, int& ymd) {
    int parts[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int idx = 0;
    for (char c : body) {
        if (c == '/') {
            // A third slash rejects the date.
            if (++idx > 2) return false;
        } else if (c >= '0' && c <= '9') {
            parts[idx] = parts[idx] * 10 + (c - '0');
            if (++digits[idx] > 4) return false;
        } else if (!isBlank(c)) {
            return false;
        }
    }
    // All three parts must be present and must contain at least one digit each.
    if (idx != 2 || !digits[0] || !digits[1] || !digits[2]) return false;
    int d = parts[0], m = parts[1], y = parts[2];
    // Only a year of one or two digits is shifted: 5/1/07 becomes 2007, while a three-digit year
    // stays as written.
    if (digits[2] <= 2) y += 2000; // a two-digit year is this century's
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // February allows a 29th day only in a leap year.
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > days[m - 1] + (m == 2 && leap))
        return false;
    // Example: 5/1/07 gives 20070105.
    ymd = y * 10000 + m * 100 + d;
    return true;
}

} // namespace

size_t Translation::originalOffset(size_t translated) const {
    // upper_bound on (translated, max) finds the first pair past the offset, and the pair before
    // it is the last one at or before it. For example, with pairs (0,0) and (5,3), an offset of 6
    // maps to 3.
    auto it = std::upper_bound(positions.begin(), positions.end(),
                               std::make_pair(translated, size_t(-1)));
    if (it == positions.begin()) return 0;
    --it;
    return it->second; // errors point at token starts
}

std::string positionedMessage(std::string_view message, std::string_view s, size_t offset) {
    offset = std::min(offset, s.size());
    int line = 1;
    size_t lineStart = 0;
    for (size_t k = 0; k < offset; ++k)
        if (s[k] == '\n') ++line, lineStart = k + 1;
    // Characters, not bytes: a UTF-8 continuation byte does not start one.
    int column = 1;
    // Columns are 1-based and restart after each newline.
    for (size_t k = lineStart; k < offset; ++k)
        if ((static_cast<unsigned char>(s[k]) & 0xC0) != 0x80) ++column;
    // The shown token starts at the first non-blank character at or after the offset.
    size_t b = offset;
    while (b < s.size() && isBlank(s[b]))
        ++b;
    size_t e = b;
    if (e < s.size()) {
        if (isIdentChar(s[e])) {
            while (e < s.size() && isIdentChar(s[e]))
                ++e;
        } else if (s[e] == '"' || s[e] == '#' || s[e] == '\'') {
            char q = s[e++];
            while (e < s.size() && s[e] != q)
                ++e;
            if (e < s.size()) ++e;
        } else {
            ++e;
        }
    }
    std::string token(s.substr(b, e - b));
    char buf[64];
    std::snprintf(buf, sizeof buf, " at line : %d, Column: %d, token: ", line, column);
    return std::string(message) + buf + token;
}

Translation translate(std::string_view s) {
    // An empty text also matches, since all_of holds on an empty range.
    if (std::all_of(s.begin(), s.end(), isBlank)) throw Error("SQL statement cannot be empty");
    Translation t;
    t.text.reserve(s.size() + 16);
    bool afterLike = false;
    std::string content;
    size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        // A pair is added at every step, even on blanks, so every token start has one.
        t.positions.emplace_back(t.text.size(), i);
        if (isBlank(c)) {
            t.text += c;
            ++i;
            continue;
        }
        if (c == '"') {
            size_t end = 0;
            if (!readText(s, i, content, end))
                throw Error(positionedMessage("Unterminated string", s, i));
            // Example: name like "AB%" becomes name like 'AB%' escape '\'.
            if (afterLike)
                t.text += sqliteString(likePattern(content)) + " escape '\\'";
            else
                t.text += sqliteString(content);
            // Blanks leave afterLike as it is, but any token clears it, so a parenthesis between
            // like and the text leaves a plain literal.
            afterLike = false;
            i = end;
            continue;
        }
        if (c == '#') {
            size_t end = s.find('#', i + 1);
            int ymd = 0;
            if (end == std::string_view::npos || !parseDate(s.substr(i + 1, end - i - 1), ymd))
                throw Error(positionedMessage("Invalid date", s, i));
            // Example: #5/1/07# becomes 20070105.
            t.text += std::to_string(ymd);
            afterLike = false;
            i = end + 1;
            continue;
        }
        // Copied verbatim, doubled quotes included, since SQLite reads it the same way.
        if (c == '\'') {
            // Single-quoted text is not part of the dialect but means the same.
            size_t k = i + 1;
            for (;; ++k) {
                if (k >= s.size()) throw Error(positionedMessage("Unterminated string", s, i));
                if (s[k] != '\'') continue;
                if (k + 1 < s.size() && s[k + 1] == '\'') {
                    ++k;
                    continue;
                }
                break;
            }
            t.text.append(s.substr(i, k + 1 - i));
            afterLike = false;
            i = k + 1;
            continue;
        }
        if (isIdentChar(c)) {
            size_t k = i;
            while (k < s.size() && isIdentChar(s[k]))
                ++k;
            std::string_view word = s.substr(i, k - i);
            t.text.append(word);
            // Set only by the word like, in any case, for the token that follows.
            afterLike = equalsWord(word, "like");
            i = k;
            continue;
        }
        t.text += c;
        afterLike = false;
        ++i;
    }
    return t;
}

} // namespace sql
