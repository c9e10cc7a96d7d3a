#include "app/datafolder.h"

#include <QDir>

namespace app {

QString dataFolderPath(const QString& folder) {
    QString path = QDir::toNativeSeparators(QDir::cleanPath(QDir(folder).absolutePath()));
    if (!path.endsWith(QDir::separator())) path += QDir::separator();
    return path;
}

} // namespace app
