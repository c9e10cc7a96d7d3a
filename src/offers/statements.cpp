/*
 * Builds the statement text for the offers page and the offer window: the list's where condition
 * and order, counts, deletes, marks, and the insert and update sequences for one offer. Values
 * enter only through store::statementText as Literal pieces, each after the fixed text paired with
 * it, while conditions and orders are joined as plain text. Every function returns text and runs
 * nothing. Callers run the statements, and the lists from insertOfferStatements and
 * updateOfferStatements must run in list order, since their updates find the offer by number. Two
 * helpers at the end convert line ends between the stored form and the edit box.
 */
#include "offers/statements.h"

#include "store/dates.h"
#include "store/literals.h"
#include "store/money.h"
#include "store/statement.h"

namespace offers {

using store::FieldValue;
using store::Literal;
using store::orderOf;

QString offerCondition(const OfferCriteria& c, const QDate& today) {
    // An empty result means no criterion at all; offerListStatement and offerCountStatement then
    // add no where clause.
    QStringList pieces;
    // "Begins with", whatever the accents and case.
    auto begins = [](const char* column, const QString& text) {
        return ' ' + store::beginsWith(column, text);
    };
    if (!c.type.isEmpty()) pieces << begins("o_type", c.type);
    if (!c.brand.isEmpty()) pieces << begins("o_marque", c.brand);
    if (!c.product.isEmpty()) pieces << begins("o_produit", c.product);
    if (!c.handler.isEmpty()) pieces << begins("o_gestion", c.handler);
    // A typed number reaches the text as the number it reads as.
    auto whole = [](const QString& typed) { return Literal::number(typed.trimmed().toInt()); };
    // A number that store::isInteger rejects, such as "12a", adds no criterion rather than
    // failing.
    if (!c.siteNumber.isEmpty() && store::isInteger(c.siteNumber))
        pieces << store::statementText(" o_numzelt =  ", {{"", whole(c.siteNumber)}});
    if (!c.purchasesBelow.isEmpty() && store::isInteger(c.purchasesBelow))
        pieces << store::statementText(" o_nbachat <  ", {{"", whole(c.purchasesBelow)}});
    // An offer with the empty date store::noDate() as its end date counts as not expired.
    if (c.notExpired)
        pieces << store::statementText(
            " (  o_datefin  >= ",
            {{"", Literal::date(today)}, {" or o_datefin =", Literal::date(store::noDate())}},
            " ) ");
    // Both checked or both unchecked means no proof filter; "N" and "O" are the values yesNo
    // stores in o_preuve.
    if (c.withoutProof != c.withProof)
        pieces << (c.withoutProof ? " o_preuve=\"N\"" : " o_preuve=\"O\"");
    if (c.selectedOnly) pieces << " o_top=\"X\"";
    // For brand "DAN" with only "Offres sans preuve" checked, the result is the brand's
    // begins-with test and o_preuve="N" joined by " and ".
    return pieces.join(" and ");
}

QString offerOrder(OfferSort sort, bool descending) {
    // Each case names the sorting column first and then brand and product as ties; the direction
    // goes to orderOf with the pieces.
    const bool d = descending;
    switch (sort) {
    case OfferSort::Type:
        return orderOf({" order by  o_type ", " ,   o_marque ", "  ,  o_produit "}, d);
    case OfferSort::Brand:
        return orderOf({" order by  o_marque ", " , o_produit "}, d);
    case OfferSort::Product:
        return orderOf({" order by  o_produit "}, d);
    case OfferSort::Handler:
        return orderOf({" order by  o_gestion ", " ,  o_marque ", " ,  o_produit "}, d);
    case OfferSort::EndDate:
        return orderOf({" order by  o_datefin ", " ,   o_marque ", " ,  o_produit "}, d);
    case OfferSort::Proof:
        return orderOf({" order by  o_preuve ", " ,   o_marque "}, d);
    case OfferSort::PurchaseCount:
        return orderOf({" order by  o_nbachat ", " ,  o_marque ", ", o_produit "}, d);
    case OfferSort::SiteNumber:
        return orderOf({" order by  o_numzelt ", " ,  o_marque ", ", o_produit "}, d);
    case OfferSort::Mark:
        return orderOf({" order by  o_top ", " ,  o_marque ", ", o_produit "}, d);
    case OfferSort::Shelf:
        return orderOf({" order by  o_rayon ", " ,  o_marque ", ", o_produit "}, d);
    }
    // Reached only for a value outside the enumerators: the type order.
    return orderOf({" order by  o_type ", " ,   o_marque ", "  ,  o_produit "}, d);
}

// The where clause comes only from a non-empty condition, and the order is always added.
QString offerListStatement(const QString& condition, OfferSort sort, bool descending) {
    QString st = "select * from offre";
    if (!condition.isEmpty()) st += " where " + condition;
    return st + offerOrder(sort, descending);
}

QString offerCountStatement(const QString& condition) {
    QString st = "select count(*) as nb from offre";
    if (!condition.isEmpty()) st += " where " + condition;
    return st;
}

QString purchaseCountStatement(qint64 offer) {
    return store::statementText("select count(*) as nb from offcpt where oc_nuoffre=",
                                {{"", Literal::number(offer)}});
}

QString deleteOfferStatement(qint64 offer) {
    return store::statementText("delete from offre where o_nuoffre=",
                                {{"", Literal::number(offer)}});
}

QString deleteOfferPurchasesStatement(qint64 offer) {
    return store::statementText("delete from offcpt where oc_nuoffre=",
                                {{"", Literal::number(offer)}});
}

QString markOfferStatement(qint64 offer, const QString& mark) {
    return store::statementText(
        "UPDATE offre  SET o_top=",
        {{"", Literal::text(mark)}, {" WHERE o_nuoffre=", Literal::number(offer)}});
}

QString markOffersStatement(const QString& condition, const QString& mark) {
    QString st = store::statementText("UPDATE offre  SET o_top=", {{"", Literal::text(mark)}});
    if (!condition.isEmpty()) st += " where " + condition;
    return st;
}

// Unlike offerOrder, these pieces carry no "order by"; offerPurchasesStatement adds it.
QString offerPurchasesOrder(OfferPurchaseSort sort, bool descending) {
    const bool d = descending;
    switch (sort) {
    case OfferPurchaseSort::BoughtOn:
        return orderOf({" oc_datea ", " , co_intit "}, d);
    case OfferPurchaseSort::Account:
        return orderOf({" co_intit "}, d);
    case OfferPurchaseSort::Paid:
        return orderOf({" oc_mtp "}, d);
    case OfferPurchaseSort::Expected:
        return orderOf({" oc_mtrb "}, d);
    case OfferPurchaseSort::Received:
        return orderOf({" oc_mtremb "}, d);
    case OfferPurchaseSort::RefundedOn:
        return orderOf({" oc_dater "}, d);
    }
    return orderOf({" oc_datea ", " , co_intit "}, d);
}

QString offerPurchasesStatement(qint64 offer, bool stored, OfferPurchaseSort sort,
                                bool descending) {
    // A stored offer's purchases are joined to the offer row too. While the offer is created no
    // offre row exists for the reserved number, and that join would return nothing, so only offcpt
    // and compte are joined.
    const QString head =
        stored ? QStringLiteral("select * from offcpt , offre , compte  where "
                                "offcpt.oc_nuoffre=offre.o_nuoffre  and offcpt.oc_nucpt= "
                                "compte.co_nucpte and offcpt.oc_nuoffre=")
               : QStringLiteral("select * from offcpt,  compte  where   offcpt.oc_nucpt= "
                                "compte.co_nucpte and offcpt.oc_nuoffre=");
    return store::statementText(head, {{"", Literal::number(offer)}},
                                " order by " + offerPurchasesOrder(sort, descending));
}

namespace {

QString yesNo(bool b) {
    return b ? "O" : "N";
}

// The offer a statement changes, last.
FieldValue whereOffer(qint64 offer) {
    return {" WHERE O_NUOFFRE=", Literal::number(offer)};
}

QStringList followUps(qint64 offer, const OfferFields& f) {
    return {
        store::statementText("update offre  set o_numzelt=",
                             {{"", Literal::number(f.siteNumber)}, whereOffer(offer)}),
        store::statementText("update offre  set ", {{"o_cbcomp=", Literal::text(f.barcodeDetails)},
                                                    {", o_rayon=", Literal::text(f.shelf)},
                                                    whereOffer(offer)})};
}

} // namespace

// Returns four statements in order: the insert, the condition and address, then the two
// follow-ups.
QStringList insertOfferStatements(qint64 offer, const OfferFields& f) {
    // A new offer never stores an empty condition or address.
    const QString conditions = f.conditions.isEmpty() ? " " : f.conditions;
    const QString address = f.address.isEmpty() ? " " : f.address;
    QStringList out;
    // The insert writes empty conditions and address; the next statement sets them.
    out << store::statementText(
        "INSERT INTO OFFRE (o_nuoffre,o_type,o_marque,o_produit,o_cb, o_datedeb,o_datefin, "
        "o_conditi,o_adresse,o_preuve,o_gestion,o_fraisp) VALUES (",
        {{"", Literal::number(offer)},
         {",", Literal::text(f.type)},
         {",", Literal::text(f.brand)},
         {", ", Literal::text(f.product)},
         {", ", Literal::text(f.barcode)},
         {", ", Literal::date(f.start)},
         {", ", Literal::date(f.end)},
         {", \"\", \"\", ", Literal::text(yesNo(f.proof))},
         {", ", Literal::text(f.handler)},
         {", ", Literal::text(yesNo(f.postage))}},
        " )");
    // Must run after the insert, since it finds the row by its number.
    out << store::statementText("update offre  set ", {{"o_conditi=", Literal::text(conditions)},
                                                       {", O_ADRESSE=", Literal::text(address)},
                                                       whereOffer(offer)});
    return out + followUps(offer, f);
}

// Returns three statements. Unlike an insert, empty conditions or address are stored as they are.
QStringList updateOfferStatements(qint64 offer, const OfferFields& f) {
    QStringList out;
    out << store::statementText("UPDATE OFFRE ", {{" SET O_TYPE=", Literal::text(f.type)},
                                                  {", O_MARQUE=", Literal::text(f.brand)},
                                                  {", O_PRODUIT=", Literal::text(f.product)},
                                                  {", O_CB=", Literal::text(f.barcode)},
                                                  {", O_DATEDEB=", Literal::date(f.start)},
                                                  {", O_DATEFIN=", Literal::date(f.end)},
                                                  {", O_CONDITI=", Literal::text(f.conditions)},
                                                  {", O_ADRESSE=", Literal::text(f.address)},
                                                  {", O_PREUVE=", Literal::text(yesNo(f.proof))},
                                                  {", O_GESTION=", Literal::text(f.handler)},
                                                  {", O_FRAISP=", Literal::text(yesNo(f.postage))},
                                                  whereOffer(offer)});
    return out + followUps(offer, f);
}

// Splits on CR, LF or CR LF and joins with LF. A trailing line end is dropped, so "a\r\nb\r\n"
// gives "a\nb"; "a\r\rb" keeps the blank line as "a\n\nb".
QString boxTextOf(const QString& stored) {
    QStringList lines;
    QString line;
    for (int i = 0; i < stored.size(); ++i) {
        const QChar c = stored[i];
        if (c == '\r' || c == '\n') {
            lines << line;
            line.clear();
            // A CR LF pair is one line end.
            if (c == '\r' && i + 1 < stored.size() && stored[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    // The last piece is kept only when it is not empty, which is what drops a trailing line end.
    if (!line.isEmpty()) lines << line;
    return lines.join('\n');
}

// Any line end becomes CR LF: "a\nb\rc" gives "a\r\nb\r\nc". CR LF is first cut to LF so that it
// does not become two line ends.
QString storedTextOf(const QString& box) {
    QString text = box;
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    return text.replace('\n', "\r\n");
}

} // namespace offers
