#include "file.h"

#include "error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dbase {

File::File(const std::filesystem::path& path, Mode mode) : path_(path) {
    switch (mode) {
    case Mode::Create:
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

File::File(File&& o) noexcept : fd_(o.fd_), writable_(o.writable_), path_(std::move(o.path_)) {
    o.fd_ = -1;
}

File& File::operator=(File&& o) noexcept {
    if (this != &o) {
        close();
        fd_ = o.fd_;
        writable_ = o.writable_;
        path_ = std::move(o.path_);
        o.fd_ = -1;
    }
    return *this;
}

File::~File() { close(); }

void File::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void File::fail(const char* what) const {
    throw Error(std::string("Could not ") + what + " \"" + path_.string() + "\": " +
                std::strerror(errno));
}

uint64_t File::size() const {
    struct stat st;
    if (::fstat(fd_, &st) != 0) fail("read");
    return static_cast<uint64_t>(st.st_size);
}

size_t File::readAt(uint64_t off, void* buf, size_t n) const {
    size_t done = 0;
    auto* p = static_cast<char*>(buf);
    while (done < n) {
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
}

void File::truncate(uint64_t size) {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) fail("write");
}

void File::sync() {
    if (::fsync(fd_) != 0) fail("write");
}

void syncFolder(const std::filesystem::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace dbase
