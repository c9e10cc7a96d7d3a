#pragma once
// Backup archives of the data folder (".pvd", further volumes ".002", ".003"...).
// Standard library, zlib and libdeflate only: the command-line tool and the fuzz target use it
// without a display; the windows plug their message boxes and event loop into Events.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace backup {

enum class ErrorCode : int {
    None = 0,
    CannotReadFile = 1,
    OverwritingFileFailed = 2,
    CannotReadArchive = 3,
    CannotWriteArchive = 4,
    InvalidArchiveType = 5,
    CompressionError = 6,
    CannotCreateIdFile = 7,
    // A restored file could not be written (a full disk, a folder without write access).
    CannotWriteFile = 8,
};

// The English messages users of the format have always seen; keep them as they are.
const char* errorMessage(ErrorCode code);

// The two failures that reach the caller of restore() instead of the error event:
// an unreadable header (CannotReadArchive) and a wrong block mark at the start of a
// further volume (InvalidArchiveType).
class ArchiveError : public std::runtime_error {
public:
    explicit ArchiveError(ErrorCode code) : std::runtime_error(errorMessage(code)), code_(code) {}
    ErrorCode code() const { return code_; }

private:
    ErrorCode code_;
};

// zlib levels by value.
enum CompressionLevel : int { clDefault = -1, clNone = 0, clFastest = 1, clMax = 9 };

// The deflate implementation that writes the blocks. Both write zlib streams that any
// reader of the format inflates. zlib gives the bytes other writers give; libdeflate
// (levels 0-12) is faster and smaller at a given level, which counts for a whole folder.
enum class Encoder { Zlib, Libdeflate };

enum class Answer { Ok, Cancel };

struct DiskRequest {
    int number = 0;             // 2 for the volume "name.002"
    std::filesystem::path file; // the volume about to be written or read
    std::string question;       // "Please insert disk 2 and click OK to continue."
};

struct Options {
    std::string title;                // header title; the application leaves it empty
    int compressionLevel = clFastest; // see useDataFolderCompression
    std::int64_t maxSize = 0;         // volume size limit in bytes; 0 means one volume
    unsigned threads = 0;             // compressing threads; 0 means one per core
    Encoder encoder = Encoder::Zlib;
};

// How the application and the command-line tool compress a data folder: of the levels
// measured on a demo folder (bench/backup), the best time for the size. Against zlib 9
// it takes about a twelfth of the CPU for a slightly smaller archive.
inline void useDataFolderCompression(Options& options) {
    options.encoder = Encoder::Libdeflate;
    options.compressionLevel = 6;
}

// All events run on the thread that called backup(), restore() or list().
struct Events {
    std::function<Answer(const DiskRequest&)> needDisk; // unset answers Cancel
    std::function<void(std::uint64_t done, std::uint64_t total)> progress;
    std::function<void()> pendingEvents; // after every block, so a window can repaint
    // Once, at the end. The message is the code's, followed where known by the file and
    // the system's reason: "Cannot write file compte.dbf: No space left on device".
    std::function<void(ErrorCode, const std::string& message)> error;
};

struct ListedFile {
    std::string name; // as archived: full path, lower case
    std::uint32_t dosTime = 0;
    std::uint64_t size = 0; // bytes after decompression
    int firstVolume = 1;
    int lastVolume = 1;
};

struct Listing {
    std::string title;
    std::int32_t totalSize = 0; // as the header says
    std::int32_t fileCount = 0; // as the header says
    std::vector<ListedFile> files;
    std::vector<std::filesystem::path> volumes;
};

class BackupFile {
public:
    Options options;
    Events events;

    // Archives the files matching the patterns (a folder followed by a file name with
    // "*" and "?", matched without regard to case), in pattern order. True when the
    // whole archive was written; false on an error (reported through events.error),
    // on Cancel at a volume question, or after stop(). Every volume is written under a
    // temporary name and renamed into place once the last one is complete, so a backup
    // that fails or is cancelled leaves an older archive of that name as it was.
    bool backup(const std::vector<std::filesystem::path>& patterns,
                const std::filesystem::path& archive);

    // Restores every table, index and memo file of the archive (names ending in
    // ".dbf", ".mdx", ".dbt", any case, as a backup saves) into the target folder
    // under the last component of its archived name; other entries are left out
    // and named by skipped(). All or nothing: the files are first restored into
    // a staging folder inside the target, and only once the archive was read to its end
    // are they swapped in (see recoverRestore). `replaced` names further files of the
    // target that leave with the swap though the archive does not bring them back (the
    // application's table files). False, silently, when the archive does not exist or
    // on Cancel or stop(); false after an error reported through events.error. Throws
    // ArchiveError for the two failures described there. On every false or throw the
    // target folder is as it was.
    bool restore(const std::filesystem::path& archive, const std::filesystem::path& targetFolder,
                 const std::vector<std::string>& replaced = {});

    // Reads the whole archive, volumes included, without writing anything.
    // Same results and errors as restore().
    bool list(const std::filesystem::path& archive, Listing& out);

    // Clears the continue flag: the running backup or restore stops before its next
    // file or block and returns false without an error.
    void stop() { continue_ = false; }
    bool busy() const { return busy_; }
    ErrorCode lastError() const { return lastError_; }
    // The message of the last error, as the error event gave it; empty without one.
    const std::string& lastMessage() const { return lastMessage_; }
    // The entries the last restore left out, as they would have been named in the
    // target (control characters escaped), in archive order.
    const std::vector<std::string>& skipped() const { return skipped_; }

private:
    friend class Run;
    bool readArchive(const std::filesystem::path& archive, const std::filesystem::path* target,
                     Listing* listing, const std::vector<std::string>* replaced);

    std::atomic<bool> continue_{true};
    bool busy_ = false;
    ErrorCode lastError_ = ErrorCode::None;
    std::string lastMessage_;
    std::vector<std::string> skipped_;
};

// A restore swaps its files in under a marker, as a table's pack does: a process
// stopped at any moment leaves the target either with its old files or with the
// archive's, once this has run. restore() calls it first; the application and the
// command-line tool call it on the data folder before opening any table.
enum class Recovery {
    Nothing,   // no restore was left unfinished
    Finished,  // a swap had begun: it was finished, the archive's files are in place
    Discarded, // the leftovers of a restore that had not begun its swap (the old files
               // are in place) or had ended it (the new ones are) were removed
    Undone,    // a swap that could not be finished was undone: the old files are in place
    Failed,    // neither could be done; the tables must not be opened (see message)
};
struct RecoveryResult {
    Recovery outcome = Recovery::Nothing;
    std::string message; // English, for Failed
};
RecoveryResult recoverRestore(const std::filesystem::path& folder);

// "Please insert disk 2 and click OK to continue."
std::string volumeQuestion(int number);
// "name.pvd" -> "name.002" for volume 2; volume 1 is the archive itself.
std::filesystem::path volumePath(const std::filesystem::path& archive, int number);

} // namespace backup
