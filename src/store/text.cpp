/*
 * Edits copies of the given text: removing every copy of a character, or turning line breaks into
 * separators.
 */
#include "text.h"

namespace store {

QString stripChar(const QString& text, QChar c) {
    QString s = text;
    s.remove(c);
    return s;
}

QString stripSpaces(const QString& text) {
    return stripChar(text, QLatin1Char(' '));
}

QString joinLines(const QString& text, int mode) {
    const QString sep = mode == 1 ? QStringLiteral("<br>") : QStringLiteral(" ");
    QString out;
    // Each break character gets its own separator, and any mode but 1 gives a blank, so "a\r\nb"
    // in mode 2 becomes "a  b "; an empty text stays empty.
    for (int i = 0; i < text.size(); ++i) {
        QChar c = text.at(i);
        bool lineBreak = c == QLatin1Char('\r') || c == QLatin1Char('\n');
        if (!lineBreak) out += c;
        if (lineBreak || i == text.size() - 1) out += sep;
    }
    return out;
}

} // namespace store
