/*
 * Keeps the follow-up settings, the reminder delay in weeks and the reminder letter's text, as the
 * first record of a small dBase table in the data folder. Reading falls back to the defaults value
 * by value: a missing file, an empty table, an absent field, an out-of-range delay or a blank text
 * each leave the default in place. Writing creates the table when it is missing. It then updates
 * the first record, or appends one to an empty table, inside a transaction that is rolled back on
 * any failure.
 */
#include "followup/reglages.h"

#include "dbase/table.h"

#include <QDir>

#include <exception>
#include <filesystem>

namespace followup {

namespace {

// The layout is used only when the file is created: a 3-digit numeric delay with no decimals,
// which holds up to 52, and a memo field for the letter.
const std::vector<dbase::Field> Fields = {{"RG_DELAI", 'N', 3, 0}, {"RG_LETTRE", 'M', 10, 0}};

std::filesystem::path tablePath(const QString& dataFolder) {
    return std::filesystem::path(QDir(dataFolder).filePath("reglages.dbf").toStdString());
}

} // namespace

QString FollowUpSettings::defaultLetterText() {
    return QString::fromUtf8(
        "Madame, Monsieur,\n\n"
        "J'ai adressé à votre service la demande de remboursement décrite ci-dessus, "
        "accompagnée des justificatifs demandés. À ce jour, je n'ai reçu ni le remboursement "
        "ni aucune réponse.\n\n"
        "Je vous serais reconnaissant(e) de bien vouloir vérifier l'état de ce dossier et de "
        "procéder au remboursement dans les meilleurs délais.\n\n"
        "Je vous prie d'agréer, Madame, Monsieur, l'expression de mes salutations "
        "distinguées.");
}

QString followUpSettingsPath(const QString& dataFolder) {
    return QString::fromStdString(tablePath(dataFolder).string());
}

FollowUpSettings readFollowUpSettings(const QString& dataFolder, QString* why) {
    FollowUpSettings settings;
    if (why) why->clear();
    const auto path = tablePath(dataFolder);
    std::error_code ec;
    // A missing file is no error, so `why` stays empty. A failing existence check also lands here,
    // because the error_code overload reports through `ec` instead of throwing.
    if (!std::filesystem::exists(path, ec)) return settings;
    try {
        auto table = dbase::Table::open(path, {dbase::CodePage::Windows1252, true});
        auto scanner = table->scan();
        if (!scanner.next()) return settings;
        const int delay = table->fieldIndex("RG_DELAI");
        const int letter = table->fieldIndex("RG_LETTRE");
        if (delay >= 0) {
            const auto weeks = table->value(scanner.record(), delay).toInteger();
            // A stored 0 or 60 keeps the default of 8 weeks, while a stored 12 gives 12 weeks and
            // 84 delay days.
            if (weeks >= FollowUpSettings::MinimumDelayWeeks &&
                weeks <= FollowUpSettings::MaximumDelayWeeks)
                settings.delayWeeks = int(weeks);
        }
        if (letter >= 0) {
            const QString text =
                QString::fromStdString(table->value(scanner.record(), letter).toText());
            // A text of only spaces or line breaks keeps the default letter.
            if (!text.trimmed().isEmpty()) settings.letterText = text;
        }
    } catch (const std::exception& e) {
        // Values already read before the exception are dropped, so the caller gets complete
        // defaults together with the message.
        if (why) *why = QString::fromStdString(e.what());
        return FollowUpSettings{};
    }
    return settings;
}

bool writeFollowUpSettings(const QString& dataFolder, const FollowUpSettings& settings,
                           QString* why) {
    const auto path = tablePath(dataFolder);
    try {
        std::error_code ec;
        // The table is created only when the file is missing; an existing file without the two
        // fields is rejected just below, before anything is changed.
        if (!std::filesystem::exists(path, ec))
            dbase::Table::create(path, Fields, dbase::CodePage::Windows1252);
        auto table = dbase::Table::open(path, {dbase::CodePage::Windows1252, false});
        const int delay = table->fieldIndex("RG_DELAI");
        const int letter = table->fieldIndex("RG_LETTRE");
        if (delay < 0 || letter < 0)
            throw std::runtime_error("\"" + path.string() + "\" lacks RG_DELAI or RG_LETTRE");
        const std::vector<dbase::Value> values = {
            dbase::Value::integer(settings.delayWeeks),
            dbase::Value::text(settings.letterText.toStdString())};
        auto scanner = table->scan();
        table->begin();
        try {
            // Only the first record is rewritten, and any later records are left as they are.
            if (scanner.next())
                table->update(scanner.recno(), {{delay, values[0]}, {letter, values[1]}});
            else
                table->append(values);
            table->prepareCommit();
            table->commit();
        } catch (...) {
            // Any failure after begin, including one in prepareCommit or commit, is rolled back
            // and then rethrown, so the outer catch can put its message in `why`.
            table->rollback();
            throw;
        }
    } catch (const std::exception& e) {
        if (why) *why = QString::fromStdString(e.what());
        return false;
    }
    return true;
}

} // namespace followup
