#pragma once
// Literals of the statement dialect: statement text is always built through
// these builders.

#include <QDate>
#include <QString>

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

} // namespace store
