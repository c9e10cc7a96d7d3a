// Fuzzes the record reader and the import of one record into a scratch data
// folder. The first byte picks the run's options, the rest is the record file.
// Whatever the bytes: no crash, the file is gone afterwards, and a written
// offer can be found again by its site number.

#include "import/offer_import.h"
#include "store/database.h"

#include <QDir>
#include <QFile>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {

struct World {
    QString dir = QDir::tempPath() + QStringLiteral("/palvoritenda-fuzz-import-%1").arg(::getpid());
    std::unique_ptr<store::Database> db;
    int uses = 0;
    void fresh() {
        db.reset();
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        db = std::make_unique<store::Database>(dir);
        db->reopenTables();
        uses = 0;
    }
};

World& world() {
    static World w;
    if (!w.db || ++w.uses > 2000) w.fresh();
    return w;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    World& w = world();
    const uint8_t flags = data[0];
    import::ImportOptions options{(flags & 1) != 0, (flags & 2) == 0, (flags & 4) == 0,
                                  (flags & 8) == 0};
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QString file = w.dir + QStringLiteral("/F.txt");
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly)) std::abort();
        f.write(bytes);
    }
    const import::ImportResult r = import::importOfferRecord(*w.db, file, options);
    if (QFile::exists(file)) std::abort();
    if (r.written && r.siteNumber >= 0 && r.siteNumber <= 999999) {
        auto rs = w.db->select(
            QStringLiteral("select * from offre where o_numzelt=%1").arg(r.siteNumber));
        if (rs->isEmpty()) std::abort();
    }
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly)) std::abort();
        f.write(bytes);
    }
    import::readIndexRecord(file);
    if (QFile::exists(file)) std::abort();
    return 0;
}
