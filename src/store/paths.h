#pragma once
// Folders and file names.

#include <QString>

namespace store {

// The executable's folder, ending with a separator (the data folder in production).
QString programFolder();
// The account documents folder of a data folder.
QString documentFolder(const QString& dataFolder);
// The part of a path after its last separator.
QString fileNameOf(const QString& path);

} // namespace store
