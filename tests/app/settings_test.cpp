/*
 * Checks the fixed 376-byte settings record and the file that holds it. The record tests build the
 * expected bytes by hand with put, compare them with Settings::toRecord, then feed bytes back
 * through Settings::fromRecord, including cut texts, leftover bytes and overlong lengths. The file
 * tests call app::readSettingsFile and app::writeSettingsFile on temporary folders and on a small
 * disk. A failed write must keep the earlier file. The last test checks how the data folder path
 * and the settings file path are formed.
 */
#include "app/datafolder.h"
#include "app/settings.h"
#include "support/qtprint.h"
#include "support/smalldisk.h"
#include "support/tempdir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using app::Settings;

// Writes bytes of a string literal (embedded zeros included) at an offset.
template <size_t N> void put(std::string& record, size_t at, const char (&bytes)[N]) {
    // Copies exactly N - 1 bytes, leaving out the literal's closing zero. Because the count is
    // given, zeros inside the literal are kept, where a C-string copy would stop at the first one.
    record.replace(at, N - 1, bytes, N - 1);
}

std::string bytesOf(const QByteArray& a) {
    return a.toStdString();
}

QString qpath(const std::filesystem::path& p) {
    return QString::fromStdString(p.string());
}

// Bytes worked out by hand: IEEE doubles little-endian, strings as length
// byte + Windows-1252 text, zeros everywhere else.
TEST(SettingsRecord, DefaultsAsBytes) {
    // Each field that is not put below stays zero. The single byte at 364 is the one
    // askBackupOnExit uses, so it is zero in knownBytes, where that flag is off.
    std::string expected(376, '\0');
    put(expected, 0, "\x03PVD");
    put(expected, 4, "\x01\0\0\0");
    put(expected, 8, "\xCD\xCC\xCC\xCC\xCC\xCC\xDC\x3F"); // 0.45
    put(expected, 16, "\0\0\0\0\0\0\x14\x40");            // 5.0
    put(expected, 24, "\0\0\0\0\0\0\x24\x40");            // 10.0
    expected[364] = 1;

    Settings s;
    s.takeDefaults();
    EXPECT_EQ(bytesOf(s.toRecord()), expected);
}

// Gives each field a distinct value, so any shifted offset shows up. The names carry non-ASCII
// letters, each of which must become one Windows-1252 byte.
Settings knownValues() {
    Settings s;
    s.marker = 7;
    s.stampPrice = 0.5;
    s.envelopeX = 2.5;
    s.envelopeY = 12.75;
    s.smtpServer = "smtp.exemple.fr";
    s.senderAddress = QString::fromUtf8("rené@exemple.fr");
    s.senderName = QString::fromUtf8("Zoé Müller €");
    s.smtpPort = 587;
    s.origin = Settings::BelgianSite;
    s.orientation = Settings::Vertical;
    s.left = 100;
    s.top = 50;
    s.width = 800;
    s.height = 600;
    s.accountColumns = {210, 260};
    for (int i = 0; i < 8; ++i)
        s.offerColumns[i] = 0x41 + i;
    for (int i = 0; i < 8; ++i)
        s.purchaseColumns[i] = 0x61 + i;
    s.askBackupOnExit = false;
    return s;
}

std::string knownBytes() {
    // smtpServer is a length byte at 32 plus 50 text bytes (33..82), senderAddress is 83 plus 100
    // (84..183), and senderName is 184 plus 50 (185..234). Byte 235 is unused, and the 32-bit
    // little-endian integers start at 236.
    std::string b(376, '\0');
    put(b, 0, "\x03PVD");
    put(b, 4, "\x07\0\0\0");
    put(b, 8, "\0\0\0\0\0\0\xE0\x3F");    // 0.5
    put(b, 16, "\0\0\0\0\0\0\x04\x40");   // 2.5
    put(b, 24, "\0\0\0\0\0\x80\x29\x40"); // 12.75
    put(b, 32, "\x0Fsmtp.exemple.fr");
    put(b, 83, "\x0Fren\xE9@exemple.fr");
    put(b, 184, "\x0CZo\xE9 M\xFCller \x80"); // the euro sign is Windows-1252's 0x80
    put(b, 236, "\x4B\x02\0\0");              // 587
    put(b, 240, "\x02\0\0\0");
    put(b, 244, "\x01\0\0\0");
    put(b, 248, "\x64\0\0\0");
    put(b, 252, "\x32\0\0\0");
    put(b, 256, "\x20\x03\0\0");
    put(b, 260, "\x58\x02\0\0");
    // The two account widths, 210 = 0xD2 and 260 = 0x104, are consecutive 32-bit values. Bytes
    // 272..283 stay zero.
    put(b, 264, "\xD2\0\0\0\x04\x01\0\0");
    put(b, 284, "A\0\0\0B\0\0\0C\0\0\0D\0\0\0E\0\0\0F\0\0\0G\0\0\0H\0\0\0");
    put(b, 324, "a\0\0\0b\0\0\0c\0\0\0d\0\0\0e\0\0\0f\0\0\0g\0\0\0h\0\0\0");
    return b;
}

TEST(SettingsRecord, KnownValuesAsBytesAndBack) {
    EXPECT_EQ(bytesOf(knownValues().toRecord()), knownBytes());

    Settings back = Settings::fromRecord(QByteArray::fromStdString(knownBytes()));
    EXPECT_EQ(back.toRecord(), knownValues().toRecord());
    EXPECT_EQ(back.senderName, QString::fromUtf8("Zoé Müller €"));
    EXPECT_TRUE(back.isBelgianOrigin());
    EXPECT_TRUE(back.isVertical());
}

// Longer texts are cut to their field: 120 characters become 100 for senderAddress and 60 become
// 50 for smtpServer, while the record stays 376 bytes.
TEST(SettingsRecord, TextsAreCutToTheirCapacity) {
    Settings s;
    s.senderAddress = QString(120, 'a');
    s.smtpServer = QString(60, 'b');
    QByteArray r = s.toRecord();
    EXPECT_EQ(static_cast<unsigned char>(r[83]), 100);
    EXPECT_EQ(r.mid(84, 100), QByteArray(100, 'a'));
    EXPECT_EQ(static_cast<unsigned char>(r[32]), 50);
    EXPECT_EQ(r.mid(33, 50), QByteArray(50, 'b'));
    EXPECT_EQ(r.size(), 376);
}

// Files written by earlier programs leave memory leftovers after texts and in
// reserved areas, and may carry lengths beyond a field's capacity.
TEST(SettingsRecord, ReadsPastLeftoversAndOverlongLengths) {
    // Offsets 50, 60 and 82 lie past the 15-character server name, and the others lie in unused
    // gaps. None of them may change a decoded value.
    std::string b = knownBytes();
    for (size_t i : {50u, 60u, 82u, 235u, 272u, 283u, 316u, 356u, 370u})
        b[i] = '\x5A';
    b[184] = '\xFF'; // length 255 in a field of 50
    Settings s = Settings::fromRecord(QByteArray::fromStdString(b));
    EXPECT_EQ(s.smtpServer, QString("smtp.exemple.fr"));
    // The length of 255 is capped at the field's 50 bytes, so the 12-character name is followed by
    // 38 more bytes of its field.
    EXPECT_EQ(s.senderName.size(), 50);
    EXPECT_TRUE(s.senderName.startsWith(QString::fromUtf8("Zoé Müller €")));
    EXPECT_EQ(s.smtpPort, 587);
    EXPECT_EQ(s.offerColumns[0], 0x41);
}

// A size of -1 creates nothing and -2 creates a folder. Any other size writes that many leading
// bytes of the known record followed by 40 filler bytes. A failed read deletes a short or empty
// file but leaves a folder, and then applies the defaults while smtpPort keeps 25.
TEST(SettingsFile, MissingShortLongAndUnreadableFiles) {
    struct Case {
        const char* name;
        int size; // -1: no file, -2: a folder in its place
        bool read;
        bool fileRemains;
    };
    const Case cases[] =
        {
            {"missing", -1, false, false},    {"short", 100, false, false},
            {"empty", 0, false, false},       {"exact", 376, true, true},
            {"longer", 376 + 40, true, true}, // only the first record counts
            {"folder", -2, false, true},
        };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        QString path = qpath(dir / "PALVORITENDA.PAR");
        if (c.size == -2) QDir().mkpath(path);
        if (c.size >= 0) {
            std::string bytes = knownBytes() + std::string(40, '\x11');
            testsupport::writeFile(dir / "PALVORITENDA.PAR", bytes.substr(0, c.size));
        }
        Settings s;
        s.smtpPort = 25; // defaults leave the other fields alone
        EXPECT_EQ(app::readSettingsFile(path, s), c.read);
        EXPECT_EQ(QFileInfo::exists(path), c.fileRemains);
        if (c.read) {
            EXPECT_EQ(s.toRecord(), knownValues().toRecord());
        } else {
            EXPECT_EQ(s.stampPrice, 0.45);
            EXPECT_EQ(s.envelopeX, 5.0);
            EXPECT_EQ(s.envelopeY, 10.0);
            EXPECT_EQ(s.marker, 1);
            EXPECT_TRUE(s.askBackupOnExit);
            EXPECT_EQ(s.smtpPort, 25);
        }
    }
}

// The 500-byte file must end up as exactly the 376 record bytes. Writing fails when a folder has
// the file's name or when the parent folder does not exist.
TEST(SettingsFile, WriteReplacesTheFileAndReportsFailure) {
    testsupport::TempDir dir;
    QString path = qpath(dir / "PALVORITENDA.PAR");
    testsupport::writeFile(dir / "PALVORITENDA.PAR", std::string(500, 'x'));
    ASSERT_TRUE(app::writeSettingsFile(path, knownValues()));
    EXPECT_EQ(testsupport::readFile(dir / "PALVORITENDA.PAR"), knownBytes());

    QDir().mkpath(qpath(dir / "folder" / "PALVORITENDA.PAR"));
    EXPECT_FALSE(app::writeSettingsFile(qpath(dir / "folder" / "PALVORITENDA.PAR"), knownValues()));
    EXPECT_FALSE(
        app::writeSettingsFile(qpath(dir / "missing" / "PALVORITENDA.PAR"), knownValues()));
}

// On a full disk the write fails and the settings written before stay (a
// commit without a flush would leave an empty file, read as defaults).
TEST(SettingsFile, AFullDiskKeepsTheFileThere) {
    testsupport::SmallDisk disk(64 * 1024);
    REQUIRE_MOUNTED(disk);
    const QString path = qpath(disk / "PALVORITENDA.PAR");
    ASSERT_TRUE(app::writeSettingsFile(path, knownValues()));
    // Once the disk is full, the second write must fail and the first file's bytes must stay.
    disk.fill();
    Settings changed = knownValues();
    changed.smtpPort = 25;
    EXPECT_FALSE(app::writeSettingsFile(path, changed));
    EXPECT_EQ(testsupport::readFile(disk / "PALVORITENDA.PAR"), knownBytes());
}

// The path gets native separators and exactly one trailing separator, whether or not the input
// ends in '/'. settingsPath appends the file name to it.
TEST(DataFolder, PathEndsWithOneNativeSeparator) {
    testsupport::TempDir dir;
    QString plain = qpath(dir.path());
    QString expected = QDir::toNativeSeparators(plain) + QDir::separator();
    EXPECT_EQ(app::dataFolderPath(plain), expected);
    EXPECT_EQ(app::dataFolderPath(plain + "/"), expected);
    EXPECT_EQ(app::settingsPath(expected), expected + "PALVORITENDA.PAR");
}

} // namespace
