#include "app/existingdata.h"

#include "app/backups.h"
#include "store/database.h"
#include "store/schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <stdexcept>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace app {

namespace {

namespace fs = std::filesystem;

// Written once every table was checked: from then on the bring-in is finished,
// even by the next start.
constexpr const char* ReadyMark = "pret";

fs::path pathOf(const QString& folder) {
    return fs::path(QDir(folder).absolutePath().toStdString());
}

QString stagingOf(const QString& dataFolder) {
    return QDir(dataFolder).filePath(BringInFolderName);
}

// The files that come in: the tables, their memo and index files and the
// notes of their code pages.
QStringList broughtFileNames() {
    QStringList names = store::Database::tableFileNames();
    for (const auto& s : store::schemas())
        names << QString::fromStdString(s.name) + ".cpg";
    return names;
}

// A name of `folder` equal to `name` but for case; empty when none.
QString findNoCase(const QDir& folder, const QString& name) {
    for (const QString& entry : folder.entryList(QDir::Files | QDir::Hidden))
        if (entry.compare(name, Qt::CaseInsensitive) == 0) return entry;
    return {};
}

bool syncPath(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// The staged tables take their places. Each step can be taken again after a
// crash: a file already moved is no longer in the staging folder.
bool moveIn(const QString& staging, const QString& dataFolder) {
    const QDir from(staging), to(dataFolder);
    // A journal left beside a table would be rolled into the one coming in.
    for (const auto& s : store::schemas())
        QFile::remove(to.filePath(QString::fromStdString(s.name) + ".jrn"));
    for (const QString& name : broughtFileNames()) {
        if (!from.exists(name)) continue;
        std::error_code ec;
        fs::rename(pathOf(staging) / name.toStdString(), pathOf(dataFolder) / name.toStdString(),
                   ec);
        if (ec) return false;
    }
    syncPath(dataFolder);
    QFile::remove(from.filePath(ReadyMark));
    return QDir(staging).removeRecursively();
}

// Opens the staged tables as the application does (creating those missing),
// checks that they are ours and counts their records.
bool checkStaged(const QString& staging, BroughtIn& counts, QString* why) {
    const fs::path folder = pathOf(staging);
    for (const auto& s : store::schemas()) {
        try {
            auto table = store::openOrCreate(folder, s);
            for (const auto& field : s.fields) {
                const int i = table->fieldIndex(field.name);
                if (i < 0 || table->fields()[i].type != field.type)
                    throw std::runtime_error("field " + field.name + " of type " +
                                             std::string(1, field.type) + " is missing");
            }
            qint64 live = 0;
            for (auto scan = table->scan(); scan.next(); ++live)
                for (int i = 0; i < int(table->fields().size()); ++i)
                    table->value(scan.record(), i); // a record that cannot be read throws
            if (s.name == "compte") counts.accounts = live;
            if (s.name == "offre") counts.offers = live;
            if (s.name == "offcpt") counts.purchases = live;
        } catch (const std::exception& e) {
            if (why)
                *why = QString::fromUtf8("La table %1 ne se lit pas comme une table de "
                                         "Palvoritenda.\n\n%2")
                           .arg(QString::fromStdString(s.name), QString::fromStdString(e.what()));
            return false;
        }
    }
    for (const QString& name : broughtFileNames())
        if (QFile::exists(QDir(staging).filePath(name))) syncPath(QDir(staging).filePath(name));
    QFile mark(QDir(staging).filePath(ReadyMark));
    if (!mark.open(QIODevice::WriteOnly) || !mark.flush()) {
        if (why) *why = QString::fromUtf8("Le dossier des données n'accepte pas l'écriture.");
        return false;
    }
    mark.close();
    return syncPath(mark.fileName()) && syncPath(staging);
}

// Staged, checked, moved in; the staging folder goes whatever happens.
BringInResult finish(const QString& staging, const QString& dataFolder, BroughtIn& counts,
                     QString* why) {
    if (!checkStaged(staging, counts, why) || !moveIn(staging, dataFolder)) {
        if (why && why->isEmpty())
            *why = QString::fromUtf8("Les tables n'ont pas pu être mises en place dans le dossier "
                                     "des données.");
        // Once marked ready, the next start finishes what was begun.
        if (!QFile::exists(QDir(staging).filePath(ReadyMark))) QDir(staging).removeRecursively();
        return BringInResult::Failed;
    }
    return BringInResult::Done;
}

bool freshStaging(const QString& dataFolder, QString* why) {
    recoverBringingIn(dataFolder);
    const QString staging = stagingOf(dataFolder);
    if (QDir().mkpath(staging)) return true;
    if (why) *why = QString::fromUtf8("Le dossier des données n'accepte pas l'écriture.");
    return false;
}

// The source's own lock file, read but never written: a program changing the
// source holds it exclusively. Closed (and the lock dropped) when it goes.
class SourceReadLock {
public:
    explicit SourceReadLock(const QString& source) {
        const QString lock = QDir(source).filePath("palvoritenda.lck");
        if (!QFile::exists(lock)) return;
        fd_ = ::open(QFile::encodeName(lock).constData(), O_RDONLY | O_CLOEXEC);
        busy_ = fd_ >= 0 && ::flock(fd_, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    }
    ~SourceReadLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    SourceReadLock(const SourceReadLock&) = delete;
    SourceReadLock& operator=(const SourceReadLock&) = delete;
    bool busy() const { return busy_; }

private:
    int fd_ = -1;
    bool busy_ = false;
};

} // namespace

BringInResult bringInTables(const QString& source, const QString& dataFolder, BroughtIn& counts,
                            QString* why) {
    const auto fail = [&](const QString& text) {
        if (why) *why = text;
        return BringInResult::Failed;
    };
    const QDir from(source);
    if (!from.exists()) return fail(QString::fromUtf8("Le dossier %1 n'existe pas.").arg(source));
    if (QFileInfo(source).canonicalFilePath() == QFileInfo(dataFolder).canonicalFilePath())
        return fail(QString::fromUtf8("C'est le dossier des données lui-même."));
    const SourceReadLock lock(source);
    if (lock.busy())
        return fail(QString::fromUtf8("Le dossier choisi est ouvert par un autre programme "
                                      "(Palvoritenda ou palvoritenda-db) : fermez-le, puis "
                                      "recommencez."));
    // A pack or a restore stopped half-way there is finished by the program that
    // owns the folder; copied as it stands, its tables could mismatch their memos.
    for (const QString& entry :
         from.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        if (entry.endsWith(".pack", Qt::CaseInsensitive) || entry == ".palvoritenda-restore")
            return fail(QString::fromUtf8("Une opération sur les tables du dossier choisi a été "
                                          "interrompue : ouvrez-le une fois avec le programme qui "
                                          "l'utilisait, puis recommencez."));
    struct Copy {
        QString from, to;
    };
    std::vector<Copy> copies;
    bool anyTable = false;
    for (const auto& s : store::schemas()) {
        const QString name = QString::fromStdString(s.name);
        const QString dbf = findNoCase(from, name + ".dbf");
        if (dbf.isEmpty()) continue;
        anyTable = true;
        copies.push_back({dbf, name + ".dbf"});
        // The memo file and a journal of a change the source's program left
        // unfinished (rolled back in the copy); never its index, written afresh.
        for (const char* kind : {".dbt", ".jrn"})
            if (const QString found = findNoCase(from, name + kind); !found.isEmpty())
                copies.push_back({found, name + kind});
    }
    if (!anyTable)
        return fail(QString::fromUtf8("Le dossier choisi ne contient aucune table de Palvoritenda "
                                      "(compte.dbf, offre.dbf, offcpt.dbf, bdvaleur.dbf)."));
    if (!freshStaging(dataFolder, why)) return BringInResult::Failed;
    const QString staging = stagingOf(dataFolder);
    for (const Copy& c : copies) {
        std::error_code ec;
        fs::copy_file(pathOf(source) / c.from.toStdString(), pathOf(staging) / c.to.toStdString(),
                      ec);
        if (ec) {
            QDir(staging).removeRecursively();
            return fail(QString::fromUtf8("Le fichier %1 n'a pas pu être copié.\n\n%2")
                            .arg(c.from, QString::fromStdString(ec.message())));
        }
    }
    return finish(staging, dataFolder, counts, why);
}

BringInResult bringInBackup(const QString& archive, const QString& dataFolder,
                            backup::BackupFile& reader, BroughtIn& counts, QString* why) {
    if (!freshStaging(dataFolder, why)) return BringInResult::Failed;
    const QString staging = stagingOf(dataFolder);
    QString message;
    const RestoreResult restored = restoreDataFolder(staging, archive, reader, &message);
    if (restored != RestoreResult::Restored) {
        QDir(staging).removeRecursively();
        if (restored == RestoreResult::Stopped) return BringInResult::Stopped;
        if (why) *why = QString::fromUtf8("La sauvegarde n'a pas pu être lue.\n\n%1").arg(message);
        return BringInResult::Failed;
    }
    // Names as the archive gives them; the indexes are written afresh.
    const QDir staged(staging);
    for (const QString& entry : staged.entryList(QDir::Files | QDir::Hidden)) {
        const QString lower = entry.toLower();
        if (lower.endsWith(".mdx") || !broughtFileNames().contains(lower))
            QFile::remove(staged.filePath(entry));
        else if (entry != lower)
            QFile::rename(staged.filePath(entry), staged.filePath(lower));
    }
    return finish(staging, dataFolder, counts, why);
}

void recoverBringingIn(const QString& dataFolder) {
    const QString staging = stagingOf(dataFolder);
    if (!QFileInfo(staging).isDir()) return;
    if (QFile::exists(QDir(staging).filePath(ReadyMark)) && moveIn(staging, dataFolder)) return;
    if (!QFile::exists(QDir(staging).filePath(ReadyMark))) QDir(staging).removeRecursively();
}

} // namespace app
