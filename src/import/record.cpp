#include "import/record.h"

#include "store/codepage.h"

#include <QFile>

namespace import {

QByteArray joinedForm(const QByteArray& bytes) {
    QByteArray joined;
    joined.reserve(bytes.size());
    QByteArray line;
    bool anyLine = false;
    auto endLine = [&] {
        if (anyLine) joined += char(0xA3);
        joined += line;
        line.clear();
        anyLine = true;
    };
    for (char c : bytes) {
        if (c == 0x1A) break;
        if (c == '\n') continue;
        if (c == '\r')
            endLine();
        else
            line += c;
    }
    // A last line without its CR still counts; an empty one does not exist.
    if (!line.isEmpty()) endLine();
    return joined;
}

RecordFields RecordFields::fromBytes(const QByteArray& bytes) {
    RecordFields r;
    const QByteArray joined = joinedForm(bytes);
    // The reader hands out the first line that is not blank; the joined form
    // is the only line, so a blank one leaves every field empty.
    bool blank = true;
    for (char c : joined)
        if (c != ' ' && c != '\t') blank = false;
    if (blank) return r;
    const QString text = store::fromWindows1252(joined);
    r.fields_ = text.split(QLatin1Char('#'));
    return r;
}

RecordFields RecordFields::fromFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return fromBytes(f.readAll());
}

QString RecordFields::field(int n) const {
    return n >= 1 && n <= fields_.size() ? fields_.at(n - 1) : QString();
}

bool wholeNumber(const QString& text, qint64* value) {
    int i = 0;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) ++i;
    if (i == text.size() || text.size() - i > 18) return false;
    for (int j = i; j < text.size(); ++j)
        if (text[j] < QLatin1Char('0') || text[j] > QLatin1Char('9')) return false;
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (ok && value) *value = v;
    return ok;
}

} // namespace import
