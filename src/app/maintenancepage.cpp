#include "app/maintenancepage.h"

#include "store/database.h"
#include "ui/builders.h"
#include "ui/checkeddateedit.h"
#include "ui/valuelists.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace app {

MaintenancePage::MaintenancePage(const ui::Services& services, QWidget* parent)
    : QWidget(parent), services_(services) {
    ui::mainPage(this, "taboperationsdiverses");

    auto* lists = new QGroupBox("Listes de choix", this);
    auto* brands = ui::button(lists, "sdetruiremarques", "Detruire le choix des  marques");
    auto* handlers =
        ui::button(lists, "sdetruiregestionnaire", "Detruire le choix des  gestionnaires");
    auto* recipients = ui::button(
        lists, "sdetruireemaildestinataire", "Detruire le choix des destinataires",
        "Detruire la liste des emails des destinataires (pour la fonction d'envoi d'emails)");
    auto* listRows = new QVBoxLayout(lists);
    for (auto* b : {brands, handlers, recipients})
        listRows->addWidget(b);
    auto clear = [this](store::ValueList list) {
        return [this, list] { ui::clearValueList(services_.prompts, services_.db, list); };
    };
    connect(brands, &QPushButton::clicked, this, clear(store::ValueList::Brands));
    connect(handlers, &QPushButton::clicked, this, clear(store::ValueList::Handlers));
    connect(recipients, &QPushButton::clicked, this, clear(store::ValueList::Recipients));

    // The table maintenance, the purge and the wipe come with their commands;
    // until then their buttons are shown disabled.
    auto* tables = new QGroupBox("Fichiers de la base", this);
    auto* reindex = ui::button(tables, "Sregenereindex",
                               QString::fromUtf8("Regénerer les fichiers index (MDX)"));
    auto* recount = ui::button(
        tables, "bregenerernbachat", QString::fromUtf8("Regénerer nb achat dans les offres"),
        QString::fromUtf8("Régénerer l'information 'nombre d'achats' dans chacune des "
                          "fiches offre"));
    auto* pack = ui::button(tables, "bcompressebase", "Compression de la base");
    auto* tableRows = new QVBoxLayout(tables);
    for (auto* b : {reindex, recount, pack}) {
        tableRows->addWidget(b);
        b->setEnabled(false);
    }

    auto* exceptional = new QGroupBox(QString::fromUtf8("Opération exceptionnelle"), this);
    auto* wipe = ui::button(exceptional, "sdetruiretoutedonnee",
                            QString::fromUtf8("Reinitialiser toutes les données"));
    wipe->setEnabled(false);
    (new QVBoxLayout(exceptional))->addWidget(wipe);

    auto* purge = new QGroupBox("Epuration de la base", this);
    auto* purgeDate = new ui::CheckedDateEdit(purge);
    purgeDate->setObjectName("edateperimee");
    purgeDate->setDate(QDate(2003, 12, 31));
    auto* launch = ui::button(purge, "BitBtn1", "Lancer la suppression");
    launch->setEnabled(false);
    auto* progress = new QGroupBox("Progression", purge);
    progress->setObjectName("grprogression");
    auto* progressLabel = new QLabel(progress);
    progressLabel->setObjectName("labprogepu");
    (new QVBoxLayout(progress))->addWidget(progressLabel);
    progress->hide();
    auto* purgeGrid = new QGridLayout(purge);
    purgeGrid->addWidget(new QLabel("Date de fin maximum ", purge), 0, 0);
    purgeGrid->addWidget(purgeDate, 0, 1);
    purgeGrid->addWidget(launch, 0, 2);
    purgeGrid->addWidget(new QLabel(QString::fromUtf8("Seules les offres dont la date de fin est "
                                                      "inferieure à la date saisie et dont tous "
                                                      "les achats ont ete remboursés"),
                                    purge),
                         1, 0, 1, 4);
    purgeGrid->addWidget(new QLabel(QString::fromUtf8("seront supprimées"), purge), 2, 0, 1, 4);
    purgeGrid->addWidget(progress, 3, 0, 1, 2);
    purgeGrid->setColumnStretch(3, 1);

    auto* layout = new QGridLayout(this);
    layout->addWidget(lists, 0, 0);
    layout->addWidget(tables, 0, 1);
    layout->addWidget(purge, 1, 0, 1, 2);
    layout->addWidget(exceptional, 2, 0);
    layout->setRowStretch(3, 1);
}

} // namespace app
