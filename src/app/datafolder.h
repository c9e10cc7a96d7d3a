#pragma once
// The data folder holds the tables, the settings record, "doc" and "sauv".
// It is the executable's folder in production; tests pass their own.

#include <QString>

namespace app {

// The folder in the platform's separators, with a trailing separator.
QString dataFolderPath(const QString& folder);

} // namespace app
