/*
 * The "Opérations Diverses" page: buttons that clear the remembered value lists, rebuild index
 * files, recount purchases, pack the tables, purge ended offers up to a date and wipe all data.
 * Each command runs on the shared database from the services bundle. Commands that close the
 * tables (pack, index rebuild, wipe) reopen them through reopenTables before any signal is sent,
 * so listeners never see closed tables. The purge and the recount process pending events on each
 * progress call so the window keeps painting. The wipe writes a dated backup first, and nothing is
 * deleted when that backup fails.
 */
#include "app/maintenancepage.h"

#include "app/backups.h"
#include "app/maintenance.h"
#include "store/database.h"
#include "ui/builders.h"
#include "ui/checkeddateedit.h"
#include "ui/datebox.h"
#include "ui/prompts.h"
#include "ui/spoken.h"
#include "ui/valuelists.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace app {

namespace {

// What a screen reader says for the controls of the page.
const ui::Spoken spokenNames[] = {
    {"edateperimee", "Date de fin maximum"},
};

} // namespace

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
    // Returns one slot per list, with the list copied into it, so each button clears only its own
    // list. Connecting with `this` as context ties the connection to the page's lifetime.
    auto clear = [this](store::ValueList list) {
        return [this, list] { ui::clearValueList(services_.prompts, services_.db, list); };
    };
    connect(brands, &QPushButton::clicked, this, clear(store::ValueList::Brands));
    connect(handlers, &QPushButton::clicked, this, clear(store::ValueList::Handlers));
    connect(recipients, &QPushButton::clicked, this, clear(store::ValueList::Recipients));

    auto* tables = new QGroupBox("Fichiers de la base", this);
    auto* reindex = ui::button(tables, "Sregenereindex",
                               QString::fromUtf8("Regénerer les fichiers index (MDX)"));
    auto* recount = ui::button(
        tables, "bregenerernbachat", QString::fromUtf8("Regénerer nb achat dans les offres"),
        QString::fromUtf8("Régénerer l'information 'nombre d'achats' dans chacune des "
                          "fiches offre"));
    auto* pack = ui::button(tables, "bcompressebase", "Compression de la base");
    auto* tableRows = new QVBoxLayout(tables);
    for (auto* b : {reindex, recount, pack})
        tableRows->addWidget(b);
    connect(reindex, &QPushButton::clicked, this, &MaintenancePage::rebuildIndexes);
    connect(recount, &QPushButton::clicked, this, &MaintenancePage::recountPurchases);
    connect(pack, &QPushButton::clicked, this, &MaintenancePage::pack);

    auto* exceptional = new QGroupBox(QString::fromUtf8("Opération exceptionnelle"), this);
    auto* wipe = ui::button(exceptional, "sdetruiretoutedonnee",
                            QString::fromUtf8("Reinitialiser toutes les données"));
    connect(wipe, &QPushButton::clicked, this, &MaintenancePage::wipe);
    (new QVBoxLayout(exceptional))->addWidget(wipe);

    auto* purge = new QGroupBox("Epuration de la base", this);
    auto* purgeDate = new ui::CheckedDateEdit(purge);
    // This object name is the key "edateperimee" in spokenNames, so nameControls can find the
    // control and give it its spoken name.
    purgeDate->setObjectName("edateperimee");
    // The starting date offered for the purge; the user picks the real limit before launching.
    purgeDate->setDate(QDate(2003, 12, 31));
    purgeDate_ = purgeDate;
    auto* launch = ui::button(purge, "BitBtn1", "Lancer la suppression");
    connect(launch, &QPushButton::clicked, this, &MaintenancePage::purge);
    auto* progress = new QGroupBox("Progression", purge);
    progress->setObjectName("grprogression");
    auto* progressLabel = new QLabel(progress);
    progressLabel->setObjectName("labprogepu");
    (new QVBoxLayout(progress))->addWidget(progressLabel);
    // Hidden until purge shows it for the length of the run.
    progress->hide();
    progress_ = progress;
    progressLabel_ = progressLabel;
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
    ui::reportRefusedDates(this, services_.prompts);
    ui::nameControls(this, spokenNames);
}

namespace {

// The hourglass for the length of a command.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

// Used after every command that leaves the tables closed. An exception from the reopen becomes a
// message and false, and callers then return without emitting tablesReopened or dataWiped.
bool MaintenancePage::reopenTables() {
    try {
        services_.db.reopenTables();
        return true;
    } catch (const std::exception& e) {
        services_.prompts.error(
            "Erreur",
            QString::fromUtf8("Les tables n'ont pas pu être ouvertes à nouveau :\n%1\n\nAucune "
                              "donnée n'a été supprimée. Relancez le logiciel.")
                .arg(QString::fromStdString(e.what())));
        return false;
    }
}

// Needs a Yes before anything is deleted. The progress group is shown only while purgeOffers runs.
void MaintenancePage::purge() {
    if (!services_.prompts.askYesNo("Demande de confirmation",
                                    "Etes vous bien sur de vouloir lancer la suppression ?",
                                    ui::PromptIcon::Warning))
        return;
    progressLabel_->clear();
    progress_->show();
    const auto deleted =
        purgeOffers(services_.db, purgeDate_->date(), [this](int done, int total, int saved) {
            // The purge writes its deletions in batches: say how many are on disk.
            progressLabel_->setText(
                QString::fromUtf8("%1/%2 (%3 supprimées et enregistrées, par lots de %4)")
                    .arg(done)
                    .arg(total)
                    .arg(saved)
                    .arg(kMaintenanceBatch));
            // Lets the label repaint and the window stay responsive between offers, because the
            // purge runs on the GUI thread.
            QCoreApplication::processEvents();
            // Always true, so this page never stops a purge part-way.
            return true;
        });
    // Sent before the result is checked, so listeners refresh after a failed run as well as after
    // a successful one.
    emit offersPurged();
    progress_->hide();
    // purgeOffers fails only when the ended offers could not be read, before any deletion, which
    // is why the message says nothing was deleted.
    if (!deleted) {
        ui::refusedChange(services_.prompts,
                          QString::fromUtf8("Les offres terminées n'ont pas pu être lues : rien "
                                            "n'a été supprimé."),
                          deleted.error());
        return;
    }
    services_.prompts.warning(QString::fromUtf8("Operation Terminée"),
                              QString::number(*deleted) +
                                  QString::fromUtf8(" offres ont ete supprimées"));
}

// The tables are reopened whether or not the pack worked. If the reopen fails, reopenTables has
// already told the user, so this returns with no further message.
void MaintenancePage::pack() {
    store::Result<void> packed;
    {
        WaitCursor wait;
        packed = services_.db.packTables();
        if (!reopenTables()) return;
    }
    emit tablesReopened();
    if (packed)
        services_.prompts.information(QString::fromUtf8("Operation terminée"),
                                      QString::fromUtf8("Le compactage a été effectué"));
    else
        ui::refusedChange(services_.prompts,
                          QString::fromUtf8("Le compactage n'a pas pu être fait ; les tables "
                                            "sont restées comme elles étaient."),
                          packed.error());
}

// Index files are deleted and the tables then reopened. A delete that fails leaves that index file
// as it was, as the error message tells.
void MaintenancePage::rebuildIndexes() {
    store::Result<void> removed;
    {
        WaitCursor wait;
        removed = services_.db.deleteIndexFiles();
        if (!reopenTables()) return;
    }
    emit tablesReopened();
    if (!removed)
        services_.prompts.error("Erreur", QString::fromUtf8("Un fichier index n'a pas pu être "
                                                            "supprimé : il a été gardé tel "
                                                            "quel."));
    else
        services_.prompts.information(QString::fromUtf8("Operation terminée"),
                                      QString::fromUtf8("Les fichiers index (MDX) des quatre "
                                                        "tables ont été regénérés."));
}

void MaintenancePage::recountPurchases() {
    // Starts as a success so the assignment inside the block only replaces it. The braces end the
    // hourglass before any message box appears.
    store::Result<int> corrected = 0;
    {
        WaitCursor wait;
        corrected = regeneratePurchaseCounts(services_.db, [](int, int, int) {
            // Only pumps events; the counts are ignored and the recount is never stopped from
            // here.
            QCoreApplication::processEvents();
            return true;
        });
    }
    if (!corrected) {
        ui::refusedChange(services_.prompts,
                          QString::fromUtf8("Le nombre d'achats n'a pas pu être recalculé pour "
                                            "toutes les offres."),
                          corrected.error());
        return;
    }
    // The wording follows the count: 0 gives "aucun n'était faux.", 1 the singular, and 3 gives "3
    // offres ont été corrigées."
    const QString what = *corrected == 0 ? QString::fromUtf8("aucun n'était faux.")
                         : *corrected == 1
                             ? QString::fromUtf8("1 offre a été corrigée.")
                             : QString::fromUtf8("%1 offres ont été corrigées.").arg(*corrected);
    services_.prompts.information(
        QString::fromUtf8("Operation terminée"),
        QString::fromUtf8("Le nombre d'achats de chaque offre a été recalculé : ") + what);
}

// Two separate Yes answers are needed before anything happens.
void MaintenancePage::wipe() {
    if (!services_.prompts.askYesNo("Demande de confirmation",
                                    QString::fromUtf8("Supprimer toutes les données ?")))
        return;
    if (!services_.prompts.askYesNo("Nouvelle demande de confirmation",
                                    "Etes vous vraiment sur de vouloir tout supprimer ?"))
        return;
    // A mistaken double Yes can be undone: the data goes to the backups first.
    const QString folder = services_.db.folder();
    // The name is the fixed prefix, then the local time as yyyyMMdd-HHmmss, then ".pvd". The
    // seconds keep wipes run on the same day apart.
    const QString archive =
        backupFolder(folder) +
        QDateTime::currentDateTime().toString("'avant-reinitialisation-'yyyyMMdd-HHmmss'.pvd'");
    QString why;
    {
        WaitCursor wait;
        // Stops before any deletion when the backup cannot be written.
        if (!writeBackup(folder, archive, &why)) {
            services_.prompts.error(
                "Erreur", QString::fromUtf8("La sauvegarde faite avant la réinitialisation a "
                                            "échoué : aucune donnée n'a été supprimée.\n\n") +
                              why);
            return;
        }
        // One change group; tables that cannot be read lose their files instead.
        const bool removed = wipeTables(services_.db) || services_.db.deleteTableFiles();
        // Both ways leave the tables closed, so they must be reopened before anyone reads them.
        if (!reopenTables()) return;
        if (!removed)
            services_.prompts.error("Erreur", QString::fromUtf8("Un fichier de table n'a pas pu "
                                                                "être supprimé : il a été gardé."));
    }
    // Sent only after a successful reopen; the final message gives the backup's path with native
    // separators.
    emit dataWiped();
    services_.prompts.information(
        QString::fromUtf8("Operation terminée"),
        QString::fromUtf8("Toutes les données ont été supprimées.\nElles restent dans la "
                          "sauvegarde %1")
            .arg(QDir::toNativeSeparators(archive)));
}

} // namespace app
