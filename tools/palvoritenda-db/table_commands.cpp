// create, dump and check: the table-file commands.

#include "command.h"
#include "format.h"
#include "lock.h"
#include "tables.h"

#include "dbase/error.h"
#include "dbase/index.h"
#include "dbase/table.h"
#include "store/schema.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <iostream>

namespace fs = std::filesystem;

namespace pdb {
namespace {

int create(const Args& a) {
    if (a.size() != 1) throw std::runtime_error("usage: create DIR");
    fs::path dir = a[0];
    std::error_code ec;
    fs::create_directories(dir, ec);
    const auto lock = lockFolder(dir, dbase::FolderLock::Mode::Exclusive, "create");
    for (const auto& s : store::schemas()) {
        auto path = store::tablePath(dir, s);
        if (fs::exists(path, ec)) {
            std::cerr << path.string() << " exists already; left as it is\n";
            continue;
        }
        store::openOrCreate(dir, s);
    }
    return 0;
}

int dump(const Args& a) {
    if (a.size() != 1) throw std::runtime_error("usage: dump FILE.dbf");
    const auto lock = lockFolder(folderOf(a[0]), dbase::FolderLock::Mode::Shared, "dump");
    auto t = dbase::Table::open(a[0], {store::unmarkedCodePageFor(a[0]), true});
    const auto& fields = t->fields();
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i)
        line += (i ? "\t" : "") + fields[i].name;
    std::cout << line << '\n';
    for (auto s = t->scan(); s.next();) {
        line.clear();
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i) line += '\t';
            line += dumpField(*t, s.record(), static_cast<int>(i));
        }
        std::cout << line << '\n';
    }
    return 0;
}

// Structural problems of one table file, each as one line.
std::vector<std::string> checkTable(const fs::path& path, std::vector<std::string>& notes) {
    std::vector<std::string> problems;
    std::unique_ptr<dbase::Table> t;
    try {
        t = dbase::Table::open(path, {store::unmarkedCodePageFor(path), true});
    } catch (const dbase::Error& e) {
        problems.push_back(e.what());
        return problems;
    }
    const auto& fields = t->fields();
    uint32_t widths = 1;
    for (const auto& f : fields)
        widths += f.width;
    if (t->headerLength() < 32 + 32 * fields.size() + 1)
        problems.push_back("header length " + std::to_string(t->headerLength()) +
                           " is too short for " + std::to_string(fields.size()) + " fields");
    if (t->recordLength() != widths)
        problems.push_back("record length " + std::to_string(t->recordLength()) +
                           " differs from the sum of the field widths plus one (" +
                           std::to_string(widths) + ")");

    std::error_code ec;
    const uint64_t size = fs::file_size(path, ec);
    uint32_t declared = 0;
    {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        unsigned char h[8] = {};
        if (f) {
            if (std::fread(h, 1, 8, f) != 8) h[4] = h[5] = h[6] = h[7] = 0;
            std::fclose(f);
        }
        declared = h[4] | (h[5] << 8) | (h[6] << 16) | (uint32_t(h[7]) << 24);
    }
    const uint64_t needed = t->headerLength() + uint64_t(declared) * t->recordLength();
    if (size < needed)
        problems.push_back("the header counts " + std::to_string(declared) +
                           " records but the file holds " +
                           std::to_string((size - t->headerLength()) / t->recordLength()));
    else if (size > needed + 1)
        notes.push_back(std::to_string(size - needed) +
                        " bytes after the last record (left by an interrupted write)");

    bool memoFields =
        std::any_of(fields.begin(), fields.end(), [](const auto& f) { return f.type == 'M'; });
    if (memoFields && !t->hasMemoFile()) problems.push_back("the memo file is missing");
    std::unique_ptr<dbase::MemoFile> memo;
    if (memoFields && t->hasMemoFile()) {
        auto kind =
            t->version() == 0x83 ? dbase::MemoFile::Kind::DBase3 : dbase::MemoFile::Kind::DBase4;
        memo = std::make_unique<dbase::MemoFile>(dbase::MemoFile::open(t->memoPath(), kind, true));
    }

    for (auto s = t->scanAll(); s.next();) {
        auto rec = s.record();
        std::string where = "record " + std::to_string(s.recno()) + ": ";
        if (rec[0] != ' ' && rec[0] != '*') problems.push_back(where + "bad deletion flag");
        for (size_t i = 0; i < fields.size(); ++i) {
            const auto& f = fields[i];
            auto raw = t->rawField(rec, static_cast<int>(i));
            std::string_view trimmed = raw;
            while (!trimmed.empty() && trimmed.front() == ' ')
                trimmed.remove_prefix(1);
            while (!trimmed.empty() && trimmed.back() == ' ')
                trimmed.remove_suffix(1);
            if (f.type == 'M') {
                if (trimmed.empty()) continue;
                if (trimmed.find_first_not_of("0123456789") != std::string_view::npos) {
                    problems.push_back(where + f.name + " holds no memo block number");
                    continue;
                }
                uint32_t block = dbase::Table::memoBlock(raw);
                std::string why;
                if (block && memo && !memo->blockIsValid(block, &why))
                    problems.push_back(where + f.name + ": " + why);
            } else if (f.type == 'N' || f.type == 'F') {
                if (!trimmed.empty() &&
                    trimmed.find_first_not_of("0123456789.-+eE") != std::string_view::npos &&
                    trimmed.find_first_not_of('*') != std::string_view::npos)
                    problems.push_back(where + f.name + " is not a number");
            } else if (f.type == 'D') {
                if (!trimmed.empty() && trimmed != "00000000" &&
                    t->value(rec, static_cast<int>(i)).isEmpty())
                    problems.push_back(where + f.name + " is not a date");
            }
        }
    }
    return problems;
}

// Problems of the table's production index, each as one line.
std::vector<std::string> checkIndexOf(const fs::path& path, std::vector<std::string>& notes) {
    std::vector<std::string> problems;
    std::unique_ptr<dbase::Table> t;
    try {
        t = dbase::Table::open(path, {store::unmarkedCodePageFor(path), true});
    } catch (const dbase::Error&) {
        return problems; // reported with the table
    }
    const fs::path mdxPath = dbase::indexPathFor(path);
    std::error_code ec;
    if (!fs::exists(mdxPath, ec)) {
        if (t->productionIndexFlag())
            problems.push_back("the production index " + mdxPath.filename().string() +
                               " is missing");
        return problems;
    }
    if (!t->productionIndexFlag()) notes.push_back("the table does not flag its production index");
    std::unique_ptr<dbase::MdxFile> mdx;
    try {
        mdx = dbase::MdxFile::open(mdxPath);
    } catch (const dbase::Error& e) {
        problems.push_back(e.what());
        return problems;
    }
    if (mdx->leftChanging()) problems.push_back("index: left in the middle of a change");
    if (const auto* s = store::schemaFor(path.stem().string());
        s && !dbase::tagsMatch(*mdx, s->tags, t->fields()))
        problems.push_back("index: its tags differ from the application's");
    for (const auto& p : dbase::checkIndex(*t, *mdx, true))
        problems.push_back("index " + p);
    return problems;
}

int check(const Args& a) {
    if (a.size() != 1) throw std::runtime_error("usage: check DIR|FILE");
    fs::path target = a[0];
    const auto lock = lockFolder(folderOf(target), dbase::FolderLock::Mode::Shared, "check");
    std::vector<fs::path> files = tableFiles(target);
    int bad = 0;
    for (const auto& f : files) {
        std::vector<std::string> notes;
        auto problems = checkTable(f, notes);
        if (problems.empty()) problems = checkIndexOf(f, notes);
        for (const auto& n : notes)
            std::cout << f.filename().string() << ": note: " << n << '\n';
        for (const auto& p : problems)
            std::cout << f.filename().string() << ": " << p << '\n';
        if (problems.empty()) std::cout << f.filename().string() << ": ok\n";
        bad += static_cast<int>(problems.size());
    }
    if (files.empty()) {
        std::cerr << "no table file in " << target.string() << '\n';
        return 1;
    }
    return bad ? 1 : 0;
}

const Register r1("create", "create DIR", create);
const Register r2("dump", "dump FILE.dbf", dump);
const Register r3("check", "check DIR|FILE", check);

} // namespace
} // namespace pdb
