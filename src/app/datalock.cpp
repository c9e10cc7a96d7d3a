/*
 * Takes the data folder's exclusive lock for the run and, when another process holds it, tells the
 * user which one, both on the terminal and in a box.
 */
#include "app/datalock.h"

#include "ui/prompts.h"

#include <QFile>
#include <cstdio>

namespace app {

QString folderInUseMessage(const QString& dataFolder, const dbase::LockHolder& holder) {
    QString who;
    if (holder.program.empty()) {
        who = QStringLiteral("un autre programme");
    } else {
        who = QString::fromStdString(holder.program);
        // Process and host are added only for a named program, the host only when it differs from
        // this machine's, as in "palvoritenda-db (processus 4321 sur autre)".
        if (holder.pid > 0) {
            who += QStringLiteral(" (processus %1").arg(holder.pid);
            if (!holder.host.empty() && holder.host != dbase::FolderLock::hostName())
                who += QStringLiteral(" sur ") + QString::fromStdString(holder.host);
            who += QLatin1Char(')');
        }
    }
    return QStringLiteral("Palvoritenda est déjà ouvert sur ce dossier de données.\n"
                          "Il est utilisé par %1.\n\nDossier : %2")
        .arg(who, dataFolder);
}

std::optional<dbase::FolderLock> lockDataFolder(const QString& dataFolder, ui::Prompts& prompts) {
    auto lock = dbase::FolderLock::tryLock(QFile::encodeName(dataFolder).toStdString(),
                                           dbase::FolderLock::Mode::Exclusive, "Palvoritenda");
    // Any status other than Held, the unlocked value included, goes back to the caller unchanged;
    // Held means another process owns the folder.
    if (lock.status() != dbase::FolderLock::Status::Held) return lock;
    const QString message = folderInUseMessage(dataFolder, lock.holder());
    // Said on the terminal too, for a start from a script where no one sees the box.
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
    prompts.information(QStringLiteral("Palvoritenda"), message);
    return std::nullopt;
}

} // namespace app
