#include "app/backups.h"

#include "backup/archive.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace app {

QString backupFolder(const QString& dataFolder) {
    return QDir(dataFolder).filePath("sauv") + '/';
}

bool writeBackup(const QString& dataFolder, const QString& archive, QString* why) {
    QDir().mkpath(QFileInfo(archive).absolutePath());
    const std::filesystem::path folder = QDir(dataFolder).absolutePath().toStdString();
    backup::BackupFile writer;
    writer.options.compressionLevel = backup::clMax;
    writer.options.maxSize = 1300000;
    writer.events.needDisk = [](const backup::DiskRequest&) { return backup::Answer::Ok; };
    writer.events.pendingEvents = [] { QCoreApplication::processEvents(); };
    QString message;
    writer.events.error = [&message](backup::ErrorCode, const std::string& text) {
        message = QString::fromStdString(text);
    };
    bool ok = false;
    try {
        ok = writer.backup({folder / "*.dbf", folder / "*.mdx", folder / "*.dbt"},
                           archive.toStdString());
    } catch (const std::exception& e) {
        message = QString::fromStdString(e.what());
    }
    if (!ok && why) *why = message.isEmpty() ? QStringLiteral("Cannot write to archive") : message;
    return ok;
}

} // namespace app
