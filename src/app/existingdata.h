#pragma once
// Data brought into an empty data folder at its first start: the tables of
// another folder (an older machine's, another program's) or a backup archive.
// The source is only read. The tables are copied into a folder of their own
// inside the data folder, opened there (an unfinished change rolled back, the
// indexes written afresh), checked, counted, and only then take the place of
// the data folder's tables, all together.

#include "backup/archive.h"

#include <QString>

namespace app {

struct BroughtIn {
    qint64 accounts = 0;
    qint64 offers = 0;
    qint64 purchases = 0;
};

enum class BringInResult { Done, Stopped, Failed };

// The tables of `source` (compte, offre with its memo file, offcpt, bdvaleur;
// names in any case; a table it lacks comes empty) replace those of
// `dataFolder`, whose tables must be closed. Failed with a French reason in
// `why` (the engine's English message after it) when the source is busy, holds
// no table or a table that does not read as ours; the data folder is then as
// it was.
BringInResult bringInTables(const QString& source, const QString& dataFolder, BroughtIn& counts,
                            QString* why);

// The same from a backup archive, read through `reader` (its volume questions
// and events are the caller's). Stopped on a Cancel or a stop.
BringInResult bringInBackup(const QString& archive, const QString& dataFolder,
                            backup::BackupFile& reader, BroughtIn& counts, QString* why);

// A bring-in stopped by a crash: once its tables were all checked it is
// finished, before that it is forgotten. Run before the tables open.
void recoverBringingIn(const QString& dataFolder);

// The folder inside the data folder where brought tables wait.
inline constexpr const char* BringInFolderName = ".palvoritenda-reprise";

} // namespace app
