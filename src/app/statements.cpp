/*
 * Builds the statement texts for whole-data maintenance. The first two use store::statementText
 * with date or number literals; the others are fixed strings.
 */
#include "app/statements.h"

#include "store/dates.h"
#include "store/statement.h"

namespace app {

using store::Literal;

QString endedOffersStatement(const QDate& date) {
    return store::statementText(
        "select * from offre  where o_datefin <",
        {{"", Literal::date(date)}, {" and o_datefin <>", Literal::date(store::noDate())}});
}

QString unrefundedPurchaseCountStatement(qint64 offer) {
    // The trailing text follows the literal, so the offer number sits between the two fixed parts.
    return store::statementText("select count(*) as nb from offcpt where oc_nuoffre=",
                                {{"", Literal::number(offer)}}, " and oc_topremb=\"N\"");
}

QString allOffersStatement() {
    return QStringLiteral("select * from offre");
}

QStringList wipeStatements() {
    return {QStringLiteral("delete from offcpt"), QStringLiteral("delete from offre"),
            QStringLiteral("delete from compte"), QStringLiteral("delete from bdvaleur")};
}

} // namespace app
