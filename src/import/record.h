#pragma once
// The site's record files: Windows-1252 text whose lines are joined into one
// with "£" between them, then cut at every "#" into numbered fields.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace import {

// All lines of `bytes` joined with "£" (0xA3) between them: a CR ends a
// line, an LF is dropped wherever it stands, a Ctrl-Z ends the file. A file
// whose lines end with LF alone is thus one line.
QByteArray joinedForm(const QByteArray& bytes);

class RecordFields {
public:
    RecordFields() = default;
    static RecordFields fromBytes(const QByteArray& bytes);
    // An unreadable file reads as an empty one.
    static RecordFields fromFile(const QString& path);

    // Field n (from 1); "" past the last field.
    QString field(int n) const;
    int count() const { return int(fields_.size()); }

private:
    QStringList fields_;
};

// A decimal whole number: an optional sign and digits, nothing else.
bool wholeNumber(const QString& text, qint64* value);

} // namespace import
