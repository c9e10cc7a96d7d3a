/*
 * Fills drop-down boxes from the stored value lists and empties a list after a confirmation,
 * reporting any refusal by the store.
 */
#include "ui/valuelists.h"

#include "store/database.h"
#include "ui/prompts.h"

#include <QComboBox>

namespace ui {

void loadValueList(store::Database& db, QComboBox* box, store::ValueList list) {
    // Clearing the box also drops its edit text, so the text is saved first and put back at the
    // end.
    const QString text = box->currentText();
    box->clear();
    try {
        // When loading throws, the box is left with no items, but the typed text is still restored
        // below.
        box->addItems(store::valueList(db, list));
    } catch (const std::exception& e) {
        // No tables: nothing to offer.
        qCWarning(store::lcStore) << "value list not loaded:" << e.what();
    }
    // With no item selected, the restored text is shown as typed, even if it matches none of the
    // loaded items.
    box->setCurrentIndex(-1);
    box->setEditText(text);
}

void clearValueList(Prompts& prompts, store::Database& db, store::ValueList list) {
    QString question;
    switch (list) {
    case store::ValueList::Handlers:
        question = "Supprimer tous les gestionnaires ?";
        break;
    case store::ValueList::Brands:
        question = "Supprimer toutes les marques ?";
        break;
    case store::ValueList::Recipients:
        question = "Supprimer les emails destinataires ?";
        break;
    }
    // On a No, the list is left untouched and nothing more is shown.
    if (!prompts.askYesNo("Demande de confirmation", question)) return;
    if (const auto cleared = store::clearValues(db, list); !cleared)
        refusedChange(prompts, QString::fromUtf8("La liste n'a pas pu être vidée."),
                      cleared.error());
}

} // namespace ui
