#pragma once
// The data folder's lock for one command: exclusive for commands that change
// files, shared for those that only read them.

#include "command.h"
#include "dbase/folderlock.h"

#include <filesystem>
#include <stdexcept>
#include <string>

namespace pdb {

// Thrown when another program holds the folder; main() says so and exits with
// kFolderInUse, before the command has touched anything.
class FolderInUse : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The folder a DIR|FILE argument works in.
std::filesystem::path folderOf(const std::filesystem::path& target);

// Locks `folder` for `command` ("sql", "pack") or throws FolderInUse. An
// exclusive lock that cannot be taken at all throws std::runtime_error; a
// shared one goes on unlocked (a folder never written under a lock, or one
// that cannot be written).
dbase::FolderLock lockFolder(const std::filesystem::path& folder, dbase::FolderLock::Mode mode,
                             const std::string& command);

} // namespace pdb
