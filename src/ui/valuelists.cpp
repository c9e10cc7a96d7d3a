#include "ui/valuelists.h"

#include "store/database.h"
#include "ui/prompts.h"

#include <QComboBox>

namespace ui {

void loadValueList(store::Database& db, QComboBox* box, int kind) {
    const QString text = box->currentText();
    box->clear();
    try {
        box->addItems(store::valueList(db, kind));
    } catch (const std::exception&) {
        // No tables: nothing to offer.
    }
    box->setCurrentIndex(-1);
    box->setEditText(text);
}

void clearValueList(Prompts& prompts, store::Database& db, int kind) {
    QString question;
    switch (kind) {
    case 1:
        question = "Supprimer tous les gestionnaires ?";
        break;
    case 2:
        question = "Supprimer toutes les marques ?";
        break;
    case 3:
        question = "Supprimer les emails destinataires ?";
        break;
    default:
        return;
    }
    if (!prompts.askYesNo("Demande de confirmation", question)) return;
    if (!store::clearValues(db, kind))
        refusedChange(prompts, QString::fromUtf8("La liste n'a pas pu être vidée."),
                      db.lastError());
}

} // namespace ui
