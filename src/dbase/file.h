#pragma once
// Thin positional I/O on a file descriptor, throwing dbase::Error on failure.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace dbase {

// A file's length and last modification time (nanoseconds since the epoch).
struct FileStamp {
    uint64_t size = 0;
    int64_t modified = 0;
    bool operator==(const FileStamp&) const = default;
};
// The stamp of the file at `path`; a zero stamp when it cannot be read.
FileStamp stampOf(const std::filesystem::path& path);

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
    // The size last seen by size() or a view, without asking the system.
    uint64_t knownSize() const { return size_; }
    // Reads up to n bytes at off; returns how many were read (short at end of file).
    size_t readAt(uint64_t off, void* buf, size_t n) const;
    // Reads exactly n bytes or throws.
    void readExact(uint64_t off, void* buf, size_t n) const;
    // The file's bytes [off, off + n) without copying, clipped at the end of
    // the file. Valid until the file is closed (old mappings are kept until
    // then, so a view stays readable while the file grows).
    std::string_view view(uint64_t off, size_t n) const;
    // Tells the system the pages under bytes [off, off + n) of the mapping
    // will not be read soon: they leave this process's memory (they stay in
    // the page cache, and a view over them still reads, from there).
    void release(uint64_t off, size_t n) const;
    void writeAt(uint64_t off, const void* buf, size_t n);
    void writeAt(uint64_t off, std::string_view s) { writeAt(off, s.data(), s.size()); }
    void truncate(uint64_t size);
    void sync();
    void close();
    FileStamp stamp() const;
    // Sets the modification time; false when the file system refused it or
    // could not keep it to the nanosecond.
    bool setModified(int64_t ns);

private:
    [[noreturn]] void fail(const char* what) const;

    void unmapAll() const;

    int fd_ = -1;
    bool writable_ = false;
    mutable const char* map_ = nullptr;
    mutable uint64_t mapLen_ = 0;
    mutable uint64_t size_ = 0; // what our own writes and fstat told us
    mutable std::vector<std::pair<const char*, uint64_t>> retired_;
    std::filesystem::path path_;
};

// Flushes a folder's entries (after a rename) so the new name survives a crash.
void syncFolder(const std::filesystem::path& folder);

} // namespace dbase
