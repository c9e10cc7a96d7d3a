#include "followup/statements.h"

#include "store/statement.h"

namespace followup {

using store::Literal;

namespace {

// Purchases whose refund is expected and not marked received.
const QString Followed = QStringLiteral(" oc_mtrb > 0 and coalesce(oc_topremb, \"\") <> \"O\" ");

// The day number of a yyyymmdd date field.
QString dayNumber(const QString& field) {
    return QStringLiteral("julianday(printf(\"%04d-%02d-%02d\", ") + field + " / 10000, " + field +
           " / 100 % 100, " + field + " % 100))";
}

// Days from the purchase to `today`; null for a purchase without a date
// (empty, or the no-date value and anything before it).
QString age(const QDate& today) {
    return store::statementText(" case when oc_datea > 19900101 then cast(julianday(",
                                {{"", Literal::text(today.toString(Qt::ISODate))}},
                                ") - " + dayNumber("oc_datea") + " as integer) end ");
}

// 1 for a purchase older than the delay, else 0.
QString lateFlag(const Period& p) {
    return store::statementText(" case when " + age(p.today) + " > ",
                                {{"", Literal::number(p.delayDays)}}, " then 1 else 0 end ");
}

QString listOrder(FollowUpSort sort, bool descending) {
    const QString d = descending ? QStringLiteral(" desc ") : QString();
    // The age column shows the oldest first as it sorts up: its key runs the
    // other way, and purchases of unknown age come last.
    const QString a = descending ? QString() : QStringLiteral(" desc ");
    switch (sort) {
    case FollowUpSort::Age:
        return " order by jours " + a + ", oc_nu " + d;
    case FollowUpSort::Account:
        return " order by intitule " + d + ", jours " + a + ", oc_nu " + d;
    case FollowUpSort::Brand:
        return " order by marque " + d + ", o_produit " + d + ", oc_nu " + d;
    case FollowUpSort::Product:
        return " order by o_produit " + d + ", oc_nu " + d;
    case FollowUpSort::BoughtOn:
        return " order by oc_datea " + d + ", oc_nu " + d;
    case FollowUpSort::Expected:
        return " order by oc_mtrb " + d + ", oc_nu " + d;
    case FollowUpSort::OfferEnd:
        return " order by o_datefin " + d + ", oc_nu " + d;
    case FollowUpSort::Handler:
        return " order by o_gestion " + d + ", jours " + a + ", oc_nu " + d;
    }
    return " order by jours " + a + ", oc_nu " + d;
}

} // namespace

QString listStatement(const Period& p, FollowUpSort sort, bool descending) {
    return store::statementText(
        "select oc_nu, oc_nuoffre, oc_nucpt, co_intit, co_nomb, o_marque, o_produit, "
        "oc_datea, oc_mtp, oc_mtrb, o_datefin, o_gestion, adresse, jours, "
        "case when jours > ",
        {{"", Literal::number(2 * p.delayDays)},
         {" then 2 when jours > ", Literal::number(p.delayDays)}},
        QString::fromUtf8(
            " then 1 else 0 end as retard from "
            // The titles sort as plain columns, in the collation the
            // tables give them; a missing account or offer is told.
            "(select oc_nu, oc_nuoffre, oc_nucpt, compte.co_intit as intitule, "
            "coalesce(co_intit, \"(compte supprimé)\") as co_intit, co_nomb, "
            "offre.o_marque as marque, coalesce(o_marque, \"(offre supprimée)\") as o_marque, "
            "o_produit, oc_datea, oc_mtp, oc_mtrb, o_datefin, o_gestion, "
            "replace(replace(o_adresse, char(13), \"\"), char(10), \" \") as adresse, ") +
            age(p.today) +
            " as jours from offcpt left join compte on compte.co_nucpte = offcpt.oc_nucpt "
            "left join offre on offre.o_nuoffre = offcpt.oc_nuoffre where" +
            Followed + ")" + listOrder(sort, descending));
}

QString totalsStatement(const Period& p) {
    return "select count(*) as nb, coalesce(sum(oc_mtrb), 0) as mt, "
           "coalesce(sum(retard), 0) as nbretard, coalesce(sum(retard * oc_mtrb), 0) as "
           "mtretard from (select oc_mtrb, " +
           lateFlag(p) + " as retard from offcpt where" + Followed + ")";
}

QString accountStatement(const Period& p) {
    return QString::fromUtf8("select oc_nucpt, coalesce(co_intit, \"(compte supprimé)\") as "
                             "co_intit, count(*) as nb, sum(retard) as nbretard, sum(oc_mtrb) as "
                             "mt, sum(retard * oc_mtrb) as mtretard from (select oc_nucpt, "
                             "oc_mtrb, ") +
           lateFlag(p) + " as retard from offcpt where" + Followed +
           ") as suivis left join compte on compte.co_nucpte = suivis.oc_nucpt "
           "group by oc_nucpt order by compte.co_intit, oc_nucpt";
}

QString handlerStatement(const Period& p) {
    // Handlers grouped and sorted as the plain column (its collation kept);
    // purchases whose offer is gone make one group of their own.
    return "with suivis as (select o_gestion as gestion, oc_mtrb, " + lateFlag(p) +
           " as retard from offcpt left join offre on offre.o_nuoffre = offcpt.oc_nuoffre "
           "where" +
           Followed + "), recus as (select o_gestion as gestion, cast(" + dayNumber("oc_dater") +
           " - " + dayNumber("oc_datea") +
           " as integer) as delai from offcpt left join offre on offre.o_nuoffre = "
           "offcpt.oc_nuoffre where oc_topremb = \"O\" and oc_mtremb > 0 and oc_datea > 19900101 "
           "and oc_dater >= oc_datea), "
           "rangs as (select gestion, delai, row_number() over (partition by gestion order by "
           "delai) as rang, count(*) over (partition by gestion) as n from recus), "
           // The middle value, or the mean of the two middle ones, to the nearest day.
           "medianes as (select gestion, max(n) as nbrecus, cast(round(avg(delai)) as integer) "
           "as mediane from rangs where rang = (n + 1) / 2 or rang = (n + 2) / 2 group by "
           "gestion), "
           "attentes as (select gestion, count(*) as nb, sum(retard) as nbretard, sum(oc_mtrb) "
           "as mt from suivis group by gestion), "
           "noms as (select gestion from attentes union select gestion from medianes) "
           "select coalesce(noms.gestion, \"(offre supprimée)\") as o_gestion, "
           "coalesce(attentes.nb, 0) as nb, coalesce(attentes.nbretard, 0) as nbretard, "
           "coalesce(attentes.mt, 0) as mt, coalesce(medianes.nbrecus, 0) as nbrecus, "
           "medianes.mediane as mediane from noms left join attentes on attentes.gestion is "
           "noms.gestion left join medianes on medianes.gestion is noms.gestion "
           "order by noms.gestion";
}

QString offerStatement(qint64 offer) {
    return store::statementText("select * from offre where o_nuoffre=",
                                {{"", Literal::number(offer)}});
}

QString letterStatement(qint64 purchase) {
    return store::statementText("select * from offcpt left join compte on compte.co_nucpte = "
                                "offcpt.oc_nucpt left join offre on offre.o_nuoffre = "
                                "offcpt.oc_nuoffre where oc_nu = ",
                                {{"", Literal::number(purchase)}});
}

} // namespace followup
