#include "support/qtprint.h"
#include "support/typing.h"
#include "ui/checkeddateedit.h"
#include "ui/entryedits.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLocale>

#include <gtest/gtest.h>

namespace {

// Switches the default locale for one test and puts French back.
class LocaleScope {
public:
    explicit LocaleScope(const QLocale& l) { QLocale::setDefault(l); }
    ~LocaleScope() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }
};

TEST(AmountEdit, DecimalKeysGiveTheLocaleSeparator) {
    using Keys = ui::AmountEdit::Keys;
    struct Case {
        QLocale::Language language;
        Keys keys;
        const char* typed;
        const char* shown;
    };
    const Case cases[] = {
        {QLocale::French, Keys::DotAndComma, "12.5", "12,5"},
        {QLocale::French, Keys::DotAndComma, "12,5", "12,5"},
        {QLocale::French, Keys::DotOnly, "0.45", "0,45"},
        {QLocale::English, Keys::DotAndComma, "12,5", "12.5"},
        {QLocale::English, Keys::DotOnly, "12,5", "12,5"}, // the comma stays a comma
        {QLocale::English, Keys::DotOnly, "12.5", "12.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.keys == Keys::DotOnly ? " dot only" : " both"));
        LocaleScope scope{QLocale(c.language)};
        ui::AmountEdit edit(nullptr, c.keys);
        testsupport::typeText(&edit, c.typed);
        EXPECT_EQ(edit.text(), QString(c.shown));
    }
}

TEST(AmountEdit, RefusalsNameWhatIsWrong) {
    struct Case {
        const char* typed;
        bool negativeAllowed;
        const char* refusal; // "" when the amount is taken
    };
    const Case cases[] = {
        {"12,5", false, ""},
        {"abc", false, "Le montant payé est incorrect"},
        {"1e9", false, "Le montant payé est incorrect"},
        {"-2", false, "Le montant payé ne peut pas être négatif"},
        {"-2", true, ""},
        {"100000000", false, "Le montant payé ne peut pas dépasser 99 999 999,99"},
        {"-10000000", true,
         "Le montant payé doit être compris entre -9 999 999,99 et 99 999 999,99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ui::AmountEdit edit;
        edit.setNegativeAllowed(c.negativeAllowed);
        edit.setText(c.typed);
        EXPECT_EQ(edit.refusal(QString::fromUtf8("Le montant payé")), QString::fromUtf8(c.refusal));
    }
}

TEST(UpperCaseEdit, TypedAndPastedLettersBecomeCapitals) {
    ui::UpperCaseEdit edit(nullptr, 30);
    testsupport::typeText(&edit, QString::fromUtf8("dupont é-ç 12"));
    EXPECT_EQ(edit.text(), QString::fromUtf8("DUPONT É-Ç 12"));

    edit.clear();
    edit.insert(QString::fromUtf8("rené straße"));
    EXPECT_EQ(edit.text(), QString::fromUtf8("RENÉ STRAßE"));
}

TEST(UpperCaseEdit, StopsAtItsMaximumLength) {
    ui::UpperCaseEdit edit(nullptr, 6);
    testsupport::typeText(&edit, "abcdefgh");
    EXPECT_EQ(edit.text(), QString("ABCDEF"));
}

TEST(CheckedDateEdit, ShowsDayMonthYearAndGreysOutWhenUnticked) {
    ui::CheckedDateEdit picker(nullptr, true);
    picker.setDate(QDate(2024, 3, 5));
    EXPECT_EQ(picker.dateEdit()->text(), QString("05/03/2024"));
    EXPECT_TRUE(picker.hasCheckBox());
    EXPECT_TRUE(picker.isChecked());

    picker.checkBox()->click();
    EXPECT_FALSE(picker.isChecked());
    EXPECT_FALSE(picker.dateEdit()->isEnabled());
    EXPECT_EQ(picker.date(), QDate(2024, 3, 5)); // the date is kept for when it is ticked again

    picker.setChecked(true);
    EXPECT_TRUE(picker.dateEdit()->isEnabled());
}

TEST(CheckedDateEdit, WithoutCheckBoxIsAlwaysChecked) {
    ui::CheckedDateEdit picker;
    EXPECT_FALSE(picker.hasCheckBox());
    picker.setChecked(false);
    EXPECT_TRUE(picker.isChecked());
    EXPECT_TRUE(picker.dateEdit()->isEnabled());

    picker.setHasCheckBox(true); // the box remembers the untick
    EXPECT_FALSE(picker.isChecked());
}

} // namespace
