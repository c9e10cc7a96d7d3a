#include "money.h"

#include <QLocale>
#include <cmath>

namespace store {

bool isNumber(const QString& text) {
    if (text.trimmed().isEmpty()) return false;
    bool ok = false;
    double v = QLocale().toDouble(text, &ok);
    // "inf" and "nan" convert too, but are no amount or position.
    return ok && std::isfinite(v);
}

bool isInteger(const QString& text) {
    if (text.trimmed().isEmpty()) return false;
    bool ok = false;
    text.trimmed().toInt(&ok);
    return ok;
}

qint64 centsFromText(const QString& text) {
    if (!isNumber(text)) return 0;
    bool ok = false;
    double v = QLocale().toDouble(text, &ok);
    if (!ok || !std::isfinite(v) || std::fabs(v) > 9e13) return 0;
    // An amount keeps four decimals; cents drop the rest toward zero.
    qint64 tenThousandths = std::llround(v * 10000.0);
    return tenThousandths / 100;
}

QString textFromCents(qint64 cents) {
    if (cents == 0) return QStringLiteral("0");
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(static_cast<double>(cents) / 100.0, 'f', QLocale::FloatingPointShortest);
}

QChar decimalSeparator() {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QString s = locale.toString(1.1);
    return s.size() > 1 ? s.at(1) : QLatin1Char('.');
}

namespace {

bool isBlankLike(QChar c) {
    return c == QLatin1Char(' ') || c == QChar(0x00A0) || c == QChar(0x202F);
}

// The digits of a whole part written plainly or grouped by three with the
// locale's group separator (any blank standing for a blank one); empty when
// the text is neither.
QString wholeDigits(QStringView text, const QString& group) {
    const bool blankGroups = group.size() == 1 && isBlankLike(group.front());
    auto isGroup = [&](QStringView at) {
        return blankGroups ? isBlankLike(at.front()) : at.startsWith(group);
    };
    QString digits;
    int run = 0;
    bool grouped = false;
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits += c;
            ++run;
            ++i;
            continue;
        }
        if (group.isEmpty() || !isGroup(text.mid(i))) return {};
        // The first group holds one to three digits, every later one three.
        if (run == 0 || run > 3 || (grouped && run != 3)) return {};
        grouped = true;
        run = 0;
        i += blankGroups ? 1 : group.size();
    }
    if (grouped && run != 3) return {};
    return digits;
}

} // namespace

TypedAmount readAmount(const QString& text, bool negativeAllowed) {
    TypedAmount out;
    out.problem = AmountProblem::NotAnAmount;
    const QLocale locale;
    QStringView s = QStringView(text).trimmed();
    const bool negative = s.startsWith(QLatin1Char('-'));
    if (negative) s = s.mid(1);
    const QString point = locale.decimalPoint();
    QStringView whole = s;
    QStringView fraction;
    if (const qsizetype at = s.indexOf(point); at >= 0) {
        whole = s.left(at);
        fraction = s.mid(at + point.size());
    }
    if (fraction.size() > 2) return out;
    for (QChar c : fraction)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return out;
    const QString digits =
        whole.isEmpty() ? QString() : wholeDigits(whole, locale.groupSeparator());
    if (digits.isEmpty() && (!whole.isEmpty() || fraction.isEmpty())) return out;
    // Beyond eleven digits no field holds it, and qint64 could not either.
    QStringView significant = digits;
    while (significant.startsWith(QLatin1Char('0')))
        significant = significant.mid(1);
    if (significant.size() > 11) {
        out.problem = AmountProblem::OutOfRange;
        return out;
    }
    qint64 cents = significant.toLongLong() * 100;
    if (!fraction.isEmpty())
        cents += fraction.toString().leftJustified(2, QLatin1Char('0')).toLongLong();
    if (negative) cents = -cents;
    out.cents = cents;
    if (cents < 0 && !negativeAllowed)
        out.problem = AmountProblem::Negative;
    else if (cents > LargestAmountCents || cents < SmallestAmountCents)
        out.problem = AmountProblem::OutOfRange;
    else
        out.problem = AmountProblem::None;
    return out;
}

} // namespace store
