/*
 * Runs the main window's backup, restore and shutdown-backup commands around backupDataFolder and
 * restoreDataFolder. Each command asks for or derives an archive path and wires the BackupFile's
 * events to prompts and to one shared progress window. It then runs under a wait cursor and
 * reports the outcome. A KeepCurrentFolder guard makes the data folder current again on every
 * return. Restore closes the tables before the swap and calls reopen_ on both of its ways out,
 * also when no archive is chosen.
 */
#include "app/backupcommands.h"

#include "app/backups.h"
#include "app/tfprogression.h"
#include "backup/archive.h"
#include "store/database.h"
#include "ui/prompts.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <memory>

namespace app {

namespace {

const char* const ArchiveFilter = "Palvoritenda (*.pvd)";

// The wait cursor lasts for the object's scope, and each command ends that scope before its
// message box, so the prompts show the normal cursor.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// The data folder becomes the current folder again whatever the command did.
struct KeepCurrentFolder {
    QString folder;
    // The guard runs on every return, including the early ones after a cancelled file dialog.
    ~KeepCurrentFolder() { QDir::setCurrent(folder); }
};

} // namespace

BackupCommands::BackupCommands(const ui::Services& services, QWidget* window,
                               std::function<void()> reopen)
    : QObject(window), services_(services), reopen_(std::move(reopen)),
      progress_(new TfProgression(window)) {}

void BackupCommands::wire(backup::BackupFile& file, const QString& title, const QString& caption) {
    // A disk request becomes an OK/Cancel prompt, and the answer goes back to the archive code as
    // Ok or Cancel.
    file.events.needDisk = [this](const backup::DiskRequest& request) {
        return services_.prompts.askOkCancel("Sauvegarde", QString::fromStdString(request.question),
                                             ui::PromptIcon::Information)
                   ? backup::Answer::Ok
                   : backup::Answer::Cancel;
    };
    file.events.progress = [this](std::uint64_t done, std::uint64_t total) {
        progress_->setProgress(done, total);
    };
    // Events every few hundredths of a second, not after each of tens of
    // thousands of blocks: the window stays live at a fraction of the cost.
    auto since = std::make_shared<QElapsedTimer>();
    // Events are let through at most once per 40 ms. The first call runs them at once, because the
    // timer is not started yet. The timer is shared, so every copy of the callback sees the same
    // moment.
    file.events.pendingEvents = [since] {
        if (since->isValid() && since->elapsed() < 40) return;
        QApplication::processEvents();
        since->start();
    };
    // The progress window's stop button stops this file. Each command calls end() while the file
    // is still in scope, so the captured reference stays valid.
    progress_->begin(title, caption, [&file] { file.stop(); });
}

void BackupCommands::makeBackup() {
    const QString folder = services_.db.folder();
    KeepCurrentFolder keep{folder};
    ui::FileDialogRequest request;
    request.title = "Indiquez le fichier de sauvegarde";
    request.folder = QDir(folder).filePath("doc");
    request.filter = ArchiveFilter;
    request.defaultExtension = "pvd";
    request.confirmOverwrite = false;
    const QString archive = services_.prompts.saveFile(request);
    // An empty path means the dialog was cancelled.
    if (archive.isEmpty()) return;

    backup::BackupFile writer;
    QString why;
    bool ok;
    {
        WaitCursor wait;
        wire(writer, "Sauvegarde", QString::fromUtf8("Sauvegarde des données en cours..."));
        ok = backupDataFolder(folder, archive, writer, &why);
        progress_->end();
    }
    // A failure that left `why` empty is not reported.
    if (ok)
        services_.prompts.information(QString::fromUtf8("Sauvegarde terminée"),
                                      QString::fromUtf8("La sauvegarde a été effectuée"));
    else if (!why.isEmpty())
        services_.prompts.error("Erreur",
                                QString::fromUtf8("La sauvegarde n'a pas été effectuée :\n%1\n\n%2")
                                    .arg(QDir::toNativeSeparators(archive), why));
}

void BackupCommands::restoreBackup() {
    const QString folder = services_.db.folder();
    KeepCurrentFolder keep{folder};
    ui::FileDialogRequest request;
    request.title = QString::fromUtf8("Sélectionnez le fichier de sauvegarde");
    request.filter = ArchiveFilter;
    request.defaultExtension = "pvd";
    const QString archive = services_.prompts.openFile(request);
    if (archive.isEmpty()) {
        reopen_();
        return;
    }

    backup::BackupFile reader;
    QString why;
    RestoreResult result;
    {
        WaitCursor wait;
        // The archive is read whole into a staging folder before anything is
        // replaced; the tables are closed only because the swap needs their files.
        services_.db.closeTables();
        wire(reader, "Rechargement",
             QString::fromUtf8("Rechargement de la sauvegarde en cours..."));
        result = restoreDataFolder(folder, archive, reader, &why);
        progress_->end();
        // Tables are reopened inside the wait-cursor scope, whatever restoreDataFolder returned.
        reopen_();
    }
    const QString kept = QString::fromUtf8("Vos données n'ont pas été modifiées.");
    // Failed and Stopped both tell the user the data are unchanged. A success is reported only
    // when the reader skipped entries of the archive.
    if (result == RestoreResult::Failed)
        services_.prompts.error(
            "Erreur", QString::fromUtf8("La sauvegarde n'a pas pu être rechargée :\n%1\n\n%2\n\n%3")
                          .arg(QDir::toNativeSeparators(archive), why, kept));
    else if (result == RestoreResult::Stopped)
        services_.prompts.information(
            "Rechargement",
            QString::fromUtf8("Le rechargement de la sauvegarde a été interrompu. ") + kept);
    else if (!reader.skipped().empty()) {
        QStringList names;
        for (const auto& name : reader.skipped())
            names << QFile::decodeName(name.c_str());
        services_.prompts.information(
            "Rechargement",
            QString::fromUtf8("La sauvegarde a été rechargée. Ces fichiers de l'archive n'ont pas "
                              "été repris, une sauvegarde ne contenant que des tables (.dbf, "
                              ".mdx, .dbt) :\n%1")
                .arg(names.join('\n')));
    }
}

void BackupCommands::shutdownBackup(const QDateTime& at) {
    if (!services_.prompts.askYesNo(
            "Sauvegarde",
            QString::fromUtf8(
                "Désirez vous faire une sauvegarde ?\n(si vous ne voulez plus que cette question "
                "vous soit posée allez dans l'onglet Parametre)")))
        return;
    const QString folder = backupFolder(services_.db.folder());
    // mkpath creates the backup folder and any missing parents.
    QDir().mkpath(folder);
    // An archive of the same name from another moment is kept: the name gets a
    // suffix. Within the same minute the later backup replaces the earlier.
    const QString archive = shutdownBackupPath(folder, at);
    backup::BackupFile writer;
    bool ok;
    {
        WaitCursor wait;
        wire(writer, "Sauvegarde", QString::fromUtf8("Sauvegarde des données en cours..."));
        // No reason is collected here, so the closing message only says whether the backup worked.
        ok = backupDataFolder(services_.db.folder(), archive, writer);
        progress_->end();
    }
    services_.prompts.information(
        "Fin de la sauvegarde",
        ok ? QString::fromUtf8("La sauvegarde a été effectuée")
           : QString::fromUtf8("Il y a eu un probleme, la sauvegarde n'a pas été effectuée"));
}

} // namespace app
