// The joined-form reader and its fields.

#include "import/offer_import.h"
#include "import/record.h"
#include "support/tempdir.h"

#include <QFile>
#include <gtest/gtest.h>

using import::RecordFields;

namespace {

// Each line end, whether CR LF, a lone CR or LF CR, becomes one 0xA3 byte; a bare LF is dropped;
// the last line end before the end of the text leaves nothing; Ctrl-Z stops reading, taking the
// line end just before it too.
TEST(JoinedForm, LinesEndAtCrLfIsDroppedCtrlZEndsTheFile) {
    struct Case {
        QByteArray bytes, joined;
    } cases[] = {
        {"", ""},
        {"a\r\nb\r\n", "a\xA3"
                       "b"},
        {"a\rb", "a\xA3"
                 "b"},
        {"a\nb\n", "ab"}, // LF-only lines are one line
        {"\r\n", ""},
        {"a\r\n\r\nb", "a\xA3\xA3"
                       "b"},
        {"a\r\n\r\n", "a\xA3"},
        {"\n\ra", "\xA3"
                  "a"},
        {"a\x1A"
         "b\r\nc",
         "a"},
        {"a\r\n\x1A\r\nb", "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        EXPECT_EQ(import::joinedForm(c.bytes), c.joined);
    }
}

// A leading '#' makes field 1 empty and '##' an empty field 3; field 4 holds both a written 0xA3
// byte and a CR LF, each read as £. Numbers past the last field, 0 and -1 all give empty text.
TEST(RecordFields, FieldsAreCutAtEveryHashAndNumberedFromOne) {
    RecordFields r = RecordFields::fromBytes("#a##b\xA3\r\nc\xE9");
    EXPECT_EQ(r.field(1), "");
    EXPECT_EQ(r.field(2), "a");
    EXPECT_EQ(r.field(3), "");
    // A pound sign written in the text reads as a line break, like the real one.
    EXPECT_EQ(r.field(4), QString::fromUtf8("b££cé"));
    EXPECT_EQ(r.field(5), "");
    EXPECT_EQ(r.field(0), "");
    EXPECT_EQ(r.field(-1), "");

    // Blank input, whitespace only or Ctrl-Z first, gives no fields at all.
    for (QByteArray blank : {QByteArray(), QByteArray(" \t \r\n"), QByteArray("\x1A#1#2")}) {
        RecordFields empty = RecordFields::fromBytes(blank);
        EXPECT_EQ(empty.count(), 0);
        EXPECT_EQ(empty.field(1), "");
    }
}

// Bytes 0x80-0x9F are Windows-1252's letters and signs, not Latin-1's
// control characters, as in the tables.
TEST(RecordFields, TextIsWindows1252) {
    RecordFields r = RecordFields::fromBytes("\x80 5#\x9Cuvre\x85#\x8C#\x93x\x94");
    EXPECT_EQ(r.field(1), QString::fromUtf8("€ 5"));
    EXPECT_EQ(r.field(2), QString::fromUtf8("œuvre…"));
    EXPECT_EQ(r.field(3), QString::fromUtf8("Œ"));
    EXPECT_EQ(r.field(4), QString::fromUtf8("“x”"));
}

// Only ASCII digits with an optional leading sign count; leading zeros are fine, while spaces,
// letters, hex, exponents, a bare sign, other scripts' digits and the 19-digit value are refused.
TEST(RecordFields, WholeNumbersAreDecimalDigitsWithAnOptionalSign) {
    struct Case {
        const char* text;
        bool ok;
        qint64 value;
    } cases[] = {{"1234", true, 1234}, {"007", true, 7},  {"-5", true, -5},
                 {"+5", true, 5},      {"", false, 0},    {"12a", false, 0},
                 {" 12", false, 0},    {"$1F", false, 0}, {"1e3", false, 0},
                 {"-", false, 0},      {"٣", false, 0},   {"1234567890123456789", false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // v starts at -99 and is compared only for accepted text, so what a refused call leaves in
        // it is not checked.
        qint64 v = -99;
        EXPECT_EQ(import::wholeNumber(QString::fromUtf8(c.text), &v), c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
    }
}

// readIndexRecord returns field 1 as a whole number, or 0 when it is not one, when the file is
// empty or missing, or when the first line is empty; the file is deleted each time.
TEST(IndexRecord, FieldOneOrZeroAndTheFileIsDeleted) {
    testsupport::TempDir dir;
    const QString file = QString::fromStdString((dir / "pvd.txt").string());
    struct Case {
        std::string bytes;
        qint64 expected;
    } cases[] = {{"12345#x#y\r\n", 12345}, {"abc#1\r\n", 0}, {"", 0}, {"\r\n98\r\n", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        testsupport::writeFile(dir / "pvd.txt", c.bytes);
        EXPECT_EQ(import::readIndexRecord(file), c.expected);
        EXPECT_FALSE(QFile::exists(file));
    }
    EXPECT_EQ(import::readIndexRecord(file), 0); // no file at all
}

// Keys match as whole words in any case, with CR and hyphens separating words; a key can give a
// different handler name, as ZI DE MITRY gives FACONNAGE DE BRY, and with two keys, as SOGEC then
// CUSTOM, the later table entry wins.
TEST(ClaimsHandler, KeysCountAsWholeWordsAndTheLastInTableOrderWins) {
    struct Case {
        const char* address;
        const char* handler;
    } cases[] = {
        {"SOGEC OPERATION PRINCIPALE", "SOGEC"}, // not "IP" inside PRINCIPALE
        {"Société IP\rBP 12", "IP"},
        {"sogec\rprincipale", "SOGEC"},
        {"SOFT MARKETING", "SOFT MARKETING"},
        {"ZI DE MITRY", "FACONNAGE DE BRY"},
        {"OZOIR LA FERRIERE", "SOFRAP"},
        {"77330 OZOIR-LA-FERRIERE", "SOFRAP"},
        {"LP GESTION\rCEDEX", "LP GESTION"},
        {"SOGEC\rCUSTOM", "CUSTOM CD"},
        {"CUSTOMER SERVICE", ""},
        {"SOFRAPCO", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(import::claimsHandler(QString::fromUtf8(c.address)), QString(c.handler));
    }
}

// Flags are belgian, odr, sor, partial. A turned-off kind is still named but flagged rejected, Bon
// plan is rejected whatever the flags, 100% passes with odr off, all-caps SATISFAIT gives SAT, and
// an unknown word comes back upper-cased.
TEST(OfferType, MappingAcceptanceAndBelgianTypes) {
    struct Case {
        const char* word;
        bool belgian, odr, sor, partial;
        const char* type;
        bool rejected;
    } cases[] = {
        {"Satisfait ou remboursé", false, true, true, true, "SOR", false},
        {"satisfait", true, true, true, true, "BSR", false},
        {"1er produit remboursé", false, true, true, true, "ODR", false},
        {"1er produit remboursé", true, true, true, true, "BOD", false},
        {"Partiel", false, true, true, true, "PAR", false},
        {"Partiel", true, true, true, true, "BPA", false},
        {"SATISFAIT", false, true, false, true, "SAT", false},
        {"Remise immédiate", false, true, true, true, "REM", false},
        {"100%", false, false, true, true, "100", false},
        {"odr", false, false, true, true, "ODR", true},
        {"Satisfait", true, true, false, true, "BSR", true},
        {"partiel", false, true, true, false, "PAR", true},
        {"Bon plan 2 pour 1", false, true, true, true, "BON", true},
        {"Bon plan", true, true, true, true, "BON", true},
        {"", false, true, true, true, "", false},
        {"éco", false, true, true, true, "ÉCO", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        bool rejected = false;
        import::ImportOptions o{c.belgian, c.odr, c.sor, c.partial};
        EXPECT_EQ(import::offerType(QString::fromUtf8(c.word), o, &rejected),
                  QString::fromUtf8(c.type));
        EXPECT_EQ(rejected, c.rejected);
    }
}

// Letters whose capital exists in Windows-1252, such as œ and ÿ, are raised; ß and µ are expected
// to stay as they are.
TEST(OfferType, UpperCaseStaysInsideTheCodePage) {
    EXPECT_EQ(import::codePageUpper(QString::fromUtf8("crème brûlée œuf ÿ ß µ")),
              QString::fromUtf8("CRÈME BRÛLÉE ŒUF Ÿ ß µ"));
}

} // namespace
