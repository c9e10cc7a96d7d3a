#include "stats/statements.h"

#include "store/statement.h"

namespace stats {

using store::Literal;

Interval interval(DateColumn column, const QDate& start, bool ignoreStart, const QDate& end,
                  bool ignoreEnd) {
    return {column, ignoreStart ? QDate(1900, 1, 1) : start, ignoreEnd ? QDate(2200, 1, 1) : end};
}

namespace {

// The column with the blank the statements have always put before it.
QString dateColumn(DateColumn column) {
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
    return between(QStringLiteral("select count(*) as nb, sum(oc_mtp) as mt1 , sum(oc_mtrb) as "
                                  "mt2, sum(oc_mtremb) as mt3  from offcpt where ("),
                   period, QStringLiteral(" )"));
}

QString refundCountStatement(const Interval& period) {
    return between(QStringLiteral("select count(*) as nb from offcpt where "), period,
                   QStringLiteral(" and oc_mtremb>0"));
}

QString accountStatement(const Interval& period, int sortIndex, bool descending) {
    static const char* const orders[] = {" order by co_intit ", " order by 3 ", " order by 4 ",
                                         " order by 5 "};
    const int index = qBound(FirstSortIndex, sortIndex, LastSortIndex);
    QString st = between(QStringLiteral("select oc_nucpt,co_intit, count(oc_nuoffre) as nbachat, "
                                        "sum(oc_mtp) as mtachat ,  sum(oc_mtremb) as mtremb  from "
                                        "offcpt, compte where  compte.co_nucpte=offcpt.oc_nucpt  "
                                        "and ("),
                         period, QStringLiteral(" )  group by co_intit "));
    st += QLatin1String(orders[index - FirstSortIndex]);
    if (descending) st += QStringLiteral(" DESC ");
    return st;
}

int sortIndexOfField(const QString& field) {
    static const char* const fields[] = {"co_intit", "nbachat", "mtachat", "mtremb"};
    const QString name = field.trimmed().toLower();
    for (int i = 0; i < 4; ++i)
        if (name == QLatin1String(fields[i])) return FirstSortIndex + i;
    return 0;
}

} // namespace stats
