#pragma once
// One writer at a time on a data folder. Every program that works on a data
// folder locks the file "palvoritenda.lck" in it: exclusively to change any
// file of the folder, shared to read them. The lock is advisory (flock), taken
// once without waiting, and dropped by the system when its process ends, so a
// crash never leaves the folder locked. The holder writes who it is into the
// file, so a program turned away can name it.

#include <filesystem>
#include <string>
#include <string_view>

namespace dbase {

inline constexpr std::string_view kFolderLockFile = "palvoritenda.lck";

// Who holds a folder, as the holder wrote itself into the lock file.
struct LockHolder {
    std::string program; // "Palvoritenda", "palvoritenda-db sql"; empty when unknown
    long pid = 0;
    std::string host;

    // "palvoritenda-db sql (pid 1234)", with " on HOST" when it runs on another host;
    // "another program" when the file names no one, or a process that has ended.
    std::string describe() const;
};

class FolderLock {
public:
    enum class Mode { Shared, Exclusive };
    enum class Status {
        Locked,     // this object holds the lock
        Held,       // another holder has it: see holder()
        Unavailable // no lock could be taken (see error()): no lock file to share, a
                    // folder that cannot hold one, a file system without locks
    };

    // Tries once and never waits (but for a second try when the holder left no
    // name: it was leaving as we tried). A shared lock never creates the lock file: a
    // folder without one has never been written under a lock, and a read-only
    // folder (or a folder of sample files) stays as it is; the caller may read
    // it unlocked. `program` is what a turned-away program will be told.
    static FolderLock tryLock(const std::filesystem::path& folder, Mode mode,
                              std::string_view program);

    FolderLock() = default;
    FolderLock(FolderLock&& o) noexcept;
    FolderLock& operator=(FolderLock&& o) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();

    Status status() const { return status_; }
    bool locked() const { return status_ == Status::Locked; }
    Mode mode() const { return mode_; }
    const LockHolder& holder() const { return holder_; }
    const std::string& error() const { return error_; }
    const std::filesystem::path& path() const { return path_; }

    // Lets the next program in; an exclusive holder first clears its name.
    void release();

    // This host's name, as holders write it.
    static std::string hostName();

private:
    int fd_ = -1;
    Status status_ = Status::Unavailable;
    Mode mode_ = Mode::Shared;
    LockHolder holder_;
    std::string error_;
    std::filesystem::path path_;
};

} // namespace dbase
