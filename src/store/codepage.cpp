/*
 * Turns Windows-1252 bytes into a QString by way of the table engine's UTF-8 conversion.
 */
#include "codepage.h"

#include "dbase/codepage.h"

#include <string_view>

namespace store {

QString fromWindows1252(QByteArrayView bytes) {
    return QString::fromStdString(dbase::toUtf8(
        std::string_view(bytes.data(), size_t(bytes.size())), dbase::CodePage::Windows1252));
}

} // namespace store
