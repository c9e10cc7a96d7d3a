#pragma once
// Offer records written as the site writes them: Windows-1252, CR LF.

#include "dbase/codepage.h"

#include <QByteArray>
#include <QStringList>
#include <string>

namespace importtest {

// Fields joined with "#"; a line break inside a field is given as "\n" and
// written CR LF, as in the site's files.
inline QByteArray record(const QStringList& fields) {
    QString text = fields.join(QLatin1Char('#'));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    const std::string bytes = dbase::fromUtf8(text.toStdString(), dbase::CodePage::Windows1252);
    return QByteArray(bytes.data(), qsizetype(bytes.size())) + "\r\n";
}

} // namespace importtest
