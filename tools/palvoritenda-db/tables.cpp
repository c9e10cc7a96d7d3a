/*
 * Turns a command's target into the table files it covers, and gives what each table's index
 * should contain. tableFiles maps a folder to its .dbf files in sorted order, or a .dbf, .mdx or
 * .dbt file to its one table, comparing extensions without regard to case. forEachTable runs a
 * command's work over that list, reporting each failure and going on to the next table.
 */
#include "tables.h"

#include "command.h"

#include "dbase/index.h"
#include "dbase/mdx.h"
#include "store/schema.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace fs = std::filesystem;

namespace pdb {
namespace {
// For example, "Stock.DBF" gives ".dbf", so extension tests ignore case.
std::string lowerExtension(const fs::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return ext;
}
} // namespace

std::vector<fs::path> tableFiles(const fs::path& target) {
    std::vector<fs::path> files;
    std::error_code ec;
    if (!fs::exists(target, ec))
        throw std::runtime_error(target.string() + ": no such folder or file");
    const std::string ext = lowerExtension(target);
    if (fs::is_directory(target, ec)) {
        // An error opening the folder leaves the list empty rather than throwing; check then
        // reports that there is no table file.
        for (const auto& e : fs::directory_iterator(target, ec))
            if (e.is_regular_file() && lowerExtension(e.path()) == ".dbf")
                files.push_back(e.path());
        std::sort(files.begin(), files.end());
    } else if (ext == ".dbf") {
        files.push_back(target);
    } else if (ext != ".mdx" && ext != ".dbt") {
        throw std::runtime_error(target.string() +
                                 ": neither a folder nor a table (.dbf), index (.mdx) or "
                                 "memo (.dbt) file");
    } else {
        // For example, "stock.MDX" becomes "stock.dbf", which companionPath then resolves.
        fs::path dbf = target;
        dbf.replace_extension(".dbf");
        files.push_back(dbase::companionPath(dbf, ".dbf"));
    }
    return files;
}

std::vector<dbase::TagDef> tagsFor(const fs::path& dbf) {
    // A schema matched by file stem wins. Otherwise the existing index's tags are used, and none
    // when there is no index.
    if (const auto* s = store::schemaFor(dbf.stem().string())) return s->tags;
    std::vector<dbase::TagDef> tags;
    std::error_code ec;
    const fs::path mdx = dbase::indexPathFor(dbf);
    if (!fs::exists(mdx, ec)) return tags;
    auto f = dbase::MdxFile::open(mdx);
    for (const auto& t : f->tags())
        tags.push_back({t.name, t.expression});
    return tags;
}

int forEachTable(const std::string& command, const fs::path& target,
                 const std::function<void(const fs::path&)>& work) {
    int failures = 0;
    for (const auto& dbf : tableFiles(target)) {
        try {
            work(dbf);
        } catch (const std::exception& e) {
            complain(command, dbf.filename().string() + ": " + e.what());
            ++failures;
        }
    }
    // One failed table makes the whole run kFailed, but only after every table has been tried.
    return failures ? kFailed : kDone;
}

} // namespace pdb
