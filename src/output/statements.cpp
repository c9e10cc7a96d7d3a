/*
 * Builds the SQL text of the printed lists, the export and the e-mail reads as plain strings that
 * callers run on the database. The offer and account reads pass the number to
 * store::statementText. The list and export texts are joined from the caller's condition and
 * order.
 */
#include "output/statements.h"

#include "store/statement.h"

namespace output {

using store::Literal;

QString envelopeStatement(qint64 offer) {
    return store::statementText("select * from offre where o_nuoffre=",
                                {{"", Literal::number(offer)}});
}

QString bankDetailsStatement(qint64 account) {
    return store::statementText("select * from compte where co_nucpte=",
                                {{"", Literal::number(account)}});
}

QString printedOfferListStatement(ListKind kind, const OfferSelection& selection) {
    const bool barcodes = kind == ListKind::Barcodes;
    QString s = "select * from offre";
    // With condition "o_type='A'", the barcode list gives "select * from offre where o_type='A'
    // and length(o_cb)>0 " followed by the order. Without a condition, only the barcode filter is
    // added. Other kinds get no where clause of their own.
    if (!selection.condition.isEmpty()) {
        s += " where " + selection.condition;
        if (barcodes) s += " and length(o_cb)>0 ";
    } else if (barcodes) {
        s += " where length(o_cb)>0 ";
    }
    // selection.order is appended exactly as given, so a non-empty order must bring its own
    // leading space.
    return s + selection.order;
}

QString offerColumnsStatement() {
    return QStringLiteral("select * from offre limit 0");
}

QString exportedOffersStatement(const QStringList& present, const QString& condition,
                                offers::OfferSort sort, bool descending) {
    QString columns = QStringLiteral("o_type, o_marque, o_produit, o_datefin, o_preuve");
    // Columns follow the order of LaterExportColumns, not the order of `present`. With present
    // holding o_rayon and o_nbachat, ", o_nbachat, o_rayon" is appended.
    for (const char* name : LaterExportColumns)
        if (present.contains(QLatin1String(name))) columns += QStringLiteral(", ") + name;
    QString st = "select " + columns + " from offre";
    if (!condition.isEmpty()) st += " where " + condition;
    return st + offers::offerOrder(sort, descending);
}

QString offerBodyStatement(qint64 offer) {
    return store::statementText("select * from offre where o_nuoffre=",
                                {{"", Literal::number(offer)}});
}

QString offerHeadingStatement(qint64 offer) {
    return store::statementText("select *   from offre where o_nuoffre=",
                                {{"", Literal::number(offer)}});
}

} // namespace output
