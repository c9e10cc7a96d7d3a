#pragma once
// Windows-1252 text of files that are not tables (the site's record files),
// read with the table engine's code-page tables: a byte reads as the same
// character there as in a table.

#include <QByteArrayView>
#include <QString>

namespace store {

QString fromWindows1252(QByteArrayView bytes);

} // namespace store
