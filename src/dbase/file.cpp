/*
 * Wraps a POSIX descriptor with positional reads and writes, plus a read-only shared mapping for
 * zero-copy views. The cached length size_ is updated by size(), writeAt, truncate and view. When
 * a view reaches past the mapping, view maps a larger region and keeps the old mapping in retired_
 * until close, so earlier string_views stay readable. Failures throw Error with the path and
 * strerror text.
 */
#include "file.h"

#include "error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dbase {

File::File(const std::filesystem::path& path, Mode mode) : path_(path) {
    switch (mode) {
    case Mode::Create:
        // An existing file is emptied, and 0666 is further narrowed by the umask.
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd_ < 0) throw Error("Could not create \"" + path.string() + "\"");
        writable_ = true;
        return;
    case Mode::ReadWrite:
        fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd_ >= 0) {
            writable_ = true;
            return;
        }
        // A read-only file or folder still opens, for reading.
        if (errno != EACCES && errno != EROFS && errno != EPERM) break;
        [[fallthrough]];
    case Mode::ReadOnly:
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        break;
    }
    if (fd_ < 0) throw Error("Could not open \"" + path.string() + "\": " + std::strerror(errno));
}

File::File(File&& o) noexcept
    : fd_(o.fd_), writable_(o.writable_), map_(o.map_), mapLen_(o.mapLen_), size_(o.size_),
      retired_(std::move(o.retired_)), path_(std::move(o.path_)) {
    // The moved-from object is left with no descriptor or mappings, so its destructor releases
    // nothing the new owner holds.
    o.fd_ = -1;
    o.map_ = nullptr;
    o.mapLen_ = 0;
    o.retired_.clear();
}

File& File::operator=(File&& o) noexcept {
    if (this != &o) {
        // This object's own descriptor and mappings go first, or they would leak when overwritten.
        close();
        fd_ = o.fd_;
        writable_ = o.writable_;
        map_ = o.map_;
        mapLen_ = o.mapLen_;
        size_ = o.size_;
        retired_ = std::move(o.retired_);
        path_ = std::move(o.path_);
        o.fd_ = -1;
        o.map_ = nullptr;
        o.mapLen_ = 0;
        o.retired_.clear();
    }
    return *this;
}

File::~File() {
    close();
}

void File::unmapAll() const {
    if (map_) ::munmap(const_cast<char*>(map_), mapLen_);
    for (auto& [p, n] : retired_)
        ::munmap(const_cast<char*>(p), n);
    retired_.clear();
    map_ = nullptr;
    mapLen_ = 0;
}

void File::close() {
    unmapAll();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::string_view File::view(uint64_t off, size_t n) const {
    // When the range is inside both the cached length and the mapping, no system call is made.
    if (off + n > size_ || off + n > mapLen_) {
        size_ = size();
        if (off >= size_) return {};
        n = static_cast<size_t>(std::min<uint64_t>(n, size_ - off));
        if (off + n > mapLen_) {
            // Room to grow, so appends do not remap at every read.
            uint64_t len = std::max<uint64_t>(size_ + (16u << 20), size_ * 2);
            void* p = ::mmap(nullptr, len, PROT_READ, MAP_SHARED, fd_, 0);
            if (p == MAP_FAILED) fail("read");
            // Only retired, not unmapped, because views handed out earlier still point into it.
            if (map_) retired_.emplace_back(map_, mapLen_);
            map_ = static_cast<const char*>(p);
            mapLen_ = len;
        }
    }
    return std::string_view(map_ + off, n);
}

void File::fail(const char* what) const {
    throw Error(std::string("Could not ") + what + " \"" + path_.string() +
                "\": " + std::strerror(errno));
}

uint64_t File::size() const {
    struct stat st;
    if (::fstat(fd_, &st) != 0) fail("read");
    size_ = static_cast<uint64_t>(st.st_size);
    return size_;
}

size_t File::readAt(uint64_t off, void* buf, size_t n) const {
    size_t done = 0;
    auto* p = static_cast<char*>(buf);
    while (done < n) {
        // A zero return means end of file, so readAt returns a short count instead of looping.
        ssize_t r = ::pread(fd_, p + done, n - done, static_cast<off_t>(off + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            fail("read");
        }
        if (r == 0) break;
        done += static_cast<size_t>(r);
    }
    return done;
}

void File::readExact(uint64_t off, void* buf, size_t n) const {
    if (readAt(off, buf, n) != n)
        throw Error("Unexpected end of file in \"" + path_.string() + "\"");
}

void File::release(uint64_t off, size_t n) const {
    static const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
    // The range is rounded inward to whole pages so bytes outside it are never dropped. With
    // 4096-byte pages, off 100 and n 10000 give from 4096 and to 8192.
    const uint64_t from = (off + page - 1) / page * page, to = (off + n) / page * page;
    if (!map_ || to <= from || to > mapLen_) return;
    ::madvise(const_cast<char*>(map_) + from, to - from, MADV_DONTNEED);
}

void File::writeAt(uint64_t off, const void* buf, size_t n) {
    if (!writable_) throw Error("\"" + path_.string() + "\" is read-only");
    size_t done = 0;
    auto* p = static_cast<const char*>(buf);
    while (done < n) {
        ssize_t r = ::pwrite(fd_, p + done, n - done, static_cast<off_t>(off + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            fail("write");
        }
        done += static_cast<size_t>(r);
    }
    // The cached length grows with our own writes, so later views treat the file as at least this
    // long.
    size_ = std::max(size_, off + n);
}

void File::truncate(uint64_t size) {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) fail("write");
    size_ = size; // views past here must not be handed out any more
}

void File::sync() {
    if (::fsync(fd_) != 0) fail("write");
}

namespace {
FileStamp fromStat(const struct stat& st) {
    // Seconds and nanoseconds from st_mtim are combined into one nanosecond count.
    return {static_cast<uint64_t>(st.st_size),
            int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}
} // namespace

FileStamp stampOf(const std::filesystem::path& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return {};
    return fromStat(st);
}

FileStamp File::stamp() const {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return {};
    return fromStat(st);
}

bool File::setModified(int64_t ns) {
    struct timespec times[2];
    // UTIME_OMIT leaves the access time untouched.
    times[0].tv_sec = 0, times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = ns / 1000000000, times[1].tv_nsec = ns % 1000000000;
    if (::futimens(fd_, times) != 0) return false;
    // The time is read back, because a file system with coarser timestamps accepts the call but
    // rounds the value.
    return stamp().modified == ns;
}

void syncFolder(const std::filesystem::path& folder) {
    // An empty path means the current folder, and any failure to open or flush is ignored.
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace dbase
