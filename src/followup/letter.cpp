/*
 * Builds and prints the reminder letter for one purchase. printReminderLetter selects the purchase
 * row through letterStatement. letterFilling checks that row and fills the named fields of the
 * "lettrerelance" layout, and renderPage paints them on whichever target the caller passed. Every
 * refusal returns NothingToPrint, with its reason in why when why is given.
 */
#include "followup/letter.h"

#include "followup/statements.h"
#include "output/layout.h"
#include "store/database.h"
#include "store/dates.h"
#include "ui/printtarget.h"

#include <QLocale>
#include <QPainter>
#include <QStringList>

namespace followup {

// Gives an empty string for an invalid date or store::noDate(), and callers turn that into
// fallback text. The first of a month reads "1er" and other days read as plain numbers, followed
// by the French month name and the year.
QString frenchDate(const QDate& date) {
    if (!date.isValid() || date == store::noDate()) return QString();
    const QLocale french(QLocale::French, QLocale::France);
    const QString day = date.day() == 1 ? QStringLiteral("1er") : QString::number(date.day());
    return day + ' ' + french.toString(date, QStringLiteral("MMMM yyyy"));
}

// Always two decimals with the French decimal comma and a trailing euro sign: 4550 cents gives
// "45,50 €".
QString frenchAmount(qint64 cents) {
    const QLocale french(QLocale::French, QLocale::France);
    return french.toString(double(cents) / 100.0, 'f', 2) + QString::fromUtf8(" €");
}

std::optional<output::Filling> letterFilling(const store::Rows& row, const QString& politeText,
                                             const QDate& today, QString* why) {
    // why may be null. The checks below run in order, and the first one that fails supplies the
    // reason.
    auto refuse = [why](const char* reason) {
        if (why) *why = QString::fromUtf8(reason);
        return std::nullopt;
    };
    if (row.eof()) return refuse("Cet achat n'existe plus : il a été supprimé.");
    if (store::fieldInt(row, "o_nuoffre") == 0)
        return refuse("L'offre de cet achat n'existe plus : la lettre n'a pas d'adresse où "
                      "être envoyée.");
    const QString address = store::fieldText(row, "o_adresse");
    if (address.trimmed().isEmpty())
        return refuse("L'offre de cet achat n'a pas d'adresse de réclamation : saisissez-la "
                      "dans la fiche de l'offre pour écrire la lettre.");
    if (store::fieldInt(row, "co_nucpte") == 0)
        return refuse("Le compte de cet achat n'existe plus : la lettre n'a pas d'expéditeur.");

    output::Filling f;
    const QString holder = store::fieldText(row, "co_nomb").trimmed();
    // The sender is the holder's name when it is set, otherwise the account's title; the same text
    // signs the letter.
    const QString sender = holder.isEmpty() ? store::fieldText(row, "co_intit") : holder;
    f.set("cexpediteur", sender);
    f.set("csignature", sender);
    f.set("cexpadresse1", store::fieldText(row, "co_ad1"));
    f.set("cexpadresse2", store::fieldText(row, "co_ad2"));
    f.set("cexpadresse3", store::fieldText(row, "co_ad3"));
    f.set("cgestionnaire", store::fieldText(row, "o_gestion"));
    f.set("cdestinataire", output::addressLines(address).join('\n'));
    f.set("cdate", QString::fromUtf8("Le %1").arg(frenchDate(today)));
    const QString brand = store::fieldText(row, "o_marque");
    const QString product = store::fieldText(row, "o_produit");
    // The subject is trimmed so that an empty brand or product leaves no trailing space.
    f.set("cobjet", QString::fromUtf8("Objet : relance de ma demande de remboursement, offre "
                                      "%1 %2")
                        .arg(brand, product)
                        .trimmed());
    QString offer = QString::fromUtf8("Offre : %1 – %2").arg(brand, product);
    const QString type = store::fieldText(row, "o_type").trimmed();
    // The offer type is added in parentheses only when it is not blank.
    if (!type.isEmpty()) offer += QStringLiteral(" (%1)").arg(type);
    f.set("coffre", offer);
    const QString bought = frenchDate(store::fieldDate(row, "oc_datea"));
    f.set("cdateachat", QString::fromUtf8("Date d'achat : %1")
                            .arg(bought.isEmpty() ? QString::fromUtf8("non précisée") : bought));
    f.set("cmontantpaye",
          QString::fromUtf8("Montant payé : %1").arg(frenchAmount(store::fieldInt(row, "oc_mtp"))));
    f.set("cmontantattendu", QString::fromUtf8("Remboursement attendu : %1")
                                 .arg(frenchAmount(store::fieldInt(row, "oc_mtrb"))));
    f.set("ctexte", politeText);
    return f;
}

output::PrintOutcome printReminderLetter(store::Database& db, qint64 purchase,
                                         const QString& politeText, const QDate& today,
                                         ui::PrintTarget& target, ui::Prompts& prompts,
                                         QString* why) {
    store::Rows row;
    // A failed select becomes NothingToPrint with the error text, so the caller reports it like
    // any other refusal.
    try {
        row = db.select(letterStatement(purchase));
    } catch (const std::exception& e) {
        if (why)
            *why = QString::fromUtf8("L'achat n'a pas pu être lu :\n%1")
                       .arg(QString::fromStdString(e.what()));
        return output::PrintOutcome::NothingToPrint;
    }
    const auto filling = letterFilling(row, politeText, today, why);
    if (!filling) return output::PrintOutcome::NothingToPrint;
    const output::Layout* layout = output::findLayout("lettrerelance");
    ui::PrintJob job;
    job.name = QStringLiteral("Lettre de relance");
    job.pageSize = layout->pageSize();
    job.orientation = layout->orientation;
    // The paint callback refers to this call's layout and filling by reference.
    job.paint = [&](QPrinter&, QPainter& painter, bool) {
        output::renderPage(painter, *layout, *filling);
    };
    // Printed or NotPrinted follows what target.print returns.
    return target.print(job, prompts) ? output::PrintOutcome::Printed
                                      : output::PrintOutcome::NotPrinted;
}

} // namespace followup
