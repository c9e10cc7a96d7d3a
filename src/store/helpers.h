#pragma once
// Text, date, amount and path helpers shared by every window. Statement
// text is always built through these literal builders.

#include <QDate>
#include <QString>
#include <utility>

namespace store {

// "text" with any double quote doubled: typed text can never change what a
// statement does.
QString textLiteral(const QString& text);
// The condition that a text column begins with what was typed, whatever the
// accents and case of either ("eco" finds "ÉCOLOGIE" and "Eco+"):
// fold(column) like "ECO%", the folded form of the typed text as a literal.
QString beginsWith(const QString& column, const QString& typed);
// #dd/mm/yyyy#
QString dateLiteral(const QDate& date);
// 1 January 1990 stands for "no date" in every date field.
QDate noDate();
// d/m/yyyy without leading zeros; "" for the no-date value when asked.
QString displayDate(const QDate& date, bool blankForNoDate = true);

// A decimal number in the locale's format (false for "").
bool isNumber(const QString& text);
// A 32-bit integer (false for "").
bool isInteger(const QString& text);
// Typed amount -> whole cents, the fraction dropped toward zero; 0 when not a number.
qint64 centsFromText(const QString& text);
// Cents -> the shortest decimal text with the locale's separator ("12,5", "3", "0").
QString textFromCents(qint64 cents);
// The locale's decimal separator ("," in French).
QChar decimalSeparator();

// An amount typed in a box, read as the whole cents it shows. A plain amount
// is an optional "-", digits (all together, or grouped by three as the
// locale groups them: "1 000,00" in French) and at most two decimals after
// the locale's separator; blanks around it are ignored. An amount field
// holds ten characters: 99 999 999,99 at most, -9 999 999,99 at least.
enum class AmountProblem { None, NotAnAmount, Negative, OutOfRange };
struct TypedAmount {
    qint64 cents = 0;
    AmountProblem problem = AmountProblem::None;
    bool ok() const { return problem == AmountProblem::None; }
};
inline constexpr qint64 LargestAmountCents = 9'999'999'999;
inline constexpr qint64 SmallestAmountCents = -999'999'999;
TypedAmount readAmount(const QString& text, bool negativeAllowed);

// The executable's folder, ending with a separator (the data folder in production).
QString programFolder();
// The account documents folder of a data folder.
QString documentFolder(const QString& dataFolder);
// The part of a path after its last separator.
QString fileNameOf(const QString& path);
QString stripChar(const QString& text, QChar c);
QString stripSpaces(const QString& text);
// Line breaks to "<br>" (mode 1) or a blank (mode 2), one after the last character too.
QString joinLines(const QString& text, int mode);
// 1 January and 31 December of the current year.
std::pair<QDate, QDate> currentYearBounds();

// What the data layer needs of a date picker with an optional check box.
class DatePicker {
public:
    virtual ~DatePicker() = default;
    virtual QDate date() const = 0;
    virtual void setDate(const QDate& date) = 0;
    virtual bool hasCheckBox() const = 0;
    virtual bool isChecked() const = 0;
    virtual void setChecked(bool checked) = 0;
};

// The picker's date, or the no-date value when its box is unticked.
QDate pickerDate(const DatePicker& picker);
// Shows the date (box ticked), or today with the box unticked for the no-date value.
void setPickerDate(DatePicker& picker, const QDate& date);

} // namespace store
