#pragma once
// Pieces shared by the archive writer and reader; not for use outside src/backup.

#include "backup/archive.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct z_stream_s;
struct libdeflate_compressor;

namespace backup {

namespace format {
constexpr std::size_t kChunk = 16384;
// A volume is full once its position reaches maxSize - kVolumeMargin: room for one
// more block with its length and the entries that close the volume.
constexpr std::int64_t kVolumeMargin = 16484;
constexpr char kBlockMark[4] = {'E', 'C', '2', '\0'};
constexpr std::string_view kVolumePrefix = "NEXT:DISK";
constexpr std::string_view kFileList = "FILE:LIST";
// Longer names and titles than any file system allows are damage, not data.
constexpr std::int32_t kMaxName = 32767;
// More files than a data folder ever held: a damaged header, not a count.
constexpr std::int32_t kMaxFiles = 1 << 20;
} // namespace format

// The folder inside a restore's target where the archive's files wait for the swap;
// no archived file may take its name.
constexpr std::string_view kStagingFolder = ".palvoritenda-restore";

// Little-endian 32-bit integers, whatever the host.
inline void storeI32(unsigned char* p, std::int32_t v) {
    auto u = static_cast<std::uint32_t>(v);
    p[0] = static_cast<unsigned char>(u);
    p[1] = static_cast<unsigned char>(u >> 8);
    p[2] = static_cast<unsigned char>(u >> 16);
    p[3] = static_cast<unsigned char>(u >> 24);
}
inline std::int32_t loadI32(const unsigned char* p) {
    return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                     std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
}

// One chunk in, one block out: a zlib stream when it fits in kChunk bytes,
// otherwise the chunk itself. The compressor is reused, not re-created, between chunks.
class Deflater {
public:
    Deflater(Encoder encoder, int level);
    ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Writes the compressed form into out (kChunk bytes) and returns its length, or
    // returns -n when the chunk must be stored as it is; 0 on a zlib error.
    std::int32_t encode(const unsigned char* in, std::size_t n, unsigned char* out);

private:
    z_stream_s* z_ = nullptr;
    libdeflate_compressor* fast_ = nullptr;
    bool ready_ = false;
};

class Inflater {
public:
    Inflater();
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Inflates one complete stream into out (kChunk bytes). nullopt when zlib
    // rejects it or when it would inflate past kChunk bytes.
    std::optional<std::size_t> decode(const unsigned char* in, std::size_t n, unsigned char* out);

private:
    z_stream_s* z_;
    bool ready_ = false;
};

std::string lowerAscii(std::string s);
// "*" and "?" wildcards, ASCII letters matched without regard to case.
bool wildcardMatch(std::string_view mask, std::string_view name);
// "NEXT:DISK002" -> 2; nullopt for any other name.
std::optional<int> volumeEntryNumber(std::string_view name);
// The file name a restore may write for an archived name: its last component
// after "\", "/" or ":". nullopt for names that cannot be a file of the target folder:
// empty, "." or "..", holding a control character, or the staging folder's.
std::optional<std::string> restoredName(std::string_view archived);
// Whether a restore writes the file `name` (a restoredName): only the kinds a
// backup saves, tables, indexes and memos (".dbf", ".mdx", ".dbt", any case).
// Anything else could replace the lock, the settings or the program itself.
bool restoredKind(std::string_view name);
// The name as a message may show it, control characters escaped.
std::string printableName(std::string_view name);

// The system's reason for errno value `err`, in English whatever the locale.
std::string systemReason(int err);
// Flushes a folder's entries (renames, creations) to the disk; false on failure.
bool syncFolder(const std::filesystem::path& folder);

// Called at each step of a restore that a crash could interrupt ("staged", "marked",
// "aside", "placed", "unmarked", "cleaned"), so tests can stop the process there.
extern std::function<void(std::string_view step)> restoreStepHook;

// Packed DOS date (high 16 bits) and time (low 16 bits), local time.
std::uint32_t dosTimeOf(const std::filesystem::path& file);
void setDosTime(const std::filesystem::path& file, std::uint32_t dosTime);

class Run;

// The archive's files on their way into a restore's target folder: they are written
// into <target>/.palvoritenda-restore/new, then swapped in under a marker. Destroyed
// before swapIn() succeeded, it removes what it wrote and the target stays as it was.
class Staging {
public:
    Staging(std::filesystem::path target, std::vector<std::string> replaced);
    ~Staging();
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;

    // Makes the staging folder; reports a failure through run.
    bool create(Run& run);
    // Where the archived file `name` (a restoredName) is written; notes it as incoming.
    std::filesystem::path fileFor(const std::string& name);
    // Moves every staged file into the target, the old ones aside until all are in.
    bool swapIn(Run& run);

private:
    std::filesystem::path target_, root_;
    std::vector<std::string> replaced_, incoming_;
    bool created_ = false, swapped_ = false;
};

// State of one backup, restore or list: the busy and continue flags, the first
// error, progress, and the error event at the end.
class Run {
public:
    explicit Run(BackupFile& owner);
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    bool started() const { return started_; }
    bool going() const { return owner_.continue_; }
    // Records the first error and stops; returns false for the caller's convenience.
    // `detail` follows the code's message: " compte.dbf: No space left on device".
    bool fail(ErrorCode code, const std::string& detail = {});
    // fail() with the file and errno's reason.
    bool failSystem(ErrorCode code, const std::string& file, int err);
    [[noreturn]] void raise(ErrorCode code);
    // Cancel at a volume question: stops without an error; returns false.
    bool cancel() {
        owner_.continue_ = false;
        return false;
    }
    Answer ask(int volume, const std::filesystem::path& file);
    void setTotal(std::uint64_t total) { total_ = total; }
    // Called after every block.
    void blockDone(std::size_t bytes);
    // Fires the error event when an error was recorded; true when the run completed.
    bool finish(bool completed);

private:
    BackupFile& owner_;
    bool started_;
    std::uint64_t done_ = 0;
    std::uint64_t total_ = 0;
};

} // namespace backup
