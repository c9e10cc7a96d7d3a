/*
 * Tests the conversion between UTF-8 and the single-byte code pages, and how an opened table picks
 * its code page. fromUtf8 and toUtf8 must undo each other for text the code page can hold, and
 * anything else becomes '?'. languageDriverFor and codePageForLanguageDriver map header marks to
 * code pages and back. The last test patches the mark in a freshly created file and checks that
 * opening prefers that mark over the caller's fallback, with Cp437 when neither is given.
 */
#include "dbase/codepage.h"
#include "dbase/table.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

using namespace dbase;

// Each case is checked both ways, so an encoding that only works in one direction still fails.
TEST(CodePage, AccentedTextInBothCodePages) {
    struct Case {
        CodePage cp;
        std::string utf8;
        std::string bytes;
    } cases[] = {
        {CodePage::Windows1252, "Crème brûlée",
         "Cr\xE8me br\xFBl\xE9"
         "e"},
        {CodePage::Windows1252, "ÉLÉPHANT À ÇA",
         "\xC9L\xC9PHANT \xC0 \xC7"
         "A"},
        {CodePage::Windows1252, "5 €", "5 \x80"},
        {CodePage::Windows1252, "Œuvre « ok »", "\x8Cuvre \xAB ok \xBB"},
        {CodePage::Cp850, "Crème brûlée",
         "Cr\x8Ame br\x96l\x82"
         "e"},
        {CodePage::Cp850, "ÉLÉPHANT À ÇA",
         "\x90L\x90PHANT \xB7 \x80"
         "A"},
        {CodePage::Cp850, "ôù", "\x93\x97"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(fromUtf8(c.utf8, c.cp), c.bytes);
        EXPECT_EQ(toUtf8(c.bytes, c.cp), c.utf8);
    }
}

TEST(CodePage, MissingCharactersBecomeQuestionMarks) {
    EXPECT_EQ(fromUtf8("5 € Œ", CodePage::Cp850), "5 ? ?");
    EXPECT_EQ(fromUtf8("日本", CodePage::Windows1252), "??");
    EXPECT_EQ(fromUtf8("a\xFF"
                       "b",
                       CodePage::Windows1252),
              "a?b");                                             // malformed UTF-8
    // A truncated three-byte sequence gives one '?' for each of its two leftover bytes, unlike the
    // single stray byte above.
    EXPECT_EQ(fromUtf8("\xE2\x82", CodePage::Windows1252), "??"); // cut sequence
}

TEST(CodePage, EveryByteSurvivesARoundTrip) {
    for (auto cp : {CodePage::Windows1252, CodePage::Cp850, CodePage::Cp437}) {
        std::string all;
        // Byte zero is left out, and every other byte must come back unchanged, so no two bytes
        // may decode to the same character.
        for (int b = 1; b < 256; ++b)
            all += static_cast<char>(b);
        EXPECT_EQ(fromUtf8(toUtf8(all, cp), cp), all);
    }
}

TEST(CodePage, LanguageDriverMarks) {
    EXPECT_EQ(languageDriverFor(CodePage::Windows1252), 0x57);
    EXPECT_EQ(languageDriverFor(CodePage::Cp850), 0x0E);
    EXPECT_EQ(codePageForLanguageDriver(0x58), CodePage::Windows1252);
    EXPECT_EQ(codePageForLanguageDriver(0x1D), CodePage::Cp850);
    EXPECT_EQ(codePageForLanguageDriver(0x1B), CodePage::Cp437);
    // A zero mark counts as no mark, so the caller's fallback decides.
    EXPECT_EQ(codePageForLanguageDriver(0x00), std::nullopt);
    EXPECT_EQ(codePageForLanguageDriver(0x26), std::nullopt); // cp866, not read here
}

TEST(CodePage, ATablesOwnMarkWinsAndAnUnmarkedTableTakesWhatItsCallerSays) {
    using CP = CodePage;
    const struct {
        unsigned char mark;
        std::optional<CP> unmarked;
        CP expected;
    } cases[] = {
        {0x57, CP::Cp850, CP::Windows1252}, {0x02, CP::Windows1252, CP::Cp850},
        {0x1B, CP::Windows1252, CP::Cp437}, {0x00, CP::Windows1252, CP::Windows1252},
        {0x00, CP::Cp850, CP::Cp850},       {0x00, std::nullopt, CP::Cp437},
        {0x26, CP::Cp850, CP::Cp850}, // a code page we do not read counts as no mark
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mark));
        testsupport::TempDir dir;
        const auto path = dir / "t.dbf";
        Table::create(path, {{"T", 'C', 10, 0}}, CP::Windows1252);
        std::string bytes = testsupport::readFile(path);
        // Offset 29 of the header holds the mark, so overwriting it after create replaces the mark
        // create wrote with this case's mark.
        bytes[29] = static_cast<char>(c.mark);
        testsupport::writeFile(path, bytes);
        {
            auto t = Table::open(path, OpenOptions{c.unmarked, false});
            EXPECT_EQ(t->codePage(), c.expected);
            t->append({Value::text("ÉTÉ où")});
            // "ÉTÉ où" is six characters, one byte each in these code pages, so the first 6 bytes
            // of the 10-wide field hold the whole text.
            EXPECT_EQ(t->rawField(t->recordView(1), 0).substr(0, 6),
                      fromUtf8("ÉTÉ où", c.expected));
        }
        auto t = Table::open(path, OpenOptions{c.unmarked, true});
        EXPECT_EQ(t->values(1)[0].toText(), "ÉTÉ où");
        // Reopening and appending leave the patched mark as it was, including 0x00 and 0x26.
        EXPECT_EQ(t->languageDriver(), c.mark);
    }
}
