// backup, restore and list: the data folder's archive from a terminal or a script.
// Exit codes: 0 done, 1 error (its English message on standard error), 2 usage,
// 3 cancelled at a volume question, 4 the data folder is in use by another program.

#include "backup/archive.h"
#include "command.h"
#include "lock.h"

#include <cctype>
#include <cstdio>
#include <iostream>
#include <optional>

namespace fs = std::filesystem;

namespace {

using pdb::kCancelled, pdb::kFailed, pdb::kUsage;
// These usage lines are registered with their commands below. main prints them in help and after a
// usage error.
constexpr const char* kBackupUsage = "backup DIR ARCHIVE [--max-size N] [--yes]";
constexpr const char* kRestoreUsage = "restore ARCHIVE DIR [--yes]";
constexpr const char* kListUsage = "list ARCHIVE";

// The positional arguments in the order given, and whether --yes appeared. maxSize stays 0 unless
// --max-size is given.
struct CommandLine {
    std::vector<std::string> positional;
    bool yes = false;
    std::int64_t maxSize = 0;
};

// Throws pdb::UsageError for a command line the command cannot take.
std::optional<CommandLine> parse(const pdb::Args& args, std::size_t positional, bool maxSize) {
    // Options may come anywhere among the arguments. `maxSize` says whether --max-size is
    // accepted, and `positional` is the exact count required. Every rejected command line throws
    // rather than returning.
    CommandLine cl;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto& a = args[i];
        if (a == "--yes") {
            cl.yes = true;
        } else if (maxSize && a == "--max-size") {
            try {
                // A trailing --max-size with no value is turned into the same usage error as a bad
                // number.
                if (i + 1 == args.size()) throw std::invalid_argument(a);
                std::size_t used = 0;
                // stoll throws on text that is not a number or is out of range. `used` counts the
                // characters it consumed.
                cl.maxSize = std::stoll(args[++i], &used);
                // "12k" consumes 2 of its 3 characters, so it is refused. Negative values are
                // refused too, while "0" is accepted.
                if (used != args[i].size() || cl.maxSize < 0) throw std::invalid_argument(a);
            } catch (const std::exception&) {
                // Both invalid_argument and stoll's out_of_range end up as this one usage message.
                throw pdb::UsageError("--max-size wants a number of bytes");
            }
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" fails the size test and is kept as a positional argument. Anything longer
            // that starts with '-' is refused here, including --max-size for a command that does
            // not take it.
            throw pdb::UsageError("unknown option " + a);
        } else {
            cl.positional.push_back(a);
        }
    }
    // The count must be exact. A third argument to backup is reported by name as the extra one.
    if (cl.positional.size() < positional) throw pdb::UsageError("missing argument");
    if (cl.positional.size() > positional)
        throw pdb::UsageError("extra argument \"" + cl.positional[positional] + "\"");
    return cl;
}

// The volume question on the terminal. --yes answers OK, except, when reading, for a
// volume that is not there (asking again would never end); end of input answers Cancel.
backup::Answer askOnTerminal(const backup::DiskRequest& request, bool yes, bool reading) {
    // The question goes to standard error, so standard output stays free for data. With --yes, the
    // automatic answer is printed after the question.
    std::cerr << request.question << " [OK/Cancel] " << std::flush;
    if (yes) {
        std::error_code ec;
        // An error while checking counts the same as a missing file.
        if (reading && !fs::exists(request.file, ec)) {
            std::cerr << "Cancel (" << request.file.string() << " is missing)\n";
            return backup::Answer::Cancel;
        }
        std::cerr << "OK\n";
        return backup::Answer::Ok;
    }
    std::string line;
    // The question repeats until an answer is recognised. An empty line means OK.
    while (std::getline(std::cin, line)) {
        std::string a;
        for (char c : line)
            if (c != ' ' && c != '\t' && c != '\r') a += char(std::tolower((unsigned char)c));
        if (a.empty() || a == "ok" || a == "o" || a == "y" || a == "yes") return backup::Answer::Ok;
        if (a == "cancel" || a == "c" || a == "n" || a == "no") return backup::Answer::Cancel;
        std::cerr << "Answer OK or Cancel: " << std::flush;
    }
    // End of input ends the prompt line and cancels.
    std::cerr << "\n";
    return backup::Answer::Cancel;
}

void wire(backup::BackupFile& archive, const char* command, bool yes, bool reading) {
    // The handlers capture their settings by value, so they outlive this call along with the
    // archive.
    archive.events.needDisk = [yes, reading](const backup::DiskRequest& r) {
        return askOnTerminal(r, yes, reading);
    };
    // Each error is printed as the archive reports it, which is why outcome does not print it a
    // second time.
    archive.events.error = [command](backup::ErrorCode, const std::string& message) {
        std::cerr << "palvoritenda-db " << command << ": " << message << "\n";
    };
}

// Maps the archive result to an exit code. A failure with an error already recorded gives kFailed.
// A failure with no error recorded can only be a Cancel at a volume question, so it gives
// kCancelled.
int outcome(bool ok, const backup::BackupFile& archive, const char* command) {
    if (ok) return 0;
    if (archive.lastError() != backup::ErrorCode::None) return kFailed; // already said
    std::cerr << "palvoritenda-db " << command << ": cancelled\n";
    return kCancelled;
}

// A folder, or a path that cannot be examined, counts as no archive.
bool archiveExists(const fs::path& archive, const char* command) {
    std::error_code ec;
    if (fs::is_regular_file(archive, ec)) return true;
    std::cerr << "palvoritenda-db " << command << ": " << archive.string() << ": no such archive\n";
    return false;
}

int backupCommand(const pdb::Args& args) {
    auto cl = parse(args, 2, true);
    if (!cl) return kUsage;
    fs::path dir = cl->positional[0];
    std::error_code ec;
    // The folder is checked before any lock is taken.
    if (!fs::is_directory(dir, ec)) {
        std::cerr << "palvoritenda-db backup: " << dir.string() << ": no such folder\n";
        return kFailed;
    }
    // A shared lock is enough because backup only reads the folder. `lock` holds it until the
    // function returns. FolderInUse propagates to main, which exits with 4.
    const auto lock = pdb::lockFolder(dir, dbase::FolderLock::Mode::Shared, "backup");
    backup::BackupFile archive;
    backup::useDataFolderCompression(archive.options);
    archive.options.maxSize = cl->maxSize;
    // Because reading is false, --yes answers OK to every volume question.
    wire(archive, "backup", cl->yes, false);
    // The data folder's tables, then their indexes, then their memos.
    bool ok = archive.backup({dir / "*.dbf", dir / "*.mdx", dir / "*.dbt"}, cl->positional[1]);
    return outcome(ok, archive, "backup");
}

int restoreCommand(const pdb::Args& args) {
    auto cl = parse(args, 2, false);
    if (!cl) return kUsage;
    // The archive is checked before the target folder is created, so a missing archive leaves no
    // new folder behind.
    if (!archiveExists(cl->positional[0], "restore")) return kFailed;
    // The folder is locked before the restore writes into it, so it must exist first.
    std::error_code ec;
    // Errors from creating the folder are ignored here.
    fs::create_directories(cl->positional[1], ec);
    const auto lock =
        pdb::lockFolder(cl->positional[1], dbase::FolderLock::Mode::Exclusive, "restore");
    backup::BackupFile archive;
    wire(archive, "restore", cl->yes, true);
    bool ok = archive.restore(cl->positional[0], cl->positional[1]);
    // Skipped names are reported only after a successful restore, joined as "a.txt, b.ini", and
    // the exit code stays 0.
    if (ok && !archive.skipped().empty()) {
        std::string names;
        for (const auto& name : archive.skipped())
            names += (names.empty() ? "" : ", ") + name;
        pdb::complain("restore", "left out of the restore, as a backup holds only tables, "
                                 "indexes and memos (.dbf, .mdx, .dbt): " +
                                     names);
    }
    return outcome(ok, archive, "restore");
}

// Unpacks an MS-DOS packed date and time. Bits 25–31 hold the year since 1980, 21–24 the month,
// 16–20 the day, 11–15 the hour, 5–10 the minute, and 0–4 the seconds divided by two. Year 40,
// month 5, day 17, 13:45 and a seconds field of 15 give "2020-05-17 13:45:30".
std::string dosTimeText(std::uint32_t t) {
    // The 19 characters of the formatted time plus the terminating NUL fit within 32 even at the
    // largest field values.
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", (t >> 25) + 1980,
                  (t >> 21) & 15, (t >> 16) & 31, (t >> 11) & 31, (t >> 5) & 63, (t & 31) * 2);
    return text;
}

int listCommand(const pdb::Args& args) {
    auto cl = parse(args, 1, false);
    if (!cl) return kUsage;
    if (!archiveExists(cl->positional[0], "list")) return kFailed;
    backup::BackupFile archive;
    // wire is called for its error handler. The volume handler it installs is replaced just below,
    // so list never prompts.
    wire(archive, "list", true, true);
    // Further volumes are read when they lie beside the first, without asking.
    archive.events.needDisk = [](const backup::DiskRequest& r) {
        std::error_code ec;
        return fs::exists(r.file, ec) ? backup::Answer::Ok : backup::Answer::Cancel;
    };
    backup::Listing listing;
    // The listing is printed even when the list fails. A volume missing from beside the first
    // therefore shows what was read up to that point and then exits with 3.
    bool ok = archive.list(cl->positional[0], listing);
    if (!listing.title.empty()) std::cout << "title: " << listing.title << "\n";
    std::cout << "files: " << listing.fileCount
              << ", total size: " << static_cast<std::uint32_t>(listing.totalSize) << " bytes\n";
    std::printf("%12s  %-7s  %-19s  %s\n", "size", "volumes", "time", "name");
    // Standard output is flushed around the printf rows so that they stay in order with the cout
    // lines.
    std::fflush(stdout);
    for (const auto& f : listing.files) {
        auto volumes = std::to_string(f.firstVolume);
        // A file that spans volumes shows a range such as "2-3".
        if (f.lastVolume != f.firstVolume) volumes += "-" + std::to_string(f.lastVolume);
        std::printf("%12llu  %-7s  %-19s  %s\n", static_cast<unsigned long long>(f.size),
                    volumes.c_str(), dosTimeText(f.dosTime).c_str(), f.name.c_str());
    }
    std::fflush(stdout);
    // Volumes are numbered from 1 in the output.
    for (std::size_t i = 0; i < listing.volumes.size(); ++i)
        std::cout << "volume " << i + 1 << ": " << listing.volumes[i].string() << "\n";
    return outcome(ok, archive, "list");
}

// These registrations run during static initialisation, so the commands are already in the
// registry when main looks them up.
pdb::Register backupReg("backup", kBackupUsage, backupCommand);
pdb::Register restoreReg("restore", kRestoreUsage, restoreCommand);
pdb::Register listReg("list", kListUsage, listCommand);

} // namespace
