#pragma once
// Numbers and amounts as typed and shown, in the locale's format; amounts
// are handled as whole cents.

#include <QChar>
#include <QString>

namespace store {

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

} // namespace store
