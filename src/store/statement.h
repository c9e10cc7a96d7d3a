#pragma once
// Statement text from fixed pieces and values. The pieces are the statement's
// own words, kept exactly as each window has always written them; the values
// are turned into literals here, so typed text never changes what a statement
// does.

#include <QDate>
#include <QList>
#include <QString>

#include <initializer_list>
#include <variant>

namespace store {

// A value of a statement: text (quoted, double quotes doubled), a whole
// number, or a date (#dd/mm/yyyy#).
class Literal {
public:
    static Literal text(const QString& t) { return Literal(t); }
    static Literal number(qint64 n) { return Literal(n); }
    static Literal date(const QDate& d) { return Literal(d); }
    QString str() const;

private:
    explicit Literal(std::variant<QString, qint64, QDate> v) : value_(std::move(v)) {}
    std::variant<QString, qint64, QDate> value_;
};

// One field of a statement: the piece written before its value (" CO_NOMB=",
// ", ") and the value.
struct FieldValue {
    QString piece;
    Literal value;
};

// head + each field's piece and literal + tail.
//   statementText("UPDATE COMPTE ", {{" SET CO_INTIT=", t}, {", CO_NOMB=", n}}, " WHERE ...")
QString statementText(const QString& head, const QList<FieldValue>& fields,
                      const QString& tail = {});

// The keys of an order, each followed by the direction (" desc " or nothing):
//   orderOf({" order by o_marque ", " , o_produit "}, true)
//     == " order by o_marque  desc  , o_produit  desc "
QString orderOf(std::initializer_list<const char*> keys, bool descending);

} // namespace store
