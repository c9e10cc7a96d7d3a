// keys, reindex and pack: the index-file commands.

#include "command.h"
#include "format.h"
#include "lock.h"
#include "tables.h"

#include "dbase/error.h"
#include "dbase/index.h"
#include "dbase/mdx.h"
#include "dbase/table.h"
#include "store/schema.h"

#include <iostream>

namespace fs = std::filesystem;

namespace pdb {
namespace {

// Opens the paired table only to read its code page. When the table is missing or fails to open,
// this falls back to the code page that store gives for unmarked files, and then to Windows-1252.
dbase::CodePage codePageBeside(const fs::path& mdx) {
    const fs::path dbf = tableFiles(mdx).front();
    const auto unmarked = store::unmarkedCodePageFor(dbf);
    std::error_code ec;
    if (fs::exists(dbf, ec)) {
        try {
            return dbase::Table::open(dbf, {unmarked, true})->codePage();
        } catch (const dbase::Error&) {
        }
    }
    return unmarked.value_or(dbase::CodePage::Windows1252);
}

std::string keyText(const dbase::MdxTag& t, std::string_view key, dbase::CodePage cp) {
    switch (t.type) {
    case dbase::KeyType::Numeric:
        return dbase::numericKeyText(key);
    case dbase::KeyType::Date: {
        double jd = dbase::dateKeyValue(key);
        // Written as a negation so that NaN is rejected along with values outside (0, 1e8). A
        // rejected key prints as empty text.
        if (!(jd > 0 && jd < 1e8)) return {};
        return dbase::Value::date(dbase::Date::fromJulianDay(static_cast<int64_t>(jd))).toText();
    }
    case dbase::KeyType::Character:
        break;
    }
    // Trailing blanks and NULs that pad a character key are trimmed before the key is converted to
    // UTF-8 and escaped.
    while (!key.empty() && (key.back() == ' ' || key.back() == '\0'))
        key.remove_suffix(1);
    return escapeText(dbase::toUtf8(key, cp));
}

// With only the .mdx argument, this lists each tag's name and expression. With a tag name as well,
// it prints every key of that tag in index order, each followed by its record number.
int keys(const Args& args) {
    const Args a = positional(args, 1, 2);
    // A shared lock is taken on the folder that holds the index file.
    const auto lock = lockFolder(folderOf(a[0]), dbase::FolderLock::Mode::Shared, "keys");
    auto mdx = dbase::MdxFile::open(a[0]);
    if (a.size() == 1) {
        for (const auto& t : mdx->tags())
            std::cout << t.name << '\t' << t.expression << '\n';
        return 0;
    }
    const int tag = mdx->tagIndex(a[1]);
    // An unknown tag throws dbase::Error, which main reports with exit code 1.
    if (tag < 0) throw dbase::Error("\"" + a[0] + "\" has no tag " + a[1]);
    const auto& t = mdx->tags()[tag];
    const dbase::CodePage cp = codePageBeside(a[0]);
    // One buffer is reused for every line, and each line is written out whole.
    std::string line;
    for (auto c = mdx->first(tag); c.valid(); c.next()) {
        line = keyText(t, c.key(), cp);
        line += '\t';
        line += std::to_string(c.recno());
        line += '\n';
        std::cout << line;
    }
    return 0;
}

std::unique_ptr<dbase::Table> openForChange(const fs::path& dbf) {
    return dbase::Table::open(dbf, {store::unmarkedCodePageFor(dbf), false});
}

// Runs under an exclusive lock, over a single table or over every table that forEachTable finds in
// a folder.
int reindex(const Args& args) {
    const Args a = positional(args, 1, 1);
    const auto lock = lockFolder(folderOf(a[0]), dbase::FolderLock::Mode::Exclusive, "reindex");
    return forEachTable("reindex", a[0], [](const fs::path& dbf) {
        const std::string name = dbf.filename().string();
        auto tags = tagsFor(dbf);
        // Opened for writing even without an index: a change a crash interrupted is undone.
        auto t = openForChange(dbf);
        if (tags.empty()) {
            std::cout << name << ": no index\n";
            return;
        }
        // The production-index flag is set only after buildIndex returns. If the build throws, the
        // flag is left as it was.
        dbase::buildIndex(*t, tags, dbase::indexPathFor(dbf));
        t->setProductionIndexFlag(true);
        std::cout << name << ": " << tags.size() << " tags rebuilt\n";
    });
}

int pack(const Args& args) {
    const Args a = positional(args, 1, 1);
    const auto lock = lockFolder(folderOf(a[0]), dbase::FolderLock::Mode::Exclusive, "pack");
    return forEachTable("pack", a[0], [](const fs::path& dbf) {
        auto tags = tagsFor(dbf);
        auto t = openForChange(dbf);
        const uint32_t before = t->recordCount();
        // The index is attached before the pack so that the pack rebuilds it. A table with no tags
        // is packed without an index.
        if (!tags.empty()) dbase::ProductionIndex::attach(*t, tags);
        t->pack(); // the attached index is rebuilt from the packed records
        if (t->index())
            t->index()->file(); // a rebuild that failed during the pack tries again, or throws
        // With 120 records before and 100 after, this prints "20 deleted records removed, 100
        // kept".
        std::cout << dbf.filename().string() << ": " << before - t->recordCount()
                  << " deleted records removed, " << t->recordCount() << " kept\n";
    });
}

const Register r1("keys", "keys FILE.mdx [TAG]", keys);
const Register r2("reindex", "reindex DIR|FILE", reindex);
const Register r3("pack", "pack DIR|FILE", pack);

} // namespace
} // namespace pdb
