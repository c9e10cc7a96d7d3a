/*
 * Turns one row of the follow-up list into one export line of eleven fields, in the order of
 * FollowUpExportHeader. Each field ends with its own semicolon, as the header does.
 */
#include "followup/export.h"

#include "followup/statements.h"
#include "store/database.h"
#include "store/dates.h"
#include "store/money.h"
#include "store/text.h"

namespace followup {

const char* const FollowUpExportHeader = "COMPTE;MARQUE;PRODUIT;DATEACHAT;AGE;MONTANTPAYE;"
                                         "REMBPREVU;FINOFFRE;GESTIONNAIRE;ADRESSE;RETARD;";

QString followUpExportLine(const store::Rows& row) {
    QString line;
    auto field = [&line](const QString& value) { line += value + ';'; };
    // Free text loses its semicolons before spreadsheetText, so an account, brand, product,
    // handler or address can never split into an extra column. Dates, the age and amounts skip
    // this step.
    auto text = [&](const char* name) {
        field(output::spreadsheetText(store::stripChar(store::fieldText(row, name), ';')));
    };
    text("co_intit");
    text("o_marque");
    text("o_produit");
    field(store::displayDate(store::fieldDate(row, "oc_datea")));
    field(store::fieldText(row, "jours"));
    field(store::textFromCents(store::fieldInt(row, "oc_mtp")));
    field(store::textFromCents(store::fieldInt(row, "oc_mtrb")));
    field(store::displayDate(store::fieldDate(row, "o_datefin")));
    text("o_gestion");
    text("adresse");
    // The retard value picks the last field: a label for late rows and an empty field for on-time
    // ones.
    switch (Lateness(store::fieldInt(row, "retard"))) {
    case Lateness::VeryLate:
        field("TRES EN RETARD");
        break;
    case Lateness::Late:
        field("EN RETARD");
        break;
    case Lateness::OnTime:
        field(QString());
        break;
    }
    return line;
}

} // namespace followup
