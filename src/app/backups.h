#pragma once
// Backups of the data folder into the archive format: what is saved, and
// where the backups made by the program itself go.

#include <QString>

#include <functional>

namespace app {

// The folder of the backups the program makes itself: data folder + "sauv".
QString backupFolder(const QString& dataFolder);

// Writes every table, index and memo file of the data folder into `archive`
// (volumes of at most 1,300,000 bytes, each next one written without a
// question). False, with the archive's own message in `why`, when it could
// not be written whole; an older file of that name is then left as it was.
bool writeBackup(const QString& dataFolder, const QString& archive, QString* why);

} // namespace app
