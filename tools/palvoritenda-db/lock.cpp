/*
 * Resolves the folder that a command argument works in, then takes that folder's lock for the
 * command. A lock held by another program becomes FolderInUse. A lock that cannot be taken at all
 * stops only exclusive commands; shared ones go on with the unlocked object.
 */
#include "lock.h"

namespace fs = std::filesystem;

namespace pdb {

fs::path folderOf(const fs::path& target) {
    std::error_code ec;
    if (fs::is_directory(target, ec)) return target;
    fs::path parent = target.parent_path();
    // A bare file name such as "a.dbf" has no parent, so it resolves to the current folder.
    return parent.empty() ? fs::path(".") : parent;
}

dbase::FolderLock lockFolder(const fs::path& folder, dbase::FolderLock::Mode mode,
                             const std::string& command) {
    auto lock = dbase::FolderLock::tryLock(folder, mode, "palvoritenda-db " + command);
    switch (lock.status()) {
    case dbase::FolderLock::Status::Locked:
        break;
    case dbase::FolderLock::Status::Held:
        throw FolderInUse("the data folder " + folder.string() + " is in use by " +
                          lock.holder().describe() + "; nothing was done, try again once it ends");
    case dbase::FolderLock::Status::Unavailable:
        if (mode == dbase::FolderLock::Mode::Exclusive)
            throw std::runtime_error("cannot lock the data folder: " + lock.error());
        break;
    }
    return lock;
}

} // namespace pdb
