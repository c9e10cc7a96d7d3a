#pragma once
// The settings record PALVORITENDA.PAR: one 376-byte binary record in the data
// folder, read at start-up and written at shutdown. QtCore only.

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

namespace app {

struct Settings {
    static constexpr int RecordSize = 376;
    static constexpr int SmtpServerCapacity = 50;
    static constexpr int SenderAddressCapacity = 100;
    static constexpr int SenderNameCapacity = 50;

    enum Origin : std::int32_t { FrenchSite = 1, BelgianSite = 2 }; // anything else reads as French
    enum Orientation : std::int32_t {
        Horizontal = 0,
        Vertical = 1
    }; // anything but 1 is horizontal

    std::int32_t marker = 0; // offset 4: 1 after the defaults, otherwise carried along
    double stampPrice = 0;   // euros
    double envelopeX = 0;    // centimetres
    double envelopeY = 0;
    QString smtpServer;
    QString senderAddress;
    QString senderName;
    std::int32_t smtpPort = 0;
    std::int32_t origin = 0;
    std::int32_t orientation = 0;
    std::int32_t left = 0, top = 0, width = 0, height = 0; // main window
    std::array<std::int32_t, 2> accountColumns{};
    std::array<std::int32_t, 8> offerColumns{};
    std::array<std::int32_t, 8> purchaseColumns{};
    bool askBackupOnExit = false;

    // The defaults touch only their own fields; the rest keeps what it held.
    void takeDefaults();
    bool hasGeometry() const { return width > 0 && height > 0; }
    bool isBelgianOrigin() const { return origin == BelgianSite; }
    bool isVertical() const { return orientation == Vertical; }

    // The record's bytes; texts are cut to their capacity, unused bytes are zero.
    QByteArray toRecord() const;
    // Reads the first RecordSize bytes (the caller checks there are enough).
    static Settings fromRecord(const QByteArray& bytes);
};

// The data folder ends with a separator.
QString settingsPath(const QString& dataFolder);

// Reads the file into `settings`; true when read. A missing file, or one that
// cannot be read whole, gives the defaults; an unreadable one is deleted.
bool readSettingsFile(const QString& path, Settings& settings);

// Writes the record, replacing the file; false when it could not be written
// (the previous file is then left as it was).
bool writeSettingsFile(const QString& path, const Settings& settings);

} // namespace app
