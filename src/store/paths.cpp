/*
 * Builds folder and file names from the application's folder, a data folder, or a path using
 * either slash kind.
 */
#include "paths.h"

#include <QCoreApplication>

#include <algorithm>

namespace store {

QString programFolder() {
    QString dir = QCoreApplication::applicationDirPath();
    return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

QString documentFolder(const QString& dataFolder) {
    QString f = dataFolder;
    if (!f.isEmpty() && !f.endsWith(QLatin1Char('/'))) f += QLatin1Char('/');
    return f + QStringLiteral("doc");
}

QString fileNameOf(const QString& path) {
    int cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    // Without a separator, the cut is -1 and the whole path comes back.
    return path.mid(cut + 1);
}

} // namespace store
