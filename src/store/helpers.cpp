/*
 * Gathers stateless helpers for the windows: statement literals, date display, locale-aware number
 * and cent conversion, folder and file names, line joining, and date picker glue. Each function
 * stands alone and reads only the current QLocale, the clock or the application's folder.
 */
#include "helpers.h"

#include <QCoreApplication>
#include <QLocale>
#include <cmath>

namespace store {

QString textLiteral(const QString& text) {
    QString s = text;
    // Doubling keeps a quote inside the literal: He said "hi" becomes "He said ""hi""".
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

QString dateLiteral(const QDate& date) {
    // Day and month are padded to two digits and the year to four, whatever the locale.
    return QStringLiteral("#%1/%2/%3#")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year(), 4, 10, QLatin1Char('0'));
}

QDate noDate() {
    return QDate(1990, 1, 1);
}

QString displayDate(const QDate& date, bool blankForNoDate) {
    if (!date.isValid() || (blankForNoDate && date == noDate())) return {};
    return QStringLiteral("%1/%2/%3").arg(date.day()).arg(date.month()).arg(date.year());
}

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
    // toInt ignores the locale, so grouped text such as "1 000" fails, and so does anything beyond
    // 32 bits.
    text.trimmed().toInt(&ok);
    return ok;
}

qint64 centsFromText(const QString& text) {
    if (!isNumber(text)) return 0;
    bool ok = false;
    double v = QLocale().toDouble(text, &ok);
    // Beyond 9e13 the product with 10000 could leave the qint64 range, so such amounts read as 0.
    if (!ok || !std::isfinite(v) || std::fabs(v) > 9e13) return 0;
    // An amount keeps four decimals; cents drop the rest toward zero.
    qint64 tenThousandths = std::llround(v * 10000.0);
    // Integer division truncates toward zero: "12,3456" gives 123456 then 1234 cents, and "-0,019"
    // gives -190 then -1.
    return tenThousandths / 100;
}

QString textFromCents(qint64 cents) {
    if (cents == 0) return QStringLiteral("0");
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // The shortest form drops trailing zeros: 1250 cents gives 12.5, shown as "12,5" in French,
    // and 300 cents gives "3".
    return locale.toString(static_cast<double>(cents) / 100.0, 'f', QLocale::FloatingPointShortest);
}

QChar decimalSeparator() {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QString s = locale.toString(1.1);
    // The character after the leading "1" of the formatted 1.1 is the separator; a shorter result
    // falls back to '.'.
    return s.size() > 1 ? s.at(1) : QLatin1Char('.');
}

QString programFolder() {
    QString dir = QCoreApplication::applicationDirPath();
    // The slash is added only when missing, so callers can append a file name directly.
    return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

QString documentFolder(const QString& dataFolder) {
    QString f = dataFolder;
    // An empty data folder yields the relative name "doc".
    if (!f.isEmpty() && !f.endsWith(QLatin1Char('/'))) f += QLatin1Char('/');
    return f + QStringLiteral("doc");
}

QString fileNameOf(const QString& path) {
    // Either slash kind counts; with neither, both indexes are -1 and the whole path is returned.
    int cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

QString stripChar(const QString& text, QChar c) {
    QString s = text;
    s.remove(c);
    return s;
}

QString stripSpaces(const QString& text) {
    return stripChar(text, QLatin1Char(' '));
}

QString joinLines(const QString& text, int mode) {
    // Any mode other than 1 joins with a blank.
    const QString sep = mode == 1 ? QStringLiteral("<br>") : QStringLiteral(" ");
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        QChar c = text.at(i);
        bool lineBreak = c == QLatin1Char('\r') || c == QLatin1Char('\n');
        if (!lineBreak) out += c;
        // Each break character adds its own separator, so "a\r\nb" gives "a<br><br>b<br>"; empty
        // text gives empty output.
        if (lineBreak || i == text.size() - 1) out += sep;
    }
    return out;
}

std::pair<QDate, QDate> currentYearBounds() {
    int y = QDate::currentDate().year();
    return {QDate(y, 1, 1), QDate(y, 12, 31)};
}

QDate pickerDate(const DatePicker& picker) {
    // A picker without a check box always yields its shown date.
    if (picker.hasCheckBox() && !picker.isChecked()) return noDate();
    return picker.date();
}

void setPickerDate(DatePicker& picker, const QDate& date) {
    if (!date.isValid() || date == noDate()) {
        picker.setDate(QDate::currentDate());
        if (picker.hasCheckBox()) picker.setChecked(false);
        return;
    }
    picker.setDate(date);
    if (picker.hasCheckBox()) picker.setChecked(true);
}

} // namespace store
