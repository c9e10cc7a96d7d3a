#pragma once
// Finding the tables a command works on, and what is known about each.

#include "dbase/tag.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace pdb {

// The table files of a folder, sorted, or the one table a file names (an index
// or memo file stands for its table). Throws, naming `target`, when it is
// neither a folder nor such a file.
std::vector<std::filesystem::path> tableFiles(const std::filesystem::path& target);

// The tags a table's index should have: the application's for its four
// tables, otherwise those of the index file already beside it (none without one).
std::vector<dbase::TagDef> tagsFor(const std::filesystem::path& dbf);

// Runs `work` on each table of tableFiles(target); a failure is reported on
// standard error with the command's and the file's name and the others go on.
// Returns the exit code.
int forEachTable(const std::string& command, const std::filesystem::path& target,
                 const std::function<void(const std::filesystem::path&)>& work);

} // namespace pdb
