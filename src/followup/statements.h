#pragma once
// The statements of the refund follow-up: plain functions, no widget, so each
// text can be checked on its own and run as it is by other tools.
//
// Which purchases are followed: a refund is expected (oc_mtrb above 0) and
// not marked received (oc_topremb other than "O"). A purchase whose offer or
// account is gone still counts, its offer or account fields empty; one
// without a purchase date (empty or the no-date value) counts with an
// unknown age and is never late. The medians of the handlers are taken over
// refunds marked received with an amount above 0 whose two dates are known,
// the refund's not before the purchase's.

#include <QDate>
#include <QString>

#include <optional>

namespace followup {

// What every statement depends on: the day the ages count to and the
// expected delay, in days. Older than the delay is late (orange), older
// than twice the delay very late (red).
struct Period {
    QDate today;
    int delayDays = 56;
};

// How late a row is, as the list's "retard" field gives it.
enum class Lateness { OnTime = 0, Late = 1, VeryLate = 2 };

// The columns the list sorts by.
enum class FollowUpSort {
    Age = 1, // oldest first
    Account,
    Brand,
    Product,
    BoughtOn,
    Expected,
    OfferEnd,
    Handler,
};

// The followed purchases with their account and offer: oc_nu, oc_nuoffre,
// oc_nucpt, co_intit, co_nomb, o_marque, o_produit, oc_datea, oc_mtp,
// oc_mtrb, o_datefin, o_gestion, adresse (the claim address on one line),
// jours (age in days, null when unknown) and retard (Lateness).
QString listStatement(const Period& period, FollowUpSort sort, bool descending);

// One row: nb, mt (cents), nbretard, mtretard.
QString totalsStatement(const Period& period);

// Per account: oc_nucpt, co_intit, nb, nbretard, mt, mtretard; sorted by title.
QString accountStatement(const Period& period);

// Per claims handler: o_gestion, nb, nbretard, mt, nbrecus, mediane (the
// median of the days from purchase to refund, the mean of the two middle
// values for an even count, rounded to the nearest day; null without a
// refund received); sorted by name.
QString handlerStatement(const Period& period);

// The offer of a row, as the offer window loads it.
QString offerStatement(qint64 offer);

// One followed purchase with everything the reminder letter says.
QString letterStatement(qint64 purchase);

} // namespace followup
