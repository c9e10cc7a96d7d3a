// import: offer records saved from the site, imported into a data folder as
// an import run does, the files kept. One line per file on standard output:
//   FILE<TAB>site number (or -)<TAB>well-formed|not well-formed<TAB>written|not written|refused
// A record whose site number is below 1 or wider than o_numzelt is refused:
// nothing of it is stored, the reason goes to standard error, and the next
// file is imported.
// Exit codes: 0 done, 1 a file could not be read or the tables not opened, 2 usage.

#include "command.h"

#include "import/offer_import.h"
#include "lock.h"
#include "store/database.h"

#include <QFileInfo>
#include <filesystem>
#include <iostream>

namespace {

constexpr const char* kUsage =
    "import DIR FILE... [--belgian] [--no-odr] [--no-sor] [--no-partial]";

int importCommand(const pdb::Args& args) {
    import::ImportOptions options;
    std::vector<std::string> positional;
    for (const auto& a : args) {
        if (a == "--belgian")
            options.belgian = true;
        else if (a == "--no-odr")
            options.acceptOdr = false;
        else if (a == "--no-sor")
            options.acceptSor = false;
        else if (a == "--no-partial")
            options.acceptPartial = false;
        else if (a.starts_with("--")) {
            std::cerr << "palvoritenda-db: unknown option " << a << "\n";
            return 2;
        } else
            positional.push_back(a);
    }
    if (positional.size() < 2) {
        std::cerr << "usage: palvoritenda-db " << kUsage << "\n";
        return 2;
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(positional[0], ec)) {
        std::cerr << "palvoritenda-db import: no data folder " << positional[0] << "\n";
        return 1;
    }
    const auto lock = pdb::lockFolder(positional[0], dbase::FolderLock::Mode::Exclusive, "import");
    store::Database db(QString::fromStdString(positional[0]));
    db.reopenTables(); // throws with the engine's message
    import::OfferImporter importer(db, options);
    int status = 0;
    for (std::size_t i = 1; i < positional.size(); ++i) {
        const std::string& name = positional[i];
        const QString file = QString::fromStdString(name);
        if (!QFileInfo(file).isFile() || !QFileInfo(file).isReadable()) {
            std::cerr << "palvoritenda-db import: cannot read " << name << "\n";
            status = 1;
            continue;
        }
        const import::ImportResult r = importer.importFile(file, /*keepFile=*/true);
        std::cout << name << '\t' << (r.wellFormed ? std::to_string(r.siteNumber) : "-") << '\t'
                  << (r.wellFormed ? "well-formed" : "not well-formed") << '\t'
                  << (r.refused   ? "refused"
                      : r.written ? "written"
                                  : "not written")
                  << '\n';
        if (r.refused)
            std::cerr << "palvoritenda-db import: " << name << ": site number " << r.siteNumber
                      << " is outside 1.." << import::largestSiteNumber()
                      << "; the record was not stored\n";
    }
    db.closeTables();
    return status;
}

const pdb::Register reg("import", kUsage, importCommand);

} // namespace
