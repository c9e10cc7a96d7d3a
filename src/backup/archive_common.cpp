/*
 * Shared helpers of the backup archive code: the English error texts, volume names and the disk
 * question, case-insensitive wildcard matching, and checks on archived entry names before a
 * restore. Run guards one backup, restore or listing. It marks its BackupFile busy and resets the
 * continue flag and last error, keeps only the first failure, and finish() hands that failure once
 * to events.error at the end.
 */
#include "backup/archive_internal.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>

#ifndef _WIN32
#include <fcntl.h>
#include <locale.h>
#include <unistd.h>
#endif

namespace backup {

const char* errorMessage(ErrorCode code) {
    switch (code) {
    case ErrorCode::None:
        return "";
    case ErrorCode::CannotReadFile:
        return "Cannot read file";
    case ErrorCode::OverwritingFileFailed:
        return "Overwriting file failed";
    case ErrorCode::CannotReadArchive:
        return "Cannot read archive";
    case ErrorCode::CannotWriteArchive:
        return "Cannot write to archive";
    case ErrorCode::InvalidArchiveType:
        return "Invalid archive type";
    case ErrorCode::CompressionError:
        return "Compression error";
    case ErrorCode::CannotCreateIdFile:
        return "Cannot create temporary file to save the file IDs";
    case ErrorCode::CannotWriteFile:
        return "Cannot write file";
    }
    // Reached only by a value outside the enumerators, such as an int cast to ErrorCode.
    return "";
}

std::string volumeQuestion(int number) {
    return "Please insert disk " + std::to_string(number) + " and click OK to continue.";
}

// Number 3 of "save.pvd" gives ".003", so "save.003"; numbers 1 and below give the archive itself.
std::filesystem::path volumePath(const std::filesystem::path& archive, int number) {
    if (number <= 1) return archive;
    char ext[16];
    std::snprintf(ext, sizeof ext, ".%03d", number);
    return std::filesystem::path(archive).replace_extension(ext);
}

// Only ASCII letters change, whatever the locale; other bytes pass as they are.
std::string lowerAscii(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// For "*.dbf" against "compte.DBF", the '*' is recorded, '.' fails on 'c', and each backtrack
// moves starN one byte on until name[6] is '.'. Then "dbf" matches case-insensitively, and the
// result is true.
bool wildcardMatch(std::string_view mask, std::string_view name) {
    auto low = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // Greedy match with one backtrack point at the last "*": linear in practice.
    std::size_t m = 0, n = 0, starM = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            starM = m++;
            starN = n;
        } else if (m < mask.size() && (mask[m] == '?' || low(mask[m]) == low(name[n]))) {
            ++m;
            ++n;
        } else if (starM != std::string_view::npos) {
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest, so "data*" matches "data".
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

std::optional<int> volumeEntryNumber(std::string_view name) {
    if (!name.starts_with(format::kVolumePrefix)) return std::nullopt;
    auto digits = name.substr(format::kVolumePrefix.size());
    // At most six digits keep n below 1,000,000, so the int cannot overflow.
    if (digits.empty() || digits.size() > 6) return std::nullopt;
    int n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Only the part after the last backslash, slash or colon is kept, so "c:\data\compte.dbf" gives
// "compte.dbf". Empty, dot and staging-folder names and control characters are refused, so no
// entry lands outside the target or on the staging folder.
std::optional<std::string> restoredName(std::string_view archived) {
    auto cut = archived.find_last_of("\\/:");
    auto last = cut == std::string_view::npos ? archived : archived.substr(cut + 1);
    if (last.empty() || last == "." || last == ".." || last == kStagingFolder) return std::nullopt;
    for (char c : last)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
    return std::string(last);
}

bool restoredKind(std::string_view name) {
    if (name.size() < 4) return false;
    const std::string ext = lowerAscii(std::string(name.substr(name.size() - 4)));
    return ext == ".dbf" || ext == ".mdx" || ext == ".dbt";
}

// A newline byte becomes the four characters "\x0A".
std::string printableName(std::string_view name) {
    std::string out;
    for (char c : name) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

std::string systemReason(int err) {
#ifdef _WIN32
    return std::strerror(err);
#else
    // The "C" locale's texts are the English ones, whatever the user's locale.
    static locale_t english = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return english ? strerror_l(err, english) : std::strerror(err);
#endif
}

// On Windows nothing is synced and success is returned; elsewhere fsync on the directory makes
// renames made in it durable.
bool syncFolder(const std::filesystem::path& folder) {
#ifdef _WIN32
    return true;
#else
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
#endif
}

std::function<void(std::string_view)> restoreStepHook;

// When the owner is already busy, started_ stays false: the owner's state is left alone and the
// destructor leaves busy_ set.
Run::Run(BackupFile& owner) : owner_(owner), started_(!owner.busy_) {
    if (!started_) return;
    owner_.busy_ = true;
    owner_.continue_ = true;
    owner_.lastError_ = ErrorCode::None;
    owner_.lastMessage_.clear();
}

Run::~Run() {
    if (started_) owner_.busy_ = false;
}

bool Run::fail(ErrorCode code, const std::string& detail) {
    // The first error wins; a later failure only clears the continue flag.
    if (owner_.lastError_ == ErrorCode::None) {
        owner_.lastError_ = code;
        owner_.lastMessage_ = errorMessage(code) + detail;
    }
    owner_.continue_ = false;
    return false;
}

bool Run::failSystem(ErrorCode code, const std::string& file, int err) {
    std::string detail = file.empty() ? "" : " " + file;
    // An empty file name and err 0 leave just the code's text, as in "Cannot read archive".
    if (err) detail += ": " + systemReason(err);
    return fail(code, detail);
}

void Run::raise(ErrorCode code) {
    // Unlike fail(), this overwrites an earlier error before throwing.
    owner_.lastError_ = code;
    owner_.lastMessage_ = errorMessage(code);
    owner_.continue_ = false;
    throw ArchiveError(code);
}

Answer Run::ask(int volume, const std::filesystem::path& file) {
    // With no needDisk handler, the run is cancelled at the first further volume.
    if (!owner_.events.needDisk) return Answer::Cancel;
    return owner_.events.needDisk(DiskRequest{volume, file, volumeQuestion(volume)});
}

void Run::blockDone(std::size_t bytes) {
    done_ += bytes;
    if (owner_.events.progress) owner_.events.progress(done_, total_);
    if (owner_.events.pendingEvents) owner_.events.pendingEvents();
}

bool Run::finish(bool completed) {
    auto code = owner_.lastError_;
    // An error outranks completion: it is reported once and gives false; otherwise the result is
    // true only for a completed run that was not stopped.
    if (code != ErrorCode::None) {
        if (owner_.events.error) owner_.events.error(code, owner_.lastMessage_);
        return false;
    }
    return completed && owner_.continue_;
}

} // namespace backup
