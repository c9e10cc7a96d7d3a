#pragma once
// Small text edits of typed and stored text.

#include <QChar>
#include <QString>

namespace store {

QString stripChar(const QString& text, QChar c);
QString stripSpaces(const QString& text);
// Line breaks to "<br>" (mode 1) or a blank (mode 2), one after the last character too.
QString joinLines(const QString& text, int mode);

} // namespace store
