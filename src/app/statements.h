#pragma once
// The statements of the maintenance of the data as a whole: plain functions,
// no widget, so each text can be checked on its own. An offer purged goes
// with the offers page's own deletes (offers/statements.h).

#include <QDate>
#include <QString>
#include <QStringList>

namespace app {

// The offers ended strictly before `date`. An offer without end date (the
// no-date value) has not ended and is never purged.
QString endedOffersStatement(const QDate& date);
QString unrefundedPurchaseCountStatement(qint64 offer);
// Every offer, read for its stored purchase count.
QString allOffersStatement();
// Every record of the four tables deleted, purchases first.
QStringList wipeStatements();

} // namespace app
