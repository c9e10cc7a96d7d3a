/*
 * Builds the statistics statements on offcpt, and on compte for the per-account list, over a date
 * interval. interval fills in far-off dates for ends that are not to count, so every statement has
 * a closed "between". between appends the chosen date column and both date literals to a head,
 * through store::statementText. The public functions only choose the select list, extra
 * conditions, grouping and order.
 */
#include "stats/statements.h"

#include "store/statement.h"

namespace stats {

using store::Literal;

Interval interval(DateColumn column, const QDate& start, bool ignoreStart, const QDate& end,
                  bool ignoreEnd) {
    // With the start ignored, 2024-03-01 to 2024-03-31 becomes 1900-01-01 to 2024-03-31.
    return {column, ignoreStart ? QDate(1900, 1, 1) : start, ignoreEnd ? QDate(2200, 1, 1) : end};
}

namespace {

// The column with the blank the statements have always put before it.
QString dateColumn(DateColumn column) {
    // Refund selects oc_dater and Purchase oc_datea. The leading blank is needed because each head
    // ends with "(" or "where ".
    return column == DateColumn::Refund ? QStringLiteral(" oc_dater") : QStringLiteral(" oc_datea");
}

// "<column> between <start> and <end>" after `head`, then `tail`.
QString between(const QString& head, const Interval& period, const QString& tail) {
    return store::statementText(
        head + dateColumn(period.column),
        {{" between ", Literal::date(period.start)}, {" and ", Literal::date(period.end)}}, tail);
}

} // namespace

QString generalStatement(const Interval& period) {
    // The between stands in parentheses; mt1, mt2 and mt3 are the sums of oc_mtp, oc_mtrb and
    // oc_mtremb.
    return between(QStringLiteral("select count(*) as nb, sum(oc_mtp) as mt1 , sum(oc_mtrb) as "
                                  "mt2, sum(oc_mtremb) as mt3  from offcpt where ("),
                   period, QStringLiteral(" )"));
}

QString refundCountStatement(const Interval& period) {
    // Counts only the rows in the period whose oc_mtremb is above 0.
    return between(QStringLiteral("select count(*) as nb from offcpt where "), period,
                   QStringLiteral(" and oc_mtremb>0"));
}

namespace {

QString accountOrder(AccountSort sort) {
    switch (sort) {
    case AccountSort::Title:
        return QStringLiteral(" order by co_intit ");
    case AccountSort::Purchases:
        // By position in the select list: 3 is nbachat, 4 mtachat, 5 mtremb (1 is oc_nucpt, 2
        // co_intit).
        return QStringLiteral(" order by 3 ");
    case AccountSort::Paid:
        return QStringLiteral(" order by 4 ");
    case AccountSort::Received:
        return QStringLiteral(" order by 5 ");
    }
    // A value outside the enum falls back to the title order.
    return QStringLiteral(" order by co_intit ");
}

} // namespace

QString accountStatement(const Interval& period, AccountSort sort, bool descending) {
    // Joins each offcpt row to its compte row and sums per co_intit; the period is ANDed with the
    // join condition.
    QString st = between(QStringLiteral("select oc_nucpt,co_intit, count(oc_nuoffre) as nbachat, "
                                        "sum(oc_mtp) as mtachat ,  sum(oc_mtremb) as mtremb  from "
                                        "offcpt, compte where  compte.co_nucpte=offcpt.oc_nucpt  "
                                        "and ("),
                         period, QStringLiteral(" )  group by co_intit "));
    st += accountOrder(sort);
    // DESC is appended after whichever order clause was chosen.
    if (descending) st += QStringLiteral(" DESC ");
    return st;
}

} // namespace stats
