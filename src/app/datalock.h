#pragma once
// The application holds its data folder's lock for the whole run, from before
// the start-up pass until the process ends, so a second copy of the program or
// a palvoritenda-db command that changes files cannot write under it.

#include "dbase/folderlock.h"

#include <QString>
#include <optional>

namespace ui {
class Prompts;
}

namespace app {

// The exclusive lock on `dataFolder` for the run. Without a value, another
// program holds the folder: the user has been told through `prompts` and the
// run must end without touching anything. A folder that cannot take a lock
// file (read-only) gives an unlocked value: nothing can write there anyway.
std::optional<dbase::FolderLock> lockDataFolder(const QString& dataFolder, ui::Prompts& prompts);

// The message shown to a second run turned away by `holder`.
QString folderInUseMessage(const QString& dataFolder, const dbase::LockHolder& holder);

} // namespace app
