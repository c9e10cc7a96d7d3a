// The statements of the refund follow-up: the texts the page and the letter
// have always run, for one day and the usual delay.

#include "followup/statements.h"

#include <gtest/gtest.h>

namespace {

using followup::FollowUpSort;
using followup::Period;

// The counting day is 1 June 2026 with a 56-day delay; the list's second lateness bound is twice
// the delay, 112.
const Period June{QDate(2026, 6, 1), 56};

// Each builder's text is compared exactly, spaces included, so even a whitespace change in the
// generated SQL fails here.
TEST(FollowUpStatements, TextsAreTheOnesThePageHasAlwaysRun) {
    // In every statement, oc_datea is a yyyymmdd integer turned into a date by printf. For
    // example, 20260405 gives 2026, 04 and 05, that is "2026-04-05", and julianday("2026-06-01")
    // minus that date is 57 days. That is above 56, so retard is 1. A date not past 19900101 gets
    // no age. Only rows with oc_mtrb > 0 and oc_topremb other than "O" are followed.
    struct Case {
        // Built by the function under test.
        QString statement;
        // Raw-string pieces that join into one statement; the sql delimiter lets double quotes
        // appear unescaped.
        const char* expected;
    };
    // How handlerStatement gets the median: recus keeps refunded purchases, and delai is the
    // number of days from purchase to refund. rangs numbers those rows per handler, and the rows
    // with rang (n+1)/2 or (n+2)/2 are averaged. With n=4 that keeps ranks 2 and 3; with n=3 it
    // keeps rank 2 alone. noms unites the handlers of both parts and joins them with `is`, so a
    // null handler still matches and shows as "(offre supprimée)".
    const Case cases[] = {
        {followup::listStatement(June, FollowUpSort::Age, false),
         R"sql(select oc_nu, oc_nuoffre, oc_nucpt, co_intit, co_nomb, o_marque, o_produit, )sql"
         R"sql(oc_datea, oc_mtp, oc_mtrb, o_datefin, o_gestion, adresse, jours, case when )sql"
         R"sql(jours > 112 then 2 when jours > 56 then 1 else 0 end as retard from (select )sql"
         R"sql(oc_nu, oc_nuoffre, oc_nucpt, compte.co_intit as intitule, )sql"
         R"sql(coalesce(co_intit, "(compte supprimé)") as co_intit, co_nomb, )sql"
         R"sql(offre.o_marque as marque, coalesce(o_marque, "(offre supprimée)") as )sql"
         R"sql(o_marque, o_produit, oc_datea, oc_mtp, oc_mtrb, o_datefin, o_gestion, )sql"
         R"sql(replace(replace(o_adresse, char(13), ""), char(10), " ") as adresse,  case )sql"
         R"sql(when oc_datea > 19900101 then cast(julianday("2026-06-01") - )sql"
         R"sql(julianday(printf("%04d-%02d-%02d", oc_datea / 10000, oc_datea / 100 % 100, )sql"
         R"sql(oc_datea % 100)) as integer) end  as jours from offcpt left join compte on )sql"
         R"sql(compte.co_nucpte = offcpt.oc_nucpt left join offre on offre.o_nuoffre = )sql"
         R"sql(offcpt.oc_nuoffre where oc_mtrb > 0 and coalesce(oc_topremb, "") <> "O" ) )sql"
         R"sql(order by jours  desc , oc_nu )sql"},
        {followup::totalsStatement(June),
         R"sql(select count(*) as nb, coalesce(sum(oc_mtrb), 0) as mt, )sql"
         R"sql(coalesce(sum(retard), 0) as nbretard, coalesce(sum(retard * oc_mtrb), 0) as )sql"
         R"sql(mtretard from (select oc_mtrb,  case when  case when oc_datea > 19900101 )sql"
         R"sql(then cast(julianday("2026-06-01") - julianday(printf("%04d-%02d-%02d", )sql"
         R"sql(oc_datea / 10000, oc_datea / 100 % 100, oc_datea % 100)) as integer) end  > )sql"
         R"sql(56 then 1 else 0 end  as retard from offcpt where oc_mtrb > 0 and )sql"
         R"sql(coalesce(oc_topremb, "") <> "O" ))sql"},
        {followup::accountStatement(June),
         R"sql(select oc_nucpt, coalesce(co_intit, "(compte supprimé)") as co_intit, )sql"
         R"sql(count(*) as nb, sum(retard) as nbretard, sum(oc_mtrb) as mt, sum(retard * )sql"
         R"sql(oc_mtrb) as mtretard from (select oc_nucpt, oc_mtrb,  case when  case when )sql"
         R"sql(oc_datea > 19900101 then cast(julianday("2026-06-01") - )sql"
         R"sql(julianday(printf("%04d-%02d-%02d", oc_datea / 10000, oc_datea / 100 % 100, )sql"
         R"sql(oc_datea % 100)) as integer) end  > 56 then 1 else 0 end  as retard from )sql"
         R"sql(offcpt where oc_mtrb > 0 and coalesce(oc_topremb, "") <> "O" ) as suivis )sql"
         R"sql(left join compte on compte.co_nucpte = suivis.oc_nucpt group by oc_nucpt )sql"
         R"sql(order by compte.co_intit, oc_nucpt)sql"},
        {followup::handlerStatement(June),
         R"sql(with suivis as (select o_gestion as gestion, oc_mtrb,  case when  case when )sql"
         R"sql(oc_datea > 19900101 then cast(julianday("2026-06-01") - )sql"
         R"sql(julianday(printf("%04d-%02d-%02d", oc_datea / 10000, oc_datea / 100 % 100, )sql"
         R"sql(oc_datea % 100)) as integer) end  > 56 then 1 else 0 end  as retard from )sql"
         R"sql(offcpt left join offre on offre.o_nuoffre = offcpt.oc_nuoffre where oc_mtrb )sql"
         R"sql(> 0 and coalesce(oc_topremb, "") <> "O" ), recus as (select o_gestion as )sql"
         R"sql(gestion, cast(julianday(printf("%04d-%02d-%02d", oc_dater / 10000, oc_dater )sql"
         R"sql(/ 100 % 100, oc_dater % 100)) - julianday(printf("%04d-%02d-%02d", oc_datea )sql"
         R"sql(/ 10000, oc_datea / 100 % 100, oc_datea % 100)) as integer) as delai from )sql"
         R"sql(offcpt left join offre on offre.o_nuoffre = offcpt.oc_nuoffre where )sql"
         R"sql(oc_topremb = "O" and oc_mtremb > 0 and oc_datea > 19900101 and oc_dater >= )sql"
         R"sql(oc_datea), rangs as (select gestion, delai, row_number() over (partition by )sql"
         R"sql(gestion order by delai) as rang, count(*) over (partition by gestion) as n )sql"
         R"sql(from recus), medianes as (select gestion, max(n) as nbrecus, )sql"
         R"sql(cast(round(avg(delai)) as integer) as mediane from rangs where rang = (n + )sql"
         R"sql(1) / 2 or rang = (n + 2) / 2 group by gestion), attentes as (select )sql"
         R"sql(gestion, count(*) as nb, sum(retard) as nbretard, sum(oc_mtrb) as mt from )sql"
         R"sql(suivis group by gestion), noms as (select gestion from attentes union )sql"
         R"sql(select gestion from medianes) select coalesce(noms.gestion, "(offre )sql"
         R"sql(supprimée)") as o_gestion, coalesce(attentes.nb, 0) as nb, )sql"
         R"sql(coalesce(attentes.nbretard, 0) as nbretard, coalesce(attentes.mt, 0) as mt, )sql"
         R"sql(coalesce(medianes.nbrecus, 0) as nbrecus, medianes.mediane as mediane from )sql"
         R"sql(noms left join attentes on attentes.gestion is noms.gestion left join )sql"
         R"sql(medianes on medianes.gestion is noms.gestion order by noms.gestion)sql"},
        {followup::offerStatement(99), "select * from offre where o_nuoffre=99"},
        {followup::letterStatement(2),
         R"sql(select * from offcpt left join compte on compte.co_nucpte = offcpt.oc_nucpt )sql"
         R"sql(left join offre on offre.o_nuoffre = offcpt.oc_nuoffre where oc_nu = 2)sql"},
    };
    // Converted with toStdString so that a failure prints both texts in full.
    for (const Case& c : cases)
        EXPECT_EQ(c.statement.toStdString(), c.expected);
}

// The delay reaches both bounds of the lateness, the day every age.
TEST(FollowUpStatements, DelayAndDayReachEveryBound) {
    // With a delay of 30 and a day of 31 January 2025, the bounds become 60 and 30.
    const QString list =
        followup::listStatement({QDate(2025, 1, 31), 30}, FollowUpSort::Age, false);
    EXPECT_TRUE(list.contains("case when jours > 60 then 2 when jours > 30 then 1 else 0 end"))
        << list.toStdString();
    // The day is written zero-padded, year first.
    EXPECT_TRUE(list.contains(R"(julianday("2025-01-31"))")) << list.toStdString();
    const QString totals = followup::totalsStatement({QDate(2025, 1, 31), 30});
    // The totals have a single bound, the delay itself.
    EXPECT_TRUE(totals.contains(" > 30 then 1 else 0 end ")) << totals.toStdString();
}

} // namespace
