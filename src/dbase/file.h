#pragma once
// Thin positional I/O on a file descriptor, throwing dbase::Error on failure.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace dbase {

class File {
public:
    enum class Mode { ReadWrite, ReadOnly, Create };

    File() = default;
    File(const std::filesystem::path& path, Mode mode);
    File(File&& o) noexcept;
    File& operator=(File&& o) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    bool isOpen() const { return fd_ >= 0; }
    bool writable() const { return writable_; }
    const std::filesystem::path& path() const { return path_; }

    uint64_t size() const;
    // Reads up to n bytes at off; returns how many were read (short at end of file).
    size_t readAt(uint64_t off, void* buf, size_t n) const;
    // Reads exactly n bytes or throws.
    void readExact(uint64_t off, void* buf, size_t n) const;
    void writeAt(uint64_t off, const void* buf, size_t n);
    void writeAt(uint64_t off, std::string_view s) { writeAt(off, s.data(), s.size()); }
    void truncate(uint64_t size);
    void sync();
    void close();

private:
    [[noreturn]] void fail(const char* what) const;

    int fd_ = -1;
    bool writable_ = false;
    std::filesystem::path path_;
};

// Flushes a folder's entries (after a rename) so the new name survives a crash.
void syncFolder(const std::filesystem::path& folder);

} // namespace dbase
