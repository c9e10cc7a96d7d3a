#pragma once
// "Faire Une sauvegarde", "Recharger une sauvegarde" and the backup offered
// when quitting: dialogs, volume questions, the progress window, messages.

#include "ui/services.h"

#include <QDateTime>
#include <QObject>

#include <functional>

class QWidget;

namespace backup {
class BackupFile;
}

namespace app {

class TfProgression;

class BackupCommands : public QObject {
    Q_OBJECT
public:
    // `reopen` opens the tables again and refills the lists after a restore,
    // whether or not it succeeded.
    BackupCommands(const ui::Services& services, QWidget* window, std::function<void()> reopen);

    void makeBackup();
    void restoreBackup();
    // The question at exit and, on Yes, the backup into the "sauv" folder.
    void shutdownBackup(const QDateTime& at = QDateTime::currentDateTime());

    TfProgression* progressWindow() const { return progress_; }

private:
    // The archive's events wired to the prompts and the progress window.
    void wire(backup::BackupFile& file, const QString& title, const QString& caption);

    const ui::Services& services_;
    std::function<void()> reopen_;
    TfProgression* progress_;
};

} // namespace app
