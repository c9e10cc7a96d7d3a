#include "ui/desktop.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace ui {

bool QtDesktop::openFile(const QString& path) {
    // The handler would report a missing file in its own window; callers want silence.
    if (!QFileInfo::exists(path)) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool QtDesktop::openAddress(const QString& address) {
    QUrl url(address, QUrl::TolerantMode);
    if (!url.isValid() || url.isEmpty()) return false;
    return QDesktopServices::openUrl(url);
}

} // namespace ui
