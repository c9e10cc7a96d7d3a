/*
 * Checks how index keys are built and compared. KeyExpression parses an expression over a table's
 * fields, refusing any it cannot evaluate. It turns a raw record into a key of fixed length, as
 * text for character keys and as fixed-width bytes for numeric and date keys. numericKey and
 * numericKeyText convert between values and numeric keys, and compareKeys orders them by value.
 * leadingKey builds the key, or key prefix, used to look up a single value. The helpers lay fields
 * out, build record bytes and show binary keys in hex.
 */
#include "dbase/error.h"
#include "dbase/keyexpr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace dbase;

namespace {

// Two uppercase hex digits per byte, separated by single spaces; an empty key gives "".
std::string hex(std::string_view s) {
    static const char* d = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (!out.empty()) out += ' ';
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

// Fields placed one after the other, as a table lays them out.
std::vector<Field> laidOut(std::vector<Field> fields) {
    // Offsets accumulate from 0: widths 5, 4 and 6 give offsets 0, 5 and 9.
    int off = 0;
    for (auto& f : fields)
        f.offset = off, off += f.width;
    return fields;
}

// A record of `fields` with raw field texts (deletion flag first).
std::string record(const std::vector<Field>& fields, const std::vector<std::string>& raw) {
    // fields must be laid out and non-empty. Byte 0 is the deletion flag, left blank. N texts are
    // right-aligned by left padding ("-200" in width 12 gets 8 spaces); other texts start at the
    // field's offset. A text is cut at its width, and fields past raw.size() stay blank.
    const Field& last = fields.back();
    std::string r(1 + last.offset + last.width, ' ');
    for (size_t i = 0; i < raw.size(); ++i) {
        const Field& f = fields[i];
        std::string v = raw[i];
        if (f.type == 'N') v.insert(0, f.width - std::min<size_t>(v.size(), f.width), ' ');
        std::memcpy(r.data() + 1 + f.offset, v.data(), std::min<size_t>(v.size(), f.width));
    }
    return r;
}

} // namespace

// The numeric-key table of the format notes, both ways.
TEST(NumericKey, EncodesAndDecodesTheKnownValues) {
    struct Case {
        const char* text;
        const char* bytes;
    } cases[] = {
        {"1", "35 29 10 00 00 00 00 00 00 00 00 00"},
        {"10", "36 29 10 00 00 00 00 00 00 00 00 00"},
        {"15", "36 29 15 00 00 00 00 00 00 00 00 00"},
        {"125", "37 29 12 50 00 00 00 00 00 00 00 00"},
        {"350", "37 29 35 00 00 00 00 00 00 00 00 00"},
        {"1000", "38 29 10 00 00 00 00 00 00 00 00 00"},
        {"-200", "37 A9 20 00 00 00 00 00 00 00 00 00"},
        {"0", "34 01 00 00 00 00 00 00 00 00 00 00"},
        {"12345678", "3C 29 12 34 56 78 00 00 00 00 00 00"},
        {"0.5", "34 29 50 00 00 00 00 00 00 00 00 00"},
        {"0.05", "33 29 50 00 00 00 00 00 00 00 00 00"},
        {"12.25", "36 29 12 25 00 00 00 00 00 00 00 00"},
    };
    // One numeric field read by the expression "n"; each case is checked from the record, decoded
    // back to text, and encoded from a double.
    auto fields = laidOut({{"N", 'N', 12, 2}});
    KeyExpression e("n", fields);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string key = e.key(record(fields, {c.text}));
        EXPECT_EQ(hex(key), c.bytes);
        EXPECT_EQ(numericKeyText(key), c.text);
        EXPECT_EQ(hex(numericKey(std::stod(c.text))), c.bytes);
    }
}

TEST(NumericKey, OrdersByValueAcrossSignsAndMagnitudes) {
    // Every pair is compared both ways, each value with itself too.
    std::vector<double> values{-12345678, -1000, -200, -15,   -0.5, -0.05, 0,    0.05,
                               0.5,       1,     10,   12.25, 15,   125,   1000, 12345678};
    for (size_t i = 0; i < values.size(); ++i)
        for (size_t j = 0; j < values.size(); ++j) {
            // want is -1, 0 or 1: the bool from > converts to 0 or 1.
            int want = values[i] < values[j] ? -1 : values[i] > values[j];
            EXPECT_EQ(compareKeys(KeyType::Numeric, numericKey(values[i]), numericKey(values[j])),
                      want)
                << values[i] << " vs " << values[j];
        }
    // Whatever a foreign writer put in the digit-count bits, equal values compare equal.
    std::string other = numericKey(int64_t(125));
    // Only byte 1 changes; the comparison and the decoded text still match the untouched key.
    other[1] = 0x0D;
    EXPECT_EQ(compareKeys(KeyType::Numeric, other, numericKey(int64_t(125))), 0);
    EXPECT_EQ(numericKeyText(other), "125");
}

TEST(KeyExpression, EvaluatesTheApplicationsKeyForms) {
    // Each case fills only the first raw.size() fields, so later fields stay blank.
    auto fields = laidOut({{"CO_NUCPTE", 'N', 5, 0},
                           {"O_MARQUE", 'C', 4, 0},
                           {"O_PRODUIT", 'C', 6, 0},
                           {"B_TYPE", 'N', 1, 0},
                           {"B_NUORDRE", 'N', 1, 0},
                           {"MT", 'N', 12, 2},
                           {"BIG", 'N', 12, 0},
                           {"D", 'D', 8, 0}});
    struct Case {
        const char* expr;
        std::vector<std::string> raw;
        std::string key; // text, or hex for numeric and date keys
    } cases[] = {
        {"str(co_nucpte)", {"42"}, "        42"},
        {"STR(CO_NUCPTE)", {""}, "         0"},                    // a blank number is 0
        {"str(mt)", {"", "", "", "", "", "-12.50"}, "       -13"}, // rounded half away from zero
        {"str(mt)", {"", "", "", "", "", "12.49"}, "        12"},
        {"str(big)", {"", "", "", "", "", "", "12345678901"}, "**********"},
        {"str(mt, 8, 2)", {"", "", "", "", "", "3.5"}, "    3.50"},
        {"o_marque+o_produit", {"", "LU", "Pain"}, "LU  Pain  "},
        {"O_Marque + o_PRODUIT",
         {"", "Lustucru", "Pates"},
         "LustPates "},                              // each field at its width
        {"str(co_nucpte)", {"00042"}, "        42"}, // leading zeros are no digits
        {"str(co_nucpte)", {"000"}, "         0"},
        {"str(co_nucpte)", {"+5"}, "         5"},
        {"str(big)", {"", "", "", "", "", "", "1234567890"}, "1234567890"}, // just fits
        {"str(big)", {"", "", "", "", "", "", "01234567890"}, "1234567890"},
        {"str(co_nucpte)+str(b_type)", {"7", "", "", "3"}, "         7         3"},
        {"co_nucpte", {"00042"}, "36 29 42 00 00 00 00 00 00 00 00 00"},
        {"co_nucpte", {"000"}, "34 01 00 00 00 00 00 00 00 00 00 00"},
        {"mt", {"", "", "", "", "", "1200"}, "38 29 12 00 00 00 00 00 00 00 00 00"},
        {"b_type+b_nuordre", {"", "", "", "3", "5"}, "35 29 80 00 00 00 00 00 00 00 00 00"},
        {"b_type+b_nuordre", {"", "", "", "", ""}, "34 01 00 00 00 00 00 00 00 00 00 00"},
        {"co_nucpte", {"-7"}, "35 A9 70 00 00 00 00 00 00 00 00 00"},
        {"dtos(d)", {"", "", "", "", "", "", "", "20240728"}, "20240728"},
        {"d", {"", "", "", "", "", "", "", "19700101"}, "00 00 00 00 C6 9E 42 41"}, // 2440588.0
    };
    // A key's size must equal length() for every expression. Character keys are compared as text,
    // all others in hex.
    for (auto& c : cases) {
        SCOPED_TRACE(c.expr);
        KeyExpression e(c.expr, fields);
        std::string key = e.key(record(fields, c.raw));
        ASSERT_EQ(int(key.size()), e.length());
        if (e.type() == KeyType::Character)
            EXPECT_EQ(key, c.key);
        else
            EXPECT_EQ(hex(key), c.key);
    }
}

TEST(KeyExpression, RefusesWhatItCannotEvaluate) {
    std::vector<Field> fields{
        {"A", 'C', 10, 0}, {"N", 'N', 5, 0}, {"M", 'M', 10, 0}, {"W", 'C', 60, 0}};
    // Each expression must throw Error from the constructor, so nothing is evaluated with a bad
    // expression.
    for (const char* bad : {"nofield", "upper(a)", "a+n", "str(a)", "m", "a+", "str(n", "w+w"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(KeyExpression(bad, fields), Error);
    }
}

TEST(KeyExpression, LeadingKeyIsTheStoredKeyOrItsPrefix) {
    auto fs = laidOut({{"OC_NUOFFRE", 'N', 8, 0}, {"OC_NUCPT", 'N', 8, 0}, {"T", 'C', 5, 0}});
    // str() without a width gives 10 characters, as "        42" shows above, so the leading key
    // of 125 is the first 10 bytes, the str(oc_nuoffre) part.
    KeyExpression offcpt("str(oc_nuoffre)+str(oc_nucpt)", fs);
    std::string key = offcpt.key(record(fs, {"125", "42"}));
    EXPECT_EQ(offcpt.leadingKey(Value::integer(125), CodePage::Windows1252), key.substr(0, 10));
    KeyExpression text("t", fs);
    // In Windows-1252, "é" is the single byte 0xE9, padded with four spaces to the field's width
    // of 5.
    EXPECT_EQ(text.leadingKey(Value::text("é"), CodePage::Windows1252), "\xE9    ");
    KeyExpression sum("oc_nuoffre+oc_nucpt", fs);
    // For a numeric expression the leading key is the whole numeric key of the value, not a
    // prefix.
    EXPECT_EQ(sum.leadingKey(Value::integer(8), CodePage::Windows1252), numericKey(int64_t(8)));
}
