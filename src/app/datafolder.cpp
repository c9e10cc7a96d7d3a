/*
 * Decides where the data folder is and prepares it: chooseDataFolder weighs the command line, the
 * environment and the program folder through holdsTables and isSystemProgramFolder, normalizing
 * each result with dataFolderPath, and guideFileFor locates the user guide.
 */
#include "app/datafolder.h"

#include <QDir>
#include <QFileInfo>

namespace app {

QString dataFolderPath(const QString& folder) {
    // Absolute, cleaned and in native separators, so "/tmp/a/../b" becomes "/tmp/b/" once the
    // separator is appended.
    QString path = QDir::toNativeSeparators(QDir::cleanPath(QDir(folder).absolutePath()));
    if (!path.endsWith(QDir::separator())) path += QDir::separator();
    return path;
}

QString chooseDataFolder(const DataFolderFacts& facts) {
    if (!facts.option.isEmpty()) return dataFolderPath(facts.option);
    if (!facts.environment.isEmpty()) return dataFolderPath(facts.environment);
    // Holding tables is enough on its own: such a folder is used even when it is not writable or
    // is a system folder.
    if (holdsTables(facts.programFolder) ||
        (facts.programFolderWritable && !isSystemProgramFolder(facts.programFolder)))
        return dataFolderPath(facts.programFolder);
    // A relative XDG_DATA_HOME is invalid and ignored, as the base directory rules say.
    const QString base = !facts.xdgDataHome.isEmpty() && QDir::isAbsolutePath(facts.xdgDataHome)
                             ? facts.xdgDataHome
                             : facts.home + QStringLiteral("/.local/share");
    return dataFolderPath(base + QStringLiteral("/palvoritenda"));
}

bool holdsTables(const QString& folder) {
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : names)
        for (const char* table : {"compte.dbf", "offre.dbf", "offcpt.dbf", "bdvaleur.dbf"})
            if (name.compare(QLatin1String(table), Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool isSystemProgramFolder(const QString& folder) {
    // canonicalFilePath resolves symbolic links and is empty for a missing folder, which is then
    // compared cleaned; only exact matches count, not their subfolders.
    QString path = QFileInfo(folder).canonicalFilePath();
    if (path.isEmpty()) path = QDir::cleanPath(folder);
    for (const char* system : {"/bin", "/sbin", "/usr/bin", "/usr/sbin", "/usr/games",
                               "/usr/local/bin", "/usr/local/sbin", "/usr/local/games"})
        if (path == QLatin1String(system)) return true;
    return false;
}

bool prepareDataFolder(const QString& folder, QString* why) {
    const QFileInfo info(folder);
    if (info.exists() && !info.isDir()) {
        if (why) *why = QString::fromUtf8("%1 existe mais n'est pas un dossier.").arg(folder);
        return false;
    }
    // mkpath creates missing parent folders as well.
    if (!info.exists() && !QDir().mkpath(folder)) {
        if (why)
            *why = QString::fromUtf8("Le dossier %1 n'a pas pu être créé (droits d'écriture ?).")
                       .arg(folder);
        return false;
    }
    return true;
}

QString guideFileFor(const QString& programFolder) {
    const QDir program(programFolder);
    const QString beside = program.filePath(QStringLiteral("guide/index.html"));
    const QString installed = QDir::cleanPath(
        program.filePath(QStringLiteral("../share/doc/palvoritenda/guide/index.html")));
    // The installed copy is chosen only when the one beside is absent and the installed one
    // exists; otherwise the path beside is returned even if missing. For a program in /usr/bin the
    // installed path cleans to /usr/share/doc/palvoritenda/guide/index.html.
    return !QFileInfo::exists(beside) && QFileInfo::exists(installed) ? installed : beside;
}

} // namespace app
