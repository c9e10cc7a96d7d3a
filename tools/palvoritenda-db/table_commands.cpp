// create, dump and check: the table-file commands.

#include "command.h"
#include "format.h"
#include "lock.h"
#include "tables.h"

#include "dbase/error.h"
#include "dbase/index.h"
#include "dbase/journal.h"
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

int create(const Args& args) {
    const Args a = positional(args, 1, 1);
    fs::path dir = a[0];
    std::error_code ec;
    fs::create_directories(dir, ec);
    const auto lock = lockFolder(dir, dbase::FolderLock::Mode::Exclusive, "create");
    for (const auto& s : store::schemas()) {
        auto path = store::tablePath(dir, s);
        if (fs::exists(path, ec)) {
            complain("create", path.string() + " exists already; left as it is");
            continue;
        }
        store::openOrCreate(dir, s);
    }
    return 0;
}

int dump(const Args& args) {
    const Args a = positional(args, 1, 1);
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
        // An open failure is the table's only problem: without the header nothing else can be
        // checked, so the function returns at once.
        t = dbase::Table::open(path, {store::unmarkedCodePageFor(path), true});
    } catch (const dbase::Error& e) {
        problems.push_back(e.what());
        return problems;
    }
    const auto& fields = t->fields();
    // Starts at 1 for the flag byte each record holds before its fields (rec[0] below); for
    // example, fields of widths 10, 8 and 2 give 21.
    uint32_t widths = 1;
    for (const auto& f : fields)
        widths += f.width;
    // The header must hold at least 32 bytes, plus 32 per field, plus one; with 3 fields that is
    // 32 + 96 + 1 = 129.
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
        // The record count is read straight from bytes 4 to 7 of the file, so a short or
        // unopenable file yields a count of 0 rather than an error.
        std::FILE* f = std::fopen(path.c_str(), "rb");
        unsigned char h[8] = {};
        if (f) {
            if (std::fread(h, 1, 8, f) != 8) h[4] = h[5] = h[6] = h[7] = 0;
            std::fclose(f);
        }
        // Little-endian, so bytes 0A 00 00 00 give 10. The top byte is widened to uint32_t before
        // its shift, so it does not shift into an int's sign bit.
        declared = h[4] | (h[5] << 8) | (h[6] << 16) | (uint32_t(h[7]) << 24);
    }
    // With a 129-byte header, 21-byte records and 10 declared, needed is 339. A 338-byte file is a
    // problem, 339 or 340 passes, and 341 gives a note of 2 bytes after the last record.
    const uint64_t needed = t->headerLength() + uint64_t(declared) * t->recordLength();
    if (size < needed)
        problems.push_back("the header counts " + std::to_string(declared) +
                           " records but the file holds " +
                           std::to_string((size - t->headerLength()) / t->recordLength()));
    else if (size > needed + 1)
        notes.push_back(std::to_string(size - needed) +
                        " bytes after the last record (left by an interrupted write)");

    // A missing memo file is a problem only when some field has type 'M'; without the file, memo
    // block numbers are checked for form only.
    bool memoFields =
        std::any_of(fields.begin(), fields.end(), [](const auto& f) { return f.type == 'M'; });
    if (memoFields && !t->hasMemoFile()) problems.push_back("the memo file is missing");
    std::unique_ptr<dbase::MemoFile> memo;
    if (memoFields && t->hasMemoFile()) {
        // Version 0x83 opens the memo file as the DBase3 kind; any other version opens it as
        // DBase4.
        auto kind =
            t->version() == 0x83 ? dbase::MemoFile::Kind::DBase3 : dbase::MemoFile::Kind::DBase4;
        memo = std::make_unique<dbase::MemoFile>(dbase::MemoFile::open(t->memoPath(), kind, true));
    }

    for (auto s = t->scanAll(); s.next();) {
        auto rec = s.record();
        std::string where = "record " + std::to_string(s.recno()) + ": ";
        // A bad first byte is reported, but the record's fields are still checked.
        if (rec[0] != ' ' && rec[0] != '*') problems.push_back(where + "bad deletion flag");
        for (size_t i = 0; i < fields.size(); ++i) {
            const auto& f = fields[i];
            auto raw = t->rawField(rec, static_cast<int>(i));
            std::string_view trimmed = raw;
            // Blanks on either side are ignored, so an all-blank field trims to empty and counts
            // as no value for every type below.
            while (!trimmed.empty() && trimmed.front() == ' ')
                trimmed.remove_prefix(1);
            while (!trimmed.empty() && trimmed.back() == ' ')
                trimmed.remove_suffix(1);
            if (f.type == 'M') {
                // A memo field must be blank or all digits. A block of 0, or any block when no
                // memo file was opened, skips the block check.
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
                // A numeric field passes when it is blank, when it is made only of digits, '.',
                // '-', '+', 'e' and 'E' (so "1.5e3" passes), or when it is made only of '*'.
                if (!trimmed.empty() &&
                    trimmed.find_first_not_of("0123456789.-+eE") != std::string_view::npos &&
                    trimmed.find_first_not_of('*') != std::string_view::npos)
                    problems.push_back(where + f.name + " is not a number");
            } else if (f.type == 'D') {
                // A non-blank date other than all zeros is reported when the table's decoded value
                // for it comes back empty.
                if (!trimmed.empty() && trimmed != "00000000" &&
                    t->value(rec, static_cast<int>(i)).isEmpty())
                    problems.push_back(where + f.name + " is not a date");
            }
        }
    }
    return problems;
}

// The index's problems, and apart from them what a process that died in the
// middle of a change left for the next opening for writing to redo; one line each.
struct IndexFindings {
    // Problems make the table fail; waiting lines are counted apart by check and lead to its
    // change-waiting exit instead.
    std::vector<std::string> problems, waiting;
};

// A change group's journal left by a process that died: its first images go
// back at the next opening for writing. A read-only table shows them already.
bool changeWaiting(const fs::path& dbf, std::vector<std::string>& notes) {
    // Only a Hot journal counts as a waiting change. A Broken one adds a note and returns false; a
    // Live or absent one is silent.
    dbase::Journal j;
    switch (dbase::readJournal(dbase::journalPathFor(dbf), j)) {
    case dbase::JournalState::Hot:
        // A group over several tables that reached its mark is done: its
        // journal is only removed at the next opening for writing.
        return j.group == 0 || !dbase::groupMarked(dbf.parent_path(), j.group);
    case dbase::JournalState::Broken:
        notes.push_back("a change that never reached the table left an incomplete journal, "
                        "removed at the next opening for writing");
        break;
    case dbase::JournalState::Live:
    case dbase::JournalState::Absent:
        break;
    }
    return false;
}

// An open error of the table gives empty findings, since checkTable already reports it. A missing
// index is a problem only when the table flags one, and an index the table does not flag is only
// noted.
IndexFindings checkIndexOf(const fs::path& path, bool journalWaiting,
                           std::vector<std::string>& notes) {
    IndexFindings found;
    auto& problems = found.problems;
    std::unique_ptr<dbase::Table> t;
    try {
        t = dbase::Table::open(path, {store::unmarkedCodePageFor(path), true});
    } catch (const dbase::Error&) {
        return found; // reported with the table
    }
    const fs::path mdxPath = dbase::indexPathFor(path);
    std::error_code ec;
    if (!fs::exists(mdxPath, ec)) {
        if (t->productionIndexFlag())
            problems.push_back("the production index " + mdxPath.filename().string() +
                               " is missing");
        return found;
    }
    if (!t->productionIndexFlag()) notes.push_back("the table does not flag its production index");
    std::unique_ptr<dbase::MdxFile> mdx;
    try {
        mdx = dbase::MdxFile::open(mdxPath);
    } catch (const dbase::Error& e) {
        problems.push_back(e.what());
        return found;
    }
    // Tags are compared only for a table whose file stem has an application schema; other tables
    // have no expected tags.
    if (const auto* s = store::schemaFor(path.stem().string());
        s && !dbase::tagsMatch(*mdx, s->tags, t->fields()))
        problems.push_back("index: its tags differ from the application's");
    // An index written afresh at the next opening for writing: its keys may
    // rightly differ from the records until then.
    if (mdx->leftChanging() && !journalWaiting)
        found.waiting.push_back("index: a change was interrupted while under way; the index "
                                "will be written afresh the next time the table is opened for "
                                "writing");
    // While either the index or the journal shows an interrupted change, the key-by-key check is
    // skipped, because keys may rightly differ until it is redone. When both are set, only the
    // journal's line is shown.
    if (mdx->leftChanging() || journalWaiting) return found;
    for (const auto& p : dbase::checkIndex(*t, *mdx, true))
        problems.push_back("index " + p);
    return found;
}

// For each table under the target, it prints notes, then waiting changes, then problems, each
// prefixed by the file name, or "ok". The exit code is kFailed on any problem, else kChangeWaiting
// if a change waits, else kDone.
int check(const Args& args) {
    const Args a = positional(args, 1, 1);
    fs::path target = a[0];
    const auto lock = lockFolder(folderOf(target), dbase::FolderLock::Mode::Shared, "check");
    std::vector<fs::path> files = tableFiles(target);
    if (files.empty()) throw std::runtime_error("no table file in " + target.string());
    int bad = 0, waiting = 0;
    for (const auto& f : files) {
        const std::string name = f.filename().string();
        std::vector<std::string> notes, pending;
        auto problems = checkTable(f, notes);
        // Runs before the index check, because its answer decides whether index keys are compared.
        const bool journal = changeWaiting(f, notes);
        if (journal)
            pending.push_back("an interrupted change is waiting; it will be undone the next time "
                              "the table is opened for writing");
        // The index is checked only when the table itself has no problems, so a table's problems
        // and its index's never appear together.
        if (problems.empty()) {
            auto index = checkIndexOf(f, journal, notes);
            problems = std::move(index.problems);
            pending.insert(pending.end(), index.waiting.begin(), index.waiting.end());
        }
        for (const auto& n : notes)
            std::cout << name << ": note: " << n << '\n';
        for (const auto& p : pending)
            std::cout << name << ": " << p << '\n';
        for (const auto& p : problems)
            std::cout << name << ": " << p << '\n';
        if (problems.empty() && pending.empty()) std::cout << name << ": ok\n";
        bad += static_cast<int>(problems.size());
        waiting += static_cast<int>(pending.size());
    }
    if (bad) return kFailed;
    if (waiting) {
        // Flushed so every per-file line is out before the closing complaint.
        std::cout.flush();
        complain("check", "an interrupted change waits in " + target.string() +
                              "; the application or \"palvoritenda-db reindex " + target.string() +
                              "\" undoes it when it opens the tables");
        return kChangeWaiting;
    }
    return kDone;
}

// The three commands are registered by name, each with its usage line and the function run for it.
const Register r1("create", "create DIR", create);
const Register r2("dump", "dump FILE.dbf", dump);
const Register r3("check", "check DIR|FILE", check);

} // namespace
} // namespace pdb
