/*
 * Drives the entry widgets with key and mouse events as a user would: the amount box's decimal
 * keys and refusal texts, the upper-case box, the date picker with an optional tick box, and the
 * typed date box. LocaleScope switches the default locale for one case and puts French back, since
 * the rest of the run expects French. The DateTyping fixture shows a real, active window with a
 * second box, so Tab and mouse clicks really move focus. Refused dates go to scripted prompts,
 * whose recorded calls the tests read to check the warning text.
 */
#include "support/qtprint.h"
#include "support/typing.h"
#include "ui/checkeddateedit.h"
#include "ui/datebox.h"
#include "ui/entryedits.h"
#include "ui/scripted.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QLocale>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Switches the default locale for one test and puts French back.
class LocaleScope {
public:
    explicit LocaleScope(const QLocale& l) { QLocale::setDefault(l); }
    ~LocaleScope() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }
};

// With DotAndComma, both keys type the locale's separator. With DotOnly, only the point is mapped,
// so an English comma stays a comma while a French point becomes a comma.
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
        // The scope is per case, so each box is built and typed into under its own locale.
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
    // Each refusal starts with the name passed in. The bounds are shown grouped, with blanks, and
    // the wording changes when negatives are allowed, so it names both ends.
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
    // Accented letters are sent as text events, not key codes, and must still come out as
    // capitals.
    testsupport::typeText(&edit, QString::fromUtf8("dupont é-ç 12"));
    EXPECT_EQ(edit.text(), QString::fromUtf8("DUPONT É-Ç 12"));

    edit.clear();
    // Inserted text is upper-cased as well, but ß is kept as it is.
    edit.insert(QString::fromUtf8("rené straße"));
    EXPECT_EQ(edit.text(), QString::fromUtf8("RENÉ STRAßE"));
}

TEST(UpperCaseEdit, StopsAtItsMaximumLength) {
    ui::UpperCaseEdit edit(nullptr, 6);
    // Letters past the maximum length of 6 are dropped, not wrapped or refused.
    testsupport::typeText(&edit, "abcdefgh");
    EXPECT_EQ(edit.text(), QString("ABCDEF"));
}

TEST(CheckedDateEdit, ShowsDayMonthYearAndGreysOutWhenUnticked) {
    // true gives the picker a tick box, which starts ticked.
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
    // Without a tick box, unticking is not shown: the picker still reads as ticked and stays
    // enabled.
    picker.setChecked(false);
    EXPECT_TRUE(picker.isChecked());
    EXPECT_TRUE(picker.dateEdit()->isEnabled());

    // Once the tick box is added, the earlier untick shows.
    picker.setHasCheckBox(true); // the box remembers the untick
    EXPECT_FALSE(picker.isChecked());
}

// A window with a date box and a box after it, active as the user's is, so
// that leaving the date box is a real change of focus.
class DateTyping : public ::testing::Test {
protected:
    QWidget window;
    // Both boxes are children of the window, which deletes them.
    ui::DateBox* box = new ui::DateBox(&window);
    QLineEdit* next = new QLineEdit(&window);
    ui::ScriptedPrompts prompts;

    void SetUp() override {
        next->move(0, 40);
        // Sends refused-date warnings for boxes in this window to the scripted prompts, which
        // record them instead of showing them.
        ui::reportRefusedDates(&window, prompts);
        window.show();
        window.activateWindow();
        // The window must be active, or leaving the box would not be a real change of focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // Types into the box from the date shown, then leaves it with `leave` (a key).
    void typeOver(const QDate& shown, const QString& typed, Qt::Key leave = Qt::Key_Tab) {
        box->setDate(shown);
        box->setFocus(Qt::MouseFocusReason);
        // Cleared after setDate, so each call sees only the warnings its own typing causes.
        prompts.clear();
        testsupport::typeText(box, typed);
        // Qt::Key_unknown leaves the typing open, for tests that end it some other way.
        if (leave != Qt::Key_unknown) QTest::keyClick(box, leave);
    }
};

TEST_F(DateTyping, AWholeDateTypedIsTakenAndAnImpossibleOneLeavesTheBox) {
    const QDate shown(2027, 12, 15);
    struct Case {
        const char* typed;
        QDate taken; // invalid: refused, the box as it was
        const char* why;
    };
    // Taken: slashes, no separators, one-digit day and month, or points. Years must lie from 1900
    // to 2099. A two-digit year is refused as incomplete, and its message shows the typed date
    // with the day and month padded.
    const Case cases[] = {
        {"29/02/2028", {2028, 2, 29}, ""},
        {"01032027", {2027, 3, 1}, ""},
        {"5/3/2024", {2024, 3, 5}, ""},
        {"1.7.2030", {2030, 7, 1}, ""},
        {"31/12/2099", {2099, 12, 31}, ""},
        {"01/01/1900", {1900, 1, 1}, ""},
        {"29/02/2027", {}, "La date 29/02/2027 n'existe pas."},
        {"31/04/2027", {}, "La date 31/04/2027 n'existe pas."},
        {"00/01/2027", {}, "La date 00/01/2027 n'existe pas."},
        {"15/13/2027", {}, "La date 15/13/2027 n'existe pas."},
        {"15/06/2150", {}, "La date 15/06/2150 n'est pas entre 1900 et 2099."},
        {"31/12/1899", {}, "La date 31/12/1899 n'est pas entre 1900 et 2099."},
        {"5/3/24",
         {},
         "La date 05/03/24 est incomplète : tapez le jour, le mois et l'année sur quatre "
         "chiffres (jj/mm/aaaa)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Set before the spy is made, so the spy counts only changes caused by typing.
        box->setDate(shown);
        QSignalSpy changes(box, &QDateEdit::dateChanged);
        typeOver(shown, c.typed);
        EXPECT_FALSE(box->isTyping());
        if (c.taken.isValid()) {
            EXPECT_EQ(box->date(), c.taken);
            EXPECT_EQ(box->text(), c.taken.toString("dd/MM/yyyy"));
            EXPECT_TRUE(prompts.calls().isEmpty());
            EXPECT_TRUE(next->hasFocus()) << "Tab goes on to the next box";
            continue;
        }
        EXPECT_EQ(box->date(), shown);
        EXPECT_EQ(box->text(), QString("15/12/2027")) << "the date shown is the date kept";
        // A refused date must not emit dateChanged even once.
        EXPECT_EQ(changes.count(), 0);
        ASSERT_EQ(prompts.calls().size(), 1);
        EXPECT_EQ(prompts.calls()[0].kind, ui::ScriptedPrompts::Kind::Warning);
        EXPECT_EQ(prompts.calls()[0].caption, QString::fromUtf8("Opération Impossible"));
        // Each warning ends by naming the date that is kept.
        EXPECT_EQ(prompts.calls()[0].text,
                  QString::fromUtf8(c.why) + QString::fromUtf8("\nLa date reste 15/12/2027."));
    }
}

TEST_F(DateTyping, TypingShowsWhatIsTypedUntilItEnds) {
    typeOver(QDate(2027, 12, 15), "3", Qt::Key_unknown);
    EXPECT_TRUE(box->isTyping());
    EXPECT_EQ(box->text(), QString("3"));
    testsupport::typeText(box, "/");
    // A slash after one digit pads the day to two digits, and the second digit of the month adds
    // the slash by itself.
    EXPECT_EQ(box->text(), QString("03/"));
    testsupport::typeText(box, "04");
    EXPECT_EQ(box->text(), QString("03/04/"));
    QTest::keyClick(box, Qt::Key_Backspace);
    // Backspace removes the automatic slash together with the digit before it: "03/04/" becomes
    // "03/0".
    EXPECT_EQ(box->text(), QString("03/0")) << "the separator goes with its digit";
    testsupport::typeText(box, "5");
    EXPECT_EQ(box->text(), QString("03/05/"));
    EXPECT_EQ(box->date(), QDate(2027, 12, 15)) << "nothing taken before the end";
    testsupport::typeText(box, "2026");
    // The fourth digit of the year completes the date and takes it without any key to end the
    // typing.
    EXPECT_FALSE(box->isTyping()) << "the last digit ends it";
    EXPECT_EQ(box->date(), QDate(2026, 5, 3));

    // Escape puts the box back; Enter on an impossible date says so and stays.
    typeOver(QDate(2027, 12, 15), "01/0", Qt::Key_Escape);
    // Escape puts back the date shown before, without a warning.
    EXPECT_EQ(box->text(), QString("15/12/2027"));
    EXPECT_TRUE(prompts.calls().isEmpty());
    typeOver(QDate(2027, 12, 15), "31/11", Qt::Key_Return);
    EXPECT_EQ(box->date(), QDate(2027, 12, 15));
    EXPECT_EQ(prompts.calls().size(), 1);
    // Return on an incomplete date warns once and keeps focus in the box.
    EXPECT_TRUE(box->hasFocus());
    // Leaving with the mouse ends the typing too.
    typeOver(QDate(2027, 12, 15), "2/3/202", Qt::Key_unknown);
    next->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(box->isTyping());
    EXPECT_EQ(box->text(), QString("15/12/2027"));
    // Leaving with the mouse while typing puts the date back and warns once, since typeOver
    // cleared the earlier warning.
    EXPECT_EQ(prompts.calls().size(), 1);
}

} // namespace
