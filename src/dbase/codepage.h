#pragma once
// Text in table files is single-byte (Windows-1252 or an OEM code page); the
// rest of the program speaks UTF-8. The conversion happens here and nowhere else.

#include <optional>
#include <string>
#include <string_view>

namespace dbase {

enum class CodePage { Windows1252, Cp850, Cp437 };

std::string toUtf8(std::string_view bytes, CodePage cp);
// The same into `out` (replacing its content), to reuse its storage.
void toUtf8(std::string_view bytes, CodePage cp, std::string& out);
// A character the code page lacks becomes '?'.
std::string fromUtf8(std::string_view text, CodePage cp);

// The language-driver mark (header byte 29) we write, and the code page a mark
// stands for: the dBASE/BDE driver ids (0x57, 0x0E, 0x1B...) and the code-page
// family (0x01, 0x02, 0x03). Nothing for 0 (unmarked) and for marks of code
// pages we do not read.
unsigned char languageDriverFor(CodePage cp);
std::optional<CodePage> codePageForLanguageDriver(unsigned char id);

} // namespace dbase
