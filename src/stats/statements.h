#pragma once
// The statements of the statistics: plain functions, no widget, so each text
// can be checked on its own.

#include <QDate>
#include <QString>

namespace stats {

// Which date of a purchase the period applies to (1 and 2 as the page's
// commands number them).
enum class DateColumn { Purchase = 1, Refund = 2 };

// The period of the figures: both ends included.
struct Interval {
    DateColumn column = DateColumn::Purchase;
    QDate start;
    QDate end;
};

// The period as the criteria give it: a start not to be taken into account
// is 01/01/1900, an end 01/01/2200.
Interval interval(DateColumn column, const QDate& start, bool ignoreStart, const QDate& end,
                  bool ignoreEnd);

// Purchases, amounts paid, expected and received in the period (nb, mt1, mt2, mt3).
QString generalStatement(const Interval& period);
// Purchases of the period with a refund received above 0 (nb).
QString refundCountStatement(const Interval& period);

// The orders of the per-account list; the page's column table says which
// title selects which.
enum class AccountSort { Title = 1, Purchases, Paid, Received };
// Per account title: oc_nucpt, co_intit, nbachat, mtachat, mtremb, in `sort`'s order.
QString accountStatement(const Interval& period, AccountSort sort, bool descending);

} // namespace stats
