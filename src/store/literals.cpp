/*
 * Builds literal text for the statement dialect: quoted text with doubled quotes, dates between #
 * signs, and a prefix condition comparing folded forms of column and typed text.
 */
#include "literals.h"

#include "sql/collation.h"

namespace store {

QString textLiteral(const QString& text) {
    QString s = text;
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

QString beginsWith(const QString& column, const QString& typed) {
    const QByteArray folded = QByteArray::fromStdString(sql::foldText(typed.toStdString()));
    // The '%' wildcard is appended before quoting, so it lands inside the literal.
    return "fold(" + column + ") like " + textLiteral(QString::fromUtf8(folded) + '%');
}

QString dateLiteral(const QDate& date) {
    return QStringLiteral("#%1/%2/%3#")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year(), 4, 10, QLatin1Char('0'));
}

} // namespace store
