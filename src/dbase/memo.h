#pragma once
// The memo file (.dbt) beside a table: dBASE IV blocks ("FF FF 08 00" and a
// length) or dBASE III text ended by 0x1A. Texts are raw code-page bytes here.

#include "file.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace dbase {

class MemoFile {
public:
    enum class Kind { DBase3, DBase4 };

    static MemoFile create(const std::filesystem::path& path, Kind kind,
                           std::string_view tableBaseName, uint32_t blockSize = 512);
    static MemoFile open(const std::filesystem::path& path, Kind kind, bool readOnly = false);

    MemoFile() = default;

    Kind kind() const { return kind_; }
    uint32_t blockSize() const { return blockSize_; }
    const std::filesystem::path& path() const { return file_.path(); }
    bool isOpen() const { return file_.isOpen(); }

    // The memo starting at `block`; a block past the end reads as empty.
    std::string read(uint32_t block) const;
    // The same without a copy where the file allows it (dBASE IV blocks);
    // otherwise the text is read into `scratch`.
    std::string_view view(uint32_t block, std::string& scratch) const;
    // The same, always read into `out` by the system, not through the mapping.
    std::string_view copy(uint32_t block, std::string& out) const;
    // Writes a memo after everything else in the file (never over a block in
    // use, so a crash cannot damage an existing memo) and returns its block.
    uint32_t append(std::string_view text);
    // For a new file written from start to end (a pack): the memo is placed
    // like append() places it, but gathered in memory and written in large
    // pieces; flushPending() writes the rest and the header's next-block
    // pointer. No other write may come between the first and the flush.
    uint32_t appendPending(std::string_view text);
    void flushPending();
    // Makes the file at least `blocks` blocks long (zeros, read as empty
    // memos), so the next memo goes after them.
    void reserveBlocks(uint32_t blocks);
    // Block count a memo of `len` bytes occupies.
    uint32_t blocksFor(size_t len) const;
    // Whether the memo at `block` looks structurally sound (for checks).
    bool blockIsValid(uint32_t block, std::string* problem) const;
    uint64_t size() const { return file_.size(); }
    // The size last seen through the mapping (no system call).
    uint64_t mappedSize() const { return file_.knownSize(); }
    void sync() { file_.sync(); }
    void close() { file_.close(); }

private:
    // The blocks of `text` as the file holds them, at `dst` (zeroed, blocksFor long).
    void format(std::string_view text, char* dst) const;
    void writePending();

    File file_;
    Kind kind_ = Kind::DBase4;
    uint32_t blockSize_ = 512;
    // The blocks of the last read of copy(), from windowAt_.
    mutable std::string window_;
    mutable uint64_t windowAt_ = 0;
    // appendPending's blocks not written yet, from pendingAt_; the block after them.
    std::string pending_;
    uint64_t pendingAt_ = 0;
    uint32_t pendingNext_ = 0;
};

} // namespace dbase
