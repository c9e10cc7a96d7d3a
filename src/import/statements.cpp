/*
 * Builds the SQL text that the import and the site links run against table offre, each statement
 * from a fixed prefix followed by column-and-literal pairs given to store::statementText, with
 * numbers, texts and dates formatted by Literal.
 */
#include "import/statements.h"

#include "store/dates.h"
#include "store/statement.h"

namespace import {

using store::FieldValue;
using store::Literal;

namespace {

// The offer a statement changes, last.
FieldValue whereOffer(qint64 offer) {
    // Used as the last pair of a list, so the WHERE clause follows every SET assignment.
    return {" WHERE O_NUOFFRE=", Literal::number(offer)};
}

} // namespace

QString offerBySiteNumberStatement(qint64 siteNumber) {
    return store::statementText("select * from offre where o_numzelt=",
                                {{"", Literal::number(siteNumber)}});
}

QString updateImportedOfferStatement(qint64 offer, const OfferRow& row) {
    // Refreshes brand, product, dates, proof, handler and postage only; the type, barcode and site
    // number keep their stored values, and the start date is reset to the no-date value.
    return store::statementText("update offre  set ",
                                {{" o_marque=", Literal::text(row.brand)},
                                 {", o_produit=", Literal::text(row.product)},
                                 {", o_datedeb=", Literal::date(store::noDate())},
                                 {", o_datefin=", Literal::date(row.end)},
                                 {", o_preuve=", Literal::text(row.proof)},
                                 {", o_gestion=", Literal::text(row.handler)},
                                 {", o_fraisp=", Literal::text(row.postage)},
                                 whereOffer(offer)});
}

QString insertImportedOfferStatement(qint64 offer, const OfferRow& row) {
    // The address and conditions go in as empty texts, filled by the follow-up statements; the
    // thirteen values match the thirteen columns in order.
    return store::statementText(
        "INSERT INTO OFFRE (o_nuoffre,o_type,o_marque,o_produit,o_cb, o_datedeb,o_datefin, "
        "o_conditi,o_adresse,o_preuve,o_gestion,o_fraisp,o_numzelt) VALUES (",
        {{"", Literal::number(offer)},
         {",", Literal::text(row.type)},
         {",", Literal::text(row.brand)},
         {", ", Literal::text(row.product)},
         {", ", Literal::text(row.barcode)},
         {", ", Literal::date(store::noDate())},
         {", ", Literal::date(row.end)},
         {", \"\", \"\", ", Literal::text(row.proof)},
         {", ", Literal::text(row.handler)},
         {", ", Literal::text(row.postage)},
         {",  ", Literal::number(row.siteNumber)}},
        ")");
}

QStringList importFollowUpStatements(qint64 offer, const OfferRow& row) {
    // Address, conditions, and barcode list with shelf, each a separate update of the same offer.
    return {
        store::statementText("update offre  set ",
                             {{" O_ADRESSE=", Literal::text(row.address)}, whereOffer(offer)}),
        store::statementText("update offre  set ",
                             {{"o_conditi=", Literal::text(row.conditions)}, whereOffer(offer)}),
        store::statementText("update offre  set ", {{"o_cbcomp=", Literal::text(row.barcodeList)},
                                                    {",  o_rayon=", Literal::text(row.shelf)},
                                                    whereOffer(offer)})};
}

QString highestSiteNumberStatement(bool belgian) {
    // Without the Belgian filter the maximum is taken over every offer, Belgian ones included.
    const QString all = QStringLiteral("select max(o_numzelt) as nb from offre");
    // Belgian offers have types strictly between "BAA" and "BZZ".
    return belgian ? all + " where  o_type>\"BAA\" and o_type<\"BZZ\"" : all;
}

QString linkedOfferStatement(qint64 offer) {
    // Looks an offer up by its own number, where offerBySiteNumberStatement looks it up by the
    // site's.
    return store::statementText("select * from offre where o_nuoffre=",
                                {{"", Literal::number(offer)}});
}

} // namespace import
