/*
 * Reads and writes the fixed-size binary settings record, field by field at fixed offsets. Numbers
 * are little-endian 32-bit integers or raw IEEE doubles. Texts are Windows-1252 bytes behind a
 * one-byte length. Writer and Reader only move bytes at a given offset; toRecord and fromRecord
 * decide which field goes where. readSettingsFile falls back to defaults, and deletes the file,
 * when the record is short. writeSettingsFile replaces the file only once the whole record has
 * been written.
 */
#include "app/settings.h"

#include "dbase/codepage.h"

#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <cstring>

namespace app {

namespace {

// Field offsets in the record.
enum Offset : int {
    // Each text takes one length byte plus its capacity: SmtpServer at 32 with 50 ends at 83,
    // SenderAddress at 83 with 100 ends at 184. The three column arrays take four bytes per entry.
    FormatMark = 0,
    Marker = 4,
    StampPrice = 8,
    EnvelopeX = 16,
    EnvelopeY = 24,
    SmtpServer = 32,
    SenderAddress = 83,
    SenderName = 184,
    SmtpPort = 236,
    Origin = 240,
    Orientation = 244,
    Left = 248,
    Top = 252,
    Width = 256,
    Height = 260,
    AccountColumns = 264,
    OfferColumns = 284,
    PurchaseColumns = 324,
    AskBackup = 364,
};

class Writer {
public:
    explicit Writer(QByteArray& b) : b_(b) {}
    void int32(int at, std::int32_t v) { qToLittleEndian<qint32>(v, b_.data() + at); }
    void real(int at, double v) {
        quint64 bits;
        // memcpy keeps the double's bit pattern exactly, so it can be stored in byte order without
        // any conversion of the value.
        std::memcpy(&bits, &v, sizeof bits);
        qToLittleEndian<quint64>(bits, b_.data() + at);
    }
    void text(int at, int capacity, const QString& s) {
        std::string bytes = dbase::fromUtf8(s.toStdString(), dbase::CodePage::Windows1252);
        // Cut after the code-page conversion, so the limit counts bytes, not characters: a text of
        // 60 bytes keeps its first 50 when the capacity is 50.
        if (bytes.size() > static_cast<size_t>(capacity)) bytes.resize(capacity);
        // The length byte always fits, because every capacity used here is at most 100.
        b_[at] = static_cast<char>(bytes.size());
        std::memcpy(b_.data() + at + 1, bytes.data(), bytes.size());
    }

private:
    QByteArray& b_;
};

class Reader {
public:
    explicit Reader(const QByteArray& b) : b_(b) {}
    std::int32_t int32(int at) const { return qFromLittleEndian<qint32>(b_.constData() + at); }
    double real(int at) const {
        quint64 bits = qFromLittleEndian<quint64>(b_.constData() + at);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    // A length beyond the capacity can only come from a damaged file: keep what fits.
    QString text(int at, int capacity) const {
        // Read as unsigned, so a length byte of 200 is kept as 200 and then clamped to 50 when the
        // capacity is 50.
        int n = std::min<int>(static_cast<unsigned char>(b_[at]), capacity);
        std::string_view bytes(b_.constData() + at + 1, n);
        return QString::fromStdString(dbase::toUtf8(bytes, dbase::CodePage::Windows1252));
    }

private:
    const QByteArray& b_;
};

} // namespace

// Leaves every other field as it was, so a reused Settings keeps its texts, geometry and columns.
void Settings::takeDefaults() {
    marker = 1;
    orientation = Horizontal;
    stampPrice = 0.45;
    envelopeX = 5.0;
    envelopeY = 10.0;
    askBackupOnExit = true;
}

QByteArray Settings::toRecord() const {
    // Zero-filled, so the gaps between fields and the unused text bytes are always written as
    // zero.
    QByteArray b(RecordSize, '\0');
    Writer w(b);
    // A length byte of 3 plus three letters fills bytes 0 to 3, right up to Marker. fromRecord
    // never reads it back.
    w.text(FormatMark, 3, QStringLiteral("PVD"));
    w.int32(Marker, marker);
    w.real(StampPrice, stampPrice);
    w.real(EnvelopeX, envelopeX);
    w.real(EnvelopeY, envelopeY);
    w.text(SmtpServer, SmtpServerCapacity, smtpServer);
    w.text(SenderAddress, SenderAddressCapacity, senderAddress);
    w.text(SenderName, SenderNameCapacity, senderName);
    w.int32(SmtpPort, smtpPort);
    // Qualified because, inside Settings, Origin and Orientation name the member enums, not these
    // offsets.
    w.int32(Offset::Origin, origin);
    w.int32(Offset::Orientation, orientation);
    w.int32(Left, left);
    w.int32(Top, top);
    w.int32(Width, width);
    w.int32(Height, height);
    for (size_t i = 0; i < accountColumns.size(); ++i)
        w.int32(AccountColumns + 4 * int(i), accountColumns[i]);
    for (size_t i = 0; i < offerColumns.size(); ++i)
        w.int32(OfferColumns + 4 * int(i), offerColumns[i]);
    for (size_t i = 0; i < purchaseColumns.size(); ++i)
        w.int32(PurchaseColumns + 4 * int(i), purchaseColumns[i]);
    // A single byte, 1 or 0; fromRecord takes any nonzero value as true.
    b[AskBackup] = askBackupOnExit ? 1 : 0;
    return b;
}

Settings Settings::fromRecord(const QByteArray& bytes) {
    Reader r(bytes);
    // Built fresh, so every field is first zero or empty and then filled from the bytes.
    Settings s;
    s.marker = r.int32(Marker);
    s.stampPrice = r.real(StampPrice);
    s.envelopeX = r.real(EnvelopeX);
    s.envelopeY = r.real(EnvelopeY);
    s.smtpServer = r.text(SmtpServer, SmtpServerCapacity);
    s.senderAddress = r.text(SenderAddress, SenderAddressCapacity);
    s.senderName = r.text(SenderName, SenderNameCapacity);
    s.smtpPort = r.int32(SmtpPort);
    s.origin = r.int32(Offset::Origin);
    s.orientation = r.int32(Offset::Orientation);
    s.left = r.int32(Left);
    s.top = r.int32(Top);
    s.width = r.int32(Width);
    s.height = r.int32(Height);
    for (size_t i = 0; i < s.accountColumns.size(); ++i)
        s.accountColumns[i] = r.int32(AccountColumns + 4 * int(i));
    for (size_t i = 0; i < s.offerColumns.size(); ++i)
        s.offerColumns[i] = r.int32(OfferColumns + 4 * int(i));
    for (size_t i = 0; i < s.purchaseColumns.size(); ++i)
        s.purchaseColumns[i] = r.int32(PurchaseColumns + 4 * int(i));
    s.askBackupOnExit = bytes[AskBackup] != 0;
    return s;
}

QString settingsPath(const QString& dataFolder) {
    // Plain concatenation, which is why the data folder must end with a separator.
    return dataFolder + QStringLiteral("PALVORITENDA.PAR");
}

bool readSettingsFile(const QString& path, Settings& settings) {
    QFile file(path);
    if (!file.exists()) {
        settings.takeDefaults();
        return false;
    }
    QByteArray bytes;
    // A file that cannot be opened leaves bytes empty, so it falls into the short-record branch
    // below. A longer file gives only its first RecordSize bytes.
    if (file.open(QIODevice::ReadOnly)) bytes = file.read(Settings::RecordSize);
    file.close();
    if (bytes.size() < Settings::RecordSize) {
        QFile::remove(path); // a damaged record would come back at every start
        settings.takeDefaults();
        return false;
    }
    // Here bytes holds at least RecordSize bytes, as fromRecord requires.
    settings = Settings::fromRecord(bytes);
    return true;
}

bool writeSettingsFile(const QString& path, const Settings& settings) {
    // QSaveFile writes to a temporary file and puts it in place only on commit.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    QByteArray record = settings.toRecord();
    // Flushed first: QSaveFile's commit would put an empty file in place of
    // the old one when the buffered record could not be written (a full disk).
    if (file.write(record) != record.size() || !file.flush()) {
        // Discards the temporary file, so the previous settings file stays untouched.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace app
