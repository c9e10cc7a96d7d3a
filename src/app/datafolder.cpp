#include "app/datafolder.h"

#include <QCoreApplication>
#include <QDir>

namespace app {

QString dataFolderPath(const QString& folder) {
    QString path = QDir::toNativeSeparators(QDir::cleanPath(QDir(folder).absolutePath()));
    if (!path.endsWith(QDir::separator())) path += QDir::separator();
    return path;
}

QString programFolder() {
    return dataFolderPath(QCoreApplication::applicationDirPath());
}

} // namespace app
