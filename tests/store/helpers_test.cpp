/*
 * Checks the store helpers one at a time: date and text literals for statements, amounts held as
 * whole cents, checks on numbers, file-name and folder helpers, line joining, and the date-picker
 * helpers run against an in-memory picker. Most tests use the French fixture, so the comma
 * separator and day-before-month order come from that locale and not from the machine's. Each
 * expectation records a result these helpers have to keep.
 */
#include "store/dates.h"
#include "store/literals.h"
#include "store/money.h"
#include "store/paths.h"
#include "store/text.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace store;

namespace {
// Sets the French locale for each test, and sets the C locale again afterwards, so a later test
// does not inherit French unless it sets it itself.
struct French : ::testing::Test {
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};
} // namespace

TEST_F(French, Dates) {
    EXPECT_EQ(dateLiteral(QDate(2004, 3, 5)), "#05/03/2004#");
    // The empty date's literal is 1 January 1990. That is why displayDate below shows that day as
    // an empty string when its flag is true and as the date when it is false.
    EXPECT_EQ(dateLiteral(noDate()), "#01/01/1990#");
    // Display drops the leading zeros that the literal keeps: 5 March gives "5/3/2004", but
    // "#05/03/2004#" as a literal.
    EXPECT_EQ(displayDate(QDate(2004, 3, 5), true), "5/3/2004");
    EXPECT_EQ(displayDate(QDate(1990, 1, 1), true), "");
    EXPECT_EQ(displayDate(QDate(1990, 1, 1), false), "1/1/1990");
    EXPECT_EQ(displayDate(QDate(2012, 12, 25), false), "25/12/2012");
    // The bounds follow today's year, so the expected dates are built from currentDate and not
    // written out.
    auto [first, last] = currentYearBounds();
    EXPECT_EQ(first, QDate(QDate::currentDate().year(), 1, 1));
    EXPECT_EQ(last, QDate(QDate::currentDate().year(), 12, 31));
}

// centsFromText drops extra decimals without rounding: "12,349" and "12,345" both give 1234. Text
// it cannot read gives 0, and that includes "12.5", because the point is not the French separator.
// Blanks around the text are ignored.
TEST_F(French, Amounts) {
    struct Case {
        const char* text;
        qint64 cents;
    } cases[] = {
        {"12,5", 1250}, {"12,349", 1234}, {"12,345", 1234}, {"-3,5", -350},
        {"abc", 0},     {"", 0},          {"0,1", 10},      {"3", 300},
        {"0,07", 7},    {"12.5", 0},      {" 4,2 ", 420},   {"19,99", 1999},
    };
    for (const auto& c : cases)
        EXPECT_EQ(centsFromText(c.text), c.cents) << c.text;
    // The text drops trailing zeros and never groups digits: 1250 gives "12,5", 300 gives "3", and
    // 123456789 gives "1234567,89".
    EXPECT_EQ(textFromCents(1250), "12,5");
    EXPECT_EQ(textFromCents(300), "3");
    EXPECT_EQ(textFromCents(0), "0");
    EXPECT_EQ(textFromCents(-350), "-3,5");
    EXPECT_EQ(textFromCents(123456789), "1234567,89");
    EXPECT_EQ(textFromCents(7), "0,07");
    EXPECT_EQ(decimalSeparator(), QChar(','));
}

// What an amount box takes: the cents shown, or what is wrong with it.
TEST_F(French, TypedAmounts) {
    using P = AmountProblem;
    struct Case {
        QString text;
        bool negativeAllowed;
        P problem;
        qint64 cents;
    };
    // Accepted amounts run from -9999999,99 to 99999999,99. More than two decimals is NotAnAmount
    // here, where centsFromText would just cut them off. Blank grouping must come in threes with
    // one mark between groups, so "1 0000", "10 00" and "1  000" are refused. A sign is only a
    // single leading minus.
    const Case cases[] = {
        {"12,5", false, P::None, 1250},
        {" 4,2 ", false, P::None, 420},
        {"0,05", false, P::None, 5},
        {"12,", false, P::None, 1200},
        {",5", false, P::None, 50},
        {"007", false, P::None, 700},
        {"99999999,99", false, P::None, 9999999999},
        {"1 000,00", false, P::None, 100000},               // a typed blank groups as the locale
        {"1\u202F000\u202F000", false, P::None, 100000000}, // the locale's own group mark
        {"99 999 999,99", false, P::None, 9999999999},
        {"-0", false, P::None, 0},
        {"-3", true, P::None, -300},
        {"-9999999,99", true, P::None, -999999999},
        {"100000000", false, P::OutOfRange, 10000000000},
        {"99999999,999", false, P::NotAnAmount, 0},
        {"123456789012345678901234", false, P::OutOfRange, 0},
        {"-10000000", true, P::OutOfRange, -1000000000},
        {"-3", false, P::Negative, -300},
        {"1e9", false, P::NotAnAmount, 0},
        {"12,345", false, P::NotAnAmount, 0},
        {"12.5", false, P::NotAnAmount, 0},
        {"1 0000", false, P::NotAnAmount, 0},
        {"10 00", false, P::NotAnAmount, 0},
        {"1  000", false, P::NotAnAmount, 0},
        {" 000", false, P::None, 0},
        {"+3", false, P::NotAnAmount, 0},
        {"--3", true, P::NotAnAmount, 0},
        {"-", true, P::NotAnAmount, 0},
        {",", false, P::NotAnAmount, 0},
        {"", false, P::NotAnAmount, 0},
        {"inf", false, P::NotAnAmount, 0},
        {"0x10", false, P::NotAnAmount, 0},
        {"\u0663", false, P::NotAnAmount, 0}, // a digit, but not one of ours
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const TypedAmount a = readAmount(c.text, c.negativeAllowed);
        EXPECT_EQ(int(a.problem), int(c.problem));
        // cents is checked only when the text was read as a number. OutOfRange and Negative still
        // report the value read: "-3" with negatives refused gives Negative with -300.
        if (a.problem != P::NotAnAmount) EXPECT_EQ(a.cents, c.cents);
    }
    // In English the comma groups and the point separates.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // English stays the default until TearDown. Under it the comma groups in threes, so "12,5" and
    // "12,50.5" are refused as bad groups.
    EXPECT_EQ(readAmount("1,000.5", false).cents, 100050);
    EXPECT_EQ(int(readAmount("12,5", false).problem), int(P::NotAnAmount));
    EXPECT_EQ(int(readAmount("12,50.5", false).problem), int(P::NotAnAmount));
}

TEST_F(French, Numbers) {
    EXPECT_TRUE(isNumber("12,5"));
    EXPECT_FALSE(isNumber(""));
    EXPECT_FALSE(isNumber("abc"));
    EXPECT_FALSE(isNumber("inf")) << "converts, but is no number a box may hold";
    EXPECT_FALSE(isNumber("nan"));
    EXPECT_TRUE(isInteger("25"));
    EXPECT_TRUE(isInteger("-7"));
    EXPECT_FALSE(isInteger(""));
    EXPECT_FALSE(isInteger("2,5"));
    // Eleven nines are refused, so an integer here has a size bound as well as a form.
    EXPECT_FALSE(isInteger("99999999999"));
}

TEST(Helpers, Texts) {
    EXPECT_EQ(textLiteral("MARQUE1"), "\"MARQUE1\"");
    // A double quote inside the text is doubled, then the whole text is wrapped in double quotes.
    EXPECT_EQ(textLiteral("12\" TV"), "\"12\"\" TV\"");
    EXPECT_EQ(fileNameOf("/home/u/doc/rib dupont.pdf"), "rib dupont.pdf");
    // Both slash kinds end a folder, so Windows and Unix paths give the same kind of name.
    EXPECT_EQ(fileNameOf("C:\\Prog\\doc\\a.doc"), "a.doc");
    EXPECT_EQ(fileNameOf("plain.txt"), "plain.txt");
    EXPECT_EQ(stripChar("a\"b\"c", '"'), "abc");
    EXPECT_EQ(stripSpaces(" 30 17 62 "), "301762");
    // "doc" is added whether or not the folder already ends in a slash.
    EXPECT_EQ(documentFolder("/data/"), "/data/doc");
    EXPECT_EQ(documentFolder("/data"), "/data/doc");
    // Mode 1 turns each CR and each LF into "<br>", so "A\r\nB" gives two breaks. It adds one more
    // only when the text does not already end in a line break. Mode 2 does the same with single
    // spaces.
    struct Case {
        QString text;
        int mode;
        QString out;
    } cases[] = {
        {"A\r\nB", 1, "A<br><br>B<br>"}, {"A\r\nB", 2, "A  B "}, {"", 1, ""},
        {"line\n", 1, "line<br>"},       {"x", 2, "x "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(joinLines(c.text, c.mode), c.out) << c.text.toStdString();
}

TEST(Helpers, DatePickers) {
    // In-memory picker: each override reads or writes a plain field, so the test can see exactly
    // what the helpers set.
    struct Picker : DatePicker {
        QDate d;
        bool box = true, checked = true;
        QDate date() const override { return d; }
        void setDate(const QDate& v) override { d = v; }
        bool hasCheckBox() const override { return box; }
        bool isChecked() const override { return checked; }
        void setChecked(bool c) override { checked = c; }
    } p;
    // The empty date leaves a picker that has a tick box showing today and unticked. Reading an
    // unticked picker gives the empty date back.
    setPickerDate(p, noDate());
    EXPECT_EQ(p.d, QDate::currentDate());
    EXPECT_FALSE(p.checked);
    EXPECT_EQ(pickerDate(p), noDate());
    setPickerDate(p, QDate(2004, 3, 5));
    EXPECT_TRUE(p.checked);
    EXPECT_EQ(pickerDate(p), QDate(2004, 3, 5));
    // Without a tick box the empty date is written as today, and today is what is read back.
    p.box = false;
    setPickerDate(p, noDate());
    EXPECT_EQ(pickerDate(p), QDate::currentDate()) << "without a box a picker always has its date";
}
