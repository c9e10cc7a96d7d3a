/*
 * Builds the statement texts that the purchases code runs on offcpt: the list condition from the
 * criteria boxes, the list with its order, and the reads, inserts, updates and deletes of one
 * purchase. A value is never pasted into a text by hand. Each one goes to store::statementText as
 * a Literal, paired with the text that comes before it, so the way values are written out is
 * decided in that one place. The caller stores the output of purchaseCondition and passes it back
 * to purchaseListStatement, which puts it after the join conditions and before the order.
 */
#include "purchases/statements.h"

#include "store/literals.h"
#include "store/statement.h"

#include <QStringList>

namespace purchases {

using store::FieldValue;
using store::Literal;
using store::orderOf;

namespace {

// Renders one piece followed by its literal, with no leading text. The piece carries its own blank
// and operator, so " oc_mtrb>=" with the number 500 gives a clause comparing oc_mtrb with 500
// cents.
QString clause(const QString& piece, const Literal& value) {
    return store::statementText(QString(), {{piece, value}});
}

} // namespace

QString purchaseCondition(const PurchaseCriteria& c) {
    QStringList clauses;
    // A box counts as soon as it holds a character, blanks included.
    // The texts: "begins with", whatever the accents and case.
    auto begins = [](const char* column, const QString& text) {
        // The leading blank matches the one each clause() piece starts with, so every clause has
        // the same spacing once the clauses are joined.
        return ' ' + store::beginsWith(column, text);
    };
    if (!c.type.isEmpty()) clauses << begins("o_type", c.type);
    if (!c.brand.isEmpty()) clauses << begins("o_marque", c.brand);
    if (!c.product.isEmpty()) clauses << begins("o_produit", c.product);
    if (!c.handler.isEmpty()) clauses << begins("o_gestion", c.handler);
    if (!c.account.isEmpty()) clauses << begins("co_intit", c.account);
    // The optional is tested for presence, not for its value, so a bound of 0 still applies as
    // oc_mtrb>=0. Both bounds compare oc_mtrb, the expected refund, and not the amount paid.
    if (c.minimumCents) clauses << clause(" oc_mtrb>=", Literal::number(*c.minimumCents));
    if (c.maximumCents) clauses << clause(" oc_mtrb<=", Literal::number(*c.maximumCents));
    // Both date bounds are inclusive, so giving the same date twice keeps the purchases bought on
    // that day.
    if (c.from) clauses << clause(" oc_datea >= ", Literal::date(*c.from));
    if (c.to) clauses << clause(" oc_datea <= ", Literal::date(*c.to));
    // With type "a" and a minimum of 500 cents, the result is the begins-with clause, then " and
    // ", then the oc_mtrb bound. With no criteria it is empty, which purchaseListStatement takes
    // as no condition.
    return clauses.join(" and ");
}

namespace {

// Each order is a list of pieces handed to orderOf with the direction. Account and Brand add a
// second key, so rows that share an account are ordered by date, and rows that share a brand are
// ordered by product.
QString purchaseOrder(PurchaseSort sort, bool descending) {
    const bool d = descending;
    switch (sort) {
    case PurchaseSort::BoughtOn:
        return orderOf({" order by oc_datea "}, d);
    case PurchaseSort::Account:
        return orderOf({" order by co_intit ", ", oc_datea "}, d);
    case PurchaseSort::Brand:
        return orderOf({" order by o_marque ", " , o_produit "}, d);
    case PurchaseSort::Product:
        return orderOf({" order by o_produit "}, d);
    case PurchaseSort::Paid:
        return orderOf({" order by oc_mtp "}, d);
    case PurchaseSort::Expected:
        return orderOf({" order by oc_mtrb "}, d);
    case PurchaseSort::Received:
        return orderOf({" order by oc_mtremb "}, d);
    case PurchaseSort::RefundedOn:
        return orderOf({" order by oc_dater "}, d);
    }
    // Reached only for a value that is none of the enumerators, which a cast from int can produce;
    // it falls back to the purchase date order.
    return orderOf({" order by oc_datea "}, d);
}

} // namespace

// The joins are written as where conditions, so a purchase whose offer or account row is missing
// does not appear. A non-empty condition is added with " and " before the order.
QString purchaseListStatement(PurchaseSort sort, bool descending, const QString& condition) {
    QString st = QStringLiteral("select * from offcpt ") + ", offre , compte " +
                 " where offcpt.oc_nuoffre=offre.o_nuoffre " +
                 " and offcpt.oc_nucpt= compte.co_nucpte";
    if (!condition.isEmpty()) st += " and " + condition;
    return st + purchaseOrder(sort, descending);
}

QString purchaseStatement(qint64 purchase) {
    return store::statementText("select * from OFFCPT where oc_nu=",
                                {{"", Literal::number(purchase)}});
}

QString purchaseOfferStatement(qint64 purchase) {
    return store::statementText("select * from offcpt where oc_nu=",
                                {{"", Literal::number(purchase)}});
}

QString deletePurchaseStatement(qint64 purchase) {
    return store::statementText("delete from offcpt where oc_nu=",
                                {{"", Literal::number(purchase)}});
}

QString offerStatement(qint64 offer) {
    return store::statementText("select * from offre where o_nuoffre=",
                                {{"", Literal::number(offer)}});
}

QString offerLabelStatement(qint64 offer) {
    return store::statementText("select *   from offre where o_nuoffre=",
                                {{"", Literal::number(offer)}});
}

namespace {

// oc_topremb holds "O" or "N"; the insert and the update both map the flag through here.
Literal flag(bool refunded) {
    return Literal::text(refunded ? "O" : "N");
}

} // namespace

QString insertPurchaseStatement(const PurchaseValues& p) {
    return store::statementText(
        "INSERT INTO OFFCPT (oc_nu,oc_nuoffre,oc_nucpt,   oc_datea,oc_mtp,oc_mtrb,oc_mtremb,"
        "oc_dater,   oc_comment,  oc_topremb)    VALUES(",
        {{"", Literal::number(p.number)},
         {",", Literal::number(p.offer)},
         {",", Literal::number(p.account)},
         {",", Literal::date(p.boughtOn)},
         {",", Literal::number(p.paidCents)},
         {",", Literal::number(p.expectedCents)},
         {",", Literal::number(p.receivedCents)},
         {",", Literal::date(p.refundedOn)},
         {",", Literal::text(p.comment)},
         {",", flag(p.refunded)}},
        ")");
}

// Offer and account are written only when movedToOffer is given. The WHERE piece is appended last
// so that it follows every SET piece, including the optional offer.
QString updatePurchaseStatement(const PurchaseValues& p, std::optional<qint64> movedToOffer) {
    QList<FieldValue> fields{{" SET OC_DATEA=", Literal::date(p.boughtOn)},
                             {", OC_MTP=", Literal::number(p.paidCents)},
                             {", OC_MTRB=", Literal::number(p.expectedCents)},
                             {", OC_MTREMB=", Literal::number(p.receivedCents)},
                             {", OC_DATER=", Literal::date(p.refundedOn)},
                             {", OC_COMMENT=", Literal::text(p.comment)},
                             {", OC_TOPREMB=", flag(p.refunded)}};
    if (movedToOffer) fields.append({", OC_NUOFFRE=", Literal::number(*movedToOffer)});
    fields.append({"  WHERE OC_NU=", Literal::number(p.number)});
    return store::statementText("UPDATE OFFCPT ", fields);
}

QString generalCommentStatement(qint64 purchase, const QString& comment) {
    return store::statementText("UPDATE OFFCPT ", {{" SET OC_COMGENE=", Literal::text(comment)},
                                                   {" WHERE OC_NU=", Literal::number(purchase)}});
}

QString refundEntryStatement(qint64 purchase) {
    return store::statementText(
        "select * from OFFCPT,compte,offre  where oc_nu=", {{"", Literal::number(purchase)}},
        " and compte.co_nucpte=offcpt.oc_nucpt and "
        "offre.o_nuoffre=oc_nuoffre ");
}

// Sets oc_topremb to "O" whatever the cents. Insert and update instead derive the flag from the
// amount received.
QString saveRefundStatement(qint64 purchase, qint64 cents, const QDate& refundedOn,
                            const QString& comment) {
    return store::statementText("UPDATE OFFCPT SET ",
                                {{"OC_MTREMB=", Literal::number(cents)},
                                 {", OC_DATER=", Literal::date(refundedOn)},
                                 {", OC_TOPREMB=", Literal::text("O")},
                                 {", OC_COMMENT=", Literal::text(comment)},
                                 {" WHERE OC_NU=", Literal::number(purchase)}});
}

} // namespace purchases
