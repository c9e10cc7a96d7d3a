#pragma once
// The follow-up's own settings, kept beside the tables in "reglages.dbf" (one
// record, with its memo file "reglages.dbt"): the tables' format and the
// settings record PALVORITENDA.PAR stay as they are, and a backup saves and
// restores the file with the tables. No widget here.

#include <QString>

namespace followup {

struct FollowUpSettings {
    static constexpr int DefaultDelayWeeks = 8;
    static constexpr int MinimumDelayWeeks = 1;
    static constexpr int MaximumDelayWeeks = 52;

    int delayWeeks = DefaultDelayWeeks;
    // The polite text of the reminder letter.
    QString letterText = defaultLetterText();

    int delayDays() const { return delayWeeks * 7; }
    static QString defaultLetterText();
    bool operator==(const FollowUpSettings&) const = default;
};

// "reglages.dbf" in the data folder (which ends with a separator).
QString followUpSettingsPath(const QString& dataFolder);

// The file's settings; the defaults for a missing or unreadable file, or a
// delay outside 1 to 52 weeks. `why`, when given, gets the engine's message
// of a file that could not be read (empty otherwise).
FollowUpSettings readFollowUpSettings(const QString& dataFolder, QString* why = nullptr);

// Writes the settings, creating the file when it is missing; false (with the
// engine's message in `why`) when it could not be written, the file then
// keeping what it held.
bool writeFollowUpSettings(const QString& dataFolder, const FollowUpSettings& settings,
                           QString* why = nullptr);

} // namespace followup
