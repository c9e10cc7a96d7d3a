/*
 * Builds statement text by joining fixed pieces with values turned into literals: Literal chooses
 * the literal form by the type it holds, and statementText and orderOf glue the strings together
 * without adding any spacing of their own.
 */
#include "store/statement.h"

#include "literals.h"

namespace store {

QString Literal::str() const {
    if (const auto* t = std::get_if<QString>(&value_)) return textLiteral(*t);
    if (const auto* n = std::get_if<qint64>(&value_)) return QString::number(*n);
    // Text and number are handled above, so the variant can only hold a date here.
    return dateLiteral(std::get<QDate>(value_));
}

QString statementText(const QString& head, const QList<FieldValue>& fields, const QString& tail) {
    QString st = head;
    for (const FieldValue& f : fields)
        st += f.piece + f.value.str();
    return st + tail;
}

QString orderOf(std::initializer_list<const char*> keys, bool descending) {
    const QString direction = descending ? QStringLiteral(" desc ") : QString();
    QString order;
    for (const char* key : keys)
        order += QLatin1String(key) + direction;
    return order;
}

} // namespace store
