#pragma once
// Backups of the data folder into the archive format: what is saved, where the
// backups made by the program itself go, and the all-or-nothing restore.

#include "backup/archive.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace app {

// The folder of the backups the program makes itself: data folder + "sauv".
QString backupFolder(const QString& dataFolder);

// Writes every table, index and memo file of the data folder into `archive`
// through `writer`, whose events (volume questions, progress) the caller set:
// volumes of at most 1,300,000 bytes at the strongest compression. The tables
// may stay open. False when the archive was not completed (an error, with the
// archive's own message in `why`, a Cancel or a stop, `why` left empty); an
// older file of that name is then left as it was.
bool backupDataFolder(const QString& dataFolder, const QString& archive, backup::BackupFile& writer,
                      QString* why = nullptr);

// The same without a window: each next volume is written without a question.
bool writeBackup(const QString& dataFolder, const QString& archive, QString* why);

// The files a restore replaces though the archive may not bring them back: the
// tables, their indexes and memos, and the journals of unfinished changes (one
// left beside a restored table would be rolled into it at the next open).
QStringList restoreReplacedFiles();

enum class RestoreResult { Restored, Stopped, Failed };

// Restores `archive` into the data folder, all or nothing: the archive is read
// whole into a staging folder before any file is replaced. The tables must be
// closed. On Stopped (Cancel at a volume question, a stop) and Failed (with the
// archive's own message in `why`) the folder is as it was.
RestoreResult restoreDataFolder(const QString& dataFolder, const QString& archive,
                                backup::BackupFile& reader, QString* why = nullptr);

// "sav" + year, month, day, hour, minute without leading zeros + ".pvd".
QString shutdownBackupName(const QDateTime& at);
// Where the backup at exit made at `at` goes in `folder`: the plain name, unless
// a file of that name was written at another minute (names without leading zeros
// coincide, 1 November and 11 January); then the first of "_2", "_3"... that is
// free or was itself written within the same minute, which it replaces.
QString shutdownBackupPath(const QString& folder, const QDateTime& at);

} // namespace app
