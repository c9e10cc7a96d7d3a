/*
 * Backs the data folder's tables, indexes and memos up into an archive and restores them from one,
 * each through a caller's BackupFile whose error event is wrapped for the length of the call to
 * keep the last message. writeBackup drives backupDataFolder without prompts. The exit backup's
 * name comes from its time, and its path gets a suffix chosen against the files already in the
 * folder.
 */
#include "app/backups.h"

#include "store/database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace app {

namespace {

std::filesystem::path nativePath(const QString& path) {
    return std::filesystem::path(QDir(path).absolutePath().toStdString());
}

// Written within the minute of `at` or since (a backup may run past its minute).
bool writtenSince(const QFileInfo& file, const QDateTime& at) {
    // Seconds and milliseconds are dropped: at 14:07:40 the bound is 14:07:00, so a file modified
    // at 14:07:05 counts as written within the minute.
    const QDateTime minute(at.date(), QTime(at.time().hour(), at.time().minute()));
    return file.lastModified() >= minute;
}

} // namespace

QString backupFolder(const QString& dataFolder) {
    return QDir(dataFolder).filePath("sauv") + '/';
}

bool backupDataFolder(const QString& dataFolder, const QString& archive, backup::BackupFile& writer,
                      QString* why) {
    QDir().mkpath(QFileInfo(archive).absolutePath());
    const std::filesystem::path folder = nativePath(dataFolder);
    backup::useDataFolderCompression(writer.options);
    writer.options.maxSize = 1300000;
    QString message;
    auto reported = writer.events.error;
    // The wrapper keeps the last error text and still forwards to the caller's handler; it
    // captures locals by reference, so the original handler is put back before returning.
    writer.events.error = [&](backup::ErrorCode code, const std::string& text) {
        message = QString::fromStdString(text);
        if (reported) reported(code, text);
    };
    bool ok = false;
    try {
        ok = writer.backup({folder / "*.dbf", folder / "*.mdx", folder / "*.dbt"},
                           QFileInfo(archive).absoluteFilePath().toStdString());
    } catch (const std::exception& e) {
        message = QString::fromStdString(e.what());
    }
    writer.events.error = reported;
    if (!ok && why) *why = message;
    return ok;
}

bool writeBackup(const QString& dataFolder, const QString& archive, QString* why) {
    backup::BackupFile writer;
    // Every volume request is answered Ok, and pending events are processed during the work so the
    // application keeps responding.
    writer.events.needDisk = [](const backup::DiskRequest&) { return backup::Answer::Ok; };
    writer.events.pendingEvents = [] { QCoreApplication::processEvents(); };
    QString message;
    const bool ok = backupDataFolder(dataFolder, archive, writer, &message);
    // A failure that left no error text still gets a generic reason here.
    if (!ok && why) *why = message.isEmpty() ? QStringLiteral("Cannot write to archive") : message;
    return ok;
}

QStringList restoreReplacedFiles() {
    QStringList names = store::Database::tableFileNames();
    for (const char* table : {"compte", "offre", "offcpt", "bdvaleur"})
        names << QString(table) + ".jrn";
    return names;
}

RestoreResult restoreDataFolder(const QString& dataFolder, const QString& archive,
                                backup::BackupFile& reader, QString* why) {
    std::vector<std::string> replaced;
    for (const QString& name : restoreReplacedFiles())
        replaced.push_back(name.toStdString());
    QString message;
    auto reported = reader.events.error;
    reader.events.error = [&](backup::ErrorCode code, const std::string& text) {
        message = QString::fromStdString(text);
        if (reported) reported(code, text);
    };
    bool ok = false;
    // A missing archive is a failure, reported without calling restore.
    bool failed = !QFileInfo::exists(archive);
    if (failed)
        message = QStringLiteral("Cannot read archive");
    else
        try {
            ok = reader.restore(QFileInfo(archive).absoluteFilePath().toStdString(),
                                nativePath(dataFolder), replaced);
            // A false result with no recorded error code is a Cancel or a stop, giving Stopped;
            // with a code it gives Failed.
            failed = !ok && reader.lastError() != backup::ErrorCode::None;
        } catch (const std::exception& e) {
            message = QString::fromStdString(e.what());
            failed = true;
        }
    reader.events.error = reported;
    if (ok) return RestoreResult::Restored;
    if (failed) {
        if (why) *why = message.isEmpty() ? QStringLiteral("Cannot read archive") : message;
        return RestoreResult::Failed;
    }
    return RestoreResult::Stopped;
}

QString shutdownBackupName(const QDateTime& at) {
    const QDate d = at.date();
    const QTime t = at.time();
    return QString("sav%1%2%3%4%5.pvd")
        .arg(d.year())
        .arg(d.month())
        .arg(d.day())
        .arg(t.hour())
        .arg(t.minute());
}

QString shutdownBackupPath(const QString& folder, const QDateTime& at) {
    // chopped(4) drops the ".pvd" so that a suffix goes before the extension.
    const QString base = shutdownBackupName(at).chopped(4);
    // The loop ends at the first name that is free or was written since the minute of `at`: if
    // base.pvd was written at another minute and base_2.pvd does not exist, base_2.pvd is
    // returned.
    for (int n = 1;; ++n) {
        const QString name = n == 1 ? base + ".pvd" : QString("%1_%2.pvd").arg(base).arg(n);
        const QFileInfo existing(QDir(folder).filePath(name));
        if (!existing.exists() || writtenSince(existing, at)) return existing.absoluteFilePath();
    }
}

} // namespace app
