#include "dbase/folderlock.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace dbase {
namespace {

// The holder's line: program, pid and host separated by tabs. Only its first
// line counts: shared holders write over each other and a shorter line can
// leave the end of a longer one behind it.
std::string holderLine(std::string_view program) {
    std::string line(program);
    for (char& c : line)
        if (c == '\t' || c == '\n') c = ' ';
    return line + '\t' + std::to_string(::getpid()) + '\t' + FolderLock::hostName() + '\n';
}

LockHolder parseHolder(std::string_view text) {
    LockHolder h;
    text = text.substr(0, text.find('\n'));
    const auto tab1 = text.find('\t');
    h.program = std::string(text.substr(0, tab1));
    if (tab1 == std::string_view::npos) return h;
    text.remove_prefix(tab1 + 1);
    const auto tab2 = text.find('\t');
    try {
        h.pid = std::stol(std::string(text.substr(0, tab2)));
    } catch (const std::exception&) {
    }
    if (tab2 != std::string_view::npos) h.host = std::string(text.substr(tab2 + 1));
    return h;
}

std::string readLine(int fd) {
    char buf[512];
    ssize_t n;
    do
        n = ::pread(fd, buf, sizeof buf, 0);
    while (n < 0 && errno == EINTR);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// A name left by a reader that has gone (readers leave theirs) names no one.
bool gone(const LockHolder& h) {
    return h.pid > 0 && h.host == FolderLock::hostName() && ::kill(h.pid, 0) != 0 && errno == ESRCH;
}

// The holder writes its name just after locking: a short wait covers the moment
// between the two.
LockHolder readHolder(int fd, bool wait) {
    std::string text = readLine(fd);
    for (int tries = 0; wait && tries < 20 && text.find('\n') == std::string::npos; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        text = readLine(fd);
    }
    LockHolder h = parseHolder(text);
    return gone(h) ? LockHolder{} : h;
}

void writeHolder(int fd, std::string_view program) {
    const std::string line = holderLine(program);
    // Best effort: the lock is what protects the folder, the name only explains it.
    if (::ftruncate(fd, 0) != 0) return;
    ssize_t n;
    do
        n = ::pwrite(fd, line.data(), line.size(), 0);
    while (n < 0 && errno == EINTR);
}

} // namespace

std::string LockHolder::describe() const {
    if (program.empty()) return "another program";
    std::string text = program;
    if (pid > 0) {
        text += " (pid " + std::to_string(pid);
        if (!host.empty() && host != FolderLock::hostName()) text += " on " + host;
        text += ')';
    }
    return text;
}

std::string FolderLock::hostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

FolderLock FolderLock::tryLock(const std::filesystem::path& folder, Mode mode,
                               std::string_view program) {
    FolderLock lock;
    lock.mode_ = mode;
    lock.path_ = folder / kFolderLockFile;
    // Close on exec: a browser or viewer started by the holder must not keep
    // the folder locked after the holder ends.
    const int common = O_CLOEXEC | O_NOCTTY;
    int fd;
    do
        fd = mode == Mode::Exclusive ? ::open(lock.path_.c_str(), O_RDWR | O_CREAT | common, 0666)
                                     : ::open(lock.path_.c_str(), O_RDWR | common);
    while (fd < 0 && errno == EINTR);
    if (fd < 0 && mode == Mode::Shared && (errno == EACCES || errno == EROFS))
        fd = ::open(lock.path_.c_str(), O_RDONLY | common);
    if (fd < 0) {
        lock.error_ = lock.path_.string() + ": " + std::strerror(errno);
        return lock;
    }
    const auto attempt = [&] {
        int r;
        do
            r = ::flock(fd, (mode == Mode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
        while (r != 0 && errno == EINTR);
        return r == 0 ? 0 : errno;
    };
    int failure = attempt();
    if (failure == EWOULDBLOCK) {
        lock.holder_ = readHolder(fd, true);
        // No name: the holder has just cleared it on its way out. One more try
        // then, rather than turn a program away for a folder already free.
        if (lock.holder_.program.empty()) failure = attempt();
    }
    if (failure != 0) {
        if (failure == EWOULDBLOCK)
            lock.status_ = Status::Held;
        else
            lock.error_ = lock.path_.string() + ": cannot lock: " + std::strerror(failure);
        ::close(fd);
        return lock;
    }
    lock.fd_ = fd;
    lock.status_ = Status::Locked;
    // A reader keeps the name of another reader still there, so the name stays
    // true while that one holds the folder.
    if (mode == Mode::Exclusive || readHolder(fd, false).program.empty()) writeHolder(fd, program);
    return lock;
}

FolderLock::FolderLock(FolderLock&& o) noexcept
    : fd_(o.fd_), status_(o.status_), mode_(o.mode_), holder_(std::move(o.holder_)),
      error_(std::move(o.error_)), path_(std::move(o.path_)) {
    o.fd_ = -1;
    o.status_ = Status::Unavailable;
}

FolderLock& FolderLock::operator=(FolderLock&& o) noexcept {
    if (this != &o) {
        release();
        fd_ = o.fd_;
        status_ = o.status_;
        mode_ = o.mode_;
        holder_ = std::move(o.holder_);
        error_ = std::move(o.error_);
        path_ = std::move(o.path_);
        o.fd_ = -1;
        o.status_ = Status::Unavailable;
    }
    return *this;
}

FolderLock::~FolderLock() {
    release();
}

void FolderLock::release() {
    if (fd_ < 0) return;
    // Shared holders leave the name: another reader may still be there.
    if (mode_ == Mode::Exclusive) {
        [[maybe_unused]] const int cleared = ::ftruncate(fd_, 0);
    }
    ::close(fd_); // closing the last descriptor of the open file drops the lock
    fd_ = -1;
    status_ = Status::Unavailable;
}

} // namespace dbase
