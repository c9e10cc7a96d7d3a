#pragma once
// Index key expressions and the dBASE IV key encodings.
//
// Supported expressions: field names (any case), STR(numeric field [, len [, dec]])
// with the dBASE default width 10, DTOS(date field), and '+' joining them:
// character terms are concatenated, numeric terms added. A lone date field
// gives a date key. Anything else is refused with an Error naming the expression.

#include "table.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dbase {

enum class KeyType : char { Character = 'C', Numeric = 'N', Date = 'D' };

// Key bytes as tags of that type order them: character keys bytewise (the
// table's code page, no collation), numeric keys by value, date keys as doubles.
int compareKeys(KeyType type, std::string_view a, std::string_view b);

// The 12-byte BCD form of a numeric key. `digits` are the decimal digits of
// the absolute value without sign or point, `pointPos` how many of them stand
// before the point (may be negative or exceed the count).
std::string numericKey(bool negative, std::string_view digits, int pointPos);
std::string numericKey(double v);
std::string numericKey(int64_t v);
// A numeric key as plain decimal text ("42", "-0.05", "12.25").
std::string numericKeyText(std::string_view key);
double numericKeyValue(std::string_view key);

// The 8-byte date key: a little-endian double holding the Julian Day Number.
std::string dateKey(const Date& d);
std::string blankDateKey();
double dateKeyValue(std::string_view key);

class KeyExpression {
public:
    KeyExpression(std::string_view text, const std::vector<Field>& fields);

    const std::string& text() const { return text_; }
    KeyType type() const { return type_; }
    int length() const { return length_; }

    // The key of a record from its raw bytes (deletion flag first).
    std::string key(std::string_view record) const;
    void key(std::string_view record, char* out) const;
    // Whether two records hold the same bytes in every field the key reads
    // (their keys are then equal without being made).
    bool readsSame(std::string_view a, std::string_view b) const {
        for (const auto& t : terms_)
            if (a.compare(1 + t.offset, t.width, b, 1 + t.offset, t.width) != 0) return false;
        return true;
    }

    int termCount() const { return static_cast<int>(terms_.size()); }
    // The key bytes for `v` (UTF-8 text goes through `cp`): for a character
    // key, what its first term gives (the whole key of a one-term expression,
    // a prefix otherwise); for a numeric key, `v` as the value of the whole
    // expression (a sum included); for a date key, `v` as the date.
    std::string leadingKey(const Value& v, CodePage cp) const;

    // Whether the key is a character key beginning with STR() of the whole
    // number field `field`, wide enough for its every value: the records
    // whose key begins with leadingKey(n) are then exactly those holding n.
    bool leadsWithWholeNumber(int field) const;

    // Two expressions mean the same when they differ only in case and blanks.
    static bool sameText(std::string_view a, std::string_view b);

private:
    struct Term {
        enum Kind { Field, Str, Dtos } kind;
        int field;
        char fieldType;
        int offset, width; // of the field in the record, after the deletion flag
        int strLength = 10, strDecimals = 0;
    };
    std::string text_;
    KeyType type_ = KeyType::Character;
    int length_ = 0;
    std::vector<Term> terms_;
};

} // namespace dbase
