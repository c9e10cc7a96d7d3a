#pragma once
// The reminder letter of a purchase whose refund has not come, to its
// claims handler at the offer's claim address, from the account holder.

#include "output/documents.h"
#include "output/renderer.h"

#include <QDate>
#include <QString>

namespace store {
class Database;
class Rows;
} // namespace store
namespace ui {
class PrintTarget;
class Prompts;
} // namespace ui

namespace followup {

// "1er juin 2026", "5 avril 2026".
QString frenchDate(const QDate& date);
// "12,50 €".
QString frenchAmount(qint64 cents);

// The letter's texts from the current row of letterStatement; empty with
// the reason in `why` when the letter cannot be written (no offer, no claim
// address, no account).
std::optional<output::Filling> letterFilling(const store::Rows& row, const QString& politeText,
                                             const QDate& today, QString* why);

// Prints the letter of `purchase` to `target`. NothingToPrint with the
// reason in `why` (in French) when there is no letter to write.
output::PrintOutcome printReminderLetter(store::Database& db, qint64 purchase,
                                         const QString& politeText, const QDate& today,
                                         ui::PrintTarget& target, ui::Prompts& prompts,
                                         QString* why);

} // namespace followup
