/*
 * Shared helpers for the archive tests: whole-file readers and writers, seeded byte generators,
 * and a builder that lays out archive bytes by hand in the same little-endian, length-prefixed
 * form that parseVolume reads back. The assertion helpers report sizes or file names instead of
 * dumping contents. Tests derive from ArchiveTest, whose SetUp wires a Recorder into the
 * BackupFile, so every disk question, error and block event lands in vectors the test can inspect
 * afterwards. parseVolume and inflateBlock give tests their own view of what the library wrote.
 */
#pragma once
// Helpers for the archive tests: temporary folders, file bytes, a byte builder for
// archives written by hand, and a reader of the layout independent of the library's.

#include "support/smalldisk.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Bytes = std::string;

using SmallDisk = testsupport::SmallDisk;

using TempDir = testsupport::TempDir;

inline Bytes readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    // Reads the whole file in binary. A missing or unreadable file gives an empty string, not an
    // error.
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void writeBytes(const fs::path& p, const Bytes& data) {
    // Creates missing parent folders first, so tests can write into nested paths without preparing
    // them. The stream is a temporary, closed and flushed at the end of the statement.
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(data.data(), std::streamsize(data.size()));
}

// Compares without printing megabytes when it fails.
inline testing::AssertionResult sameBytes(const Bytes& a, const Bytes& b) {
    if (a == b) return testing::AssertionSuccess();
    // Finds the first index where the two differ. When one is a prefix of the other, this is the
    // shorter length.
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return testing::AssertionFailure()
           << "sizes " << a.size() << " and " << b.size() << ", first difference at " << i;
}

inline Bytes randomBytes(std::size_t n, unsigned seed = 1) {
    // Seeded generator: the same n and seed always give the same bytes, so archives built from
    // them are reproducible.
    std::mt19937 gen(seed);
    Bytes out(n, '\0');
    for (auto& c : out)
        c = char(gen());
    return out;
}

// Record-like text: compresses several times, as tables do.
inline Bytes textBytes(std::size_t n, unsigned seed = 2) {
    // Fixed words are picked at random and joined, then cut to exactly n bytes, so the result
    // repeats enough to compress yet varies with the seed.
    static const char* words[] = {"LESIEUR ",  "DANONE  ",       "ODR ", "  12.50",
                                  "PARIS    ", "remboursement ", "2023", "      "};
    std::mt19937 gen(seed);
    Bytes out;
    while (out.size() < n)
        out += words[gen() % 8];
    out.resize(n);
    return out;
}

inline Bytes zlibCompress(const Bytes& data, int level = 9) {
    // The buffer is sized with compressBound so compress2 cannot run out of room, then trimmed to
    // the size compress2 reports.
    uLongf size = compressBound(uLong(data.size()));
    Bytes out(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                        reinterpret_cast<const Bytef*>(data.data()), uLong(data.size()), level),
              Z_OK);
    out.resize(size);
    return out;
}

// Archive bytes written by hand.
class ByteBuilder {
public:
    ByteBuilder& i32(std::int32_t v) {
        // Appends v as four bytes, least significant first, matching the i32 reader in
        // parseVolume. Negative values go through their unsigned two's-complement form.
        for (int i = 0; i < 4; ++i)
            bytes_ += char(std::uint32_t(v) >> (8 * i) & 0xFF);
        return *this;
    }
    ByteBuilder& raw(const Bytes& b) {
        bytes_ += b;
        return *this;
    }
    // Length-prefixed string: a 4-byte length followed by the raw bytes, as names and titles are
    // stored.
    ByteBuilder& text(const Bytes& s) { return i32(std::int32_t(s.size())).raw(s); }
    ByteBuilder& mark() { return raw(Bytes("EC2\0", 4)); }
    // Entry header: the name, a 4-byte stamp, then the 4-byte mark. Blocks follow and end with
    // i32(0).
    ByteBuilder& entry(const Bytes& name, std::uint32_t stamp) {
        return text(name).i32(std::int32_t(stamp)).mark();
    }
    // A compressed block carries its positive compressed length.
    ByteBuilder& packed(const Bytes& chunk) {
        auto z = zlibCompress(chunk);
        return i32(std::int32_t(z.size())).raw(z);
    }
    // A stored block carries the negated chunk length, which parseVolume and inflateBlock take as
    // raw bytes; stored("fifth") writes -5 and then the five bytes.
    ByteBuilder& stored(const Bytes& chunk) { return i32(-std::int32_t(chunk.size())).raw(chunk); }
    // First-volume header: the title, then total and count. WritesTheLayoutByteForByte passes the
    // sum of the file sizes and the number of files.
    ByteBuilder& header(std::int32_t total, std::int32_t count, const Bytes& title = "") {
        return text(title).i32(total).i32(count);
    }
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
};

// Packed DOS stamp, worked out field by field.
constexpr std::uint32_t dosStamp(int y, int mo, int d, int h, int mi, int s) {
    // The date goes in the high 16 bits and the time in the low 16, with seconds halved. For
    // dosStamp(2023,5,17,14,32,11) the year field holds 43 and the seconds field 5, so it equals
    // the stamp for 14:32:10.
    return std::uint32_t((y - 1980) << 9 | mo << 5 | d) << 16 |
           std::uint32_t(h << 11 | mi << 5 | s / 2);
}

inline std::time_t localTime(int y, int mo, int d, int h, int mi, int s) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // Lets mktime decide whether daylight saving applies, so the result is the given local
    // wall-clock time.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

inline void setMtime(const fs::path& p, std::time_t t) {
    // Converts through system_clock because file_clock need not share time_t's epoch.
    fs::last_write_time(
        p, std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(t)));
}

inline std::time_t mtimeOf(const fs::path& p) {
    // Casts to system_clock's duration before to_time_t, which drops any sub-second part.
    auto sys = std::chrono::file_clock::to_sys(fs::last_write_time(p));
    return std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(sys));
}

// Every file below a folder with its bytes: to show that nothing else changed.
// The folder's lock file says who last worked there, not what the folder holds.
inline std::map<std::string, Bytes> snapshot(const fs::path& dir) {
    std::map<std::string, Bytes> out;
    for (auto& e : fs::recursive_directory_iterator(dir)) {
        // Keyed by the path relative to dir, so snapshots of two different folders compare equal
        // when their contents match.
        auto rel = fs::relative(e.path(), dir).string();
        if (rel == "palvoritenda.lck") continue;
        // Symlinks are recorded by their target and not followed, and folders by a fixed marker.
        // An added empty folder or a changed link therefore also shows as a difference.
        out[rel] = e.is_symlink()        ? "link:" + fs::read_symlink(e.path()).string()
                   : e.is_regular_file() ? readBytes(e.path())
                                         : "<dir>";
    }
    return out;
}

// Compares two snapshots naming the files that differ, not their bytes.
inline testing::AssertionResult sameFiles(const std::map<std::string, Bytes>& a,
                                          const std::map<std::string, Bytes>& b) {
    if (a == b) return testing::AssertionSuccess();
    auto failure = testing::AssertionFailure() << "files differ:";
    // Names that differ or are missing from b come first, then names found only in b. The two
    // loops are disjoint, so no name is listed twice.
    for (const auto& [name, bytes] : a)
        if (!b.count(name) || b.at(name) != bytes) failure << " " << name;
    for (const auto& [name, bytes] : b)
        if (!a.count(name)) failure << " " << name;
    return failure;
}

// The layout read again by the test, for checks the library's reader would hide.
struct Block {
    std::int64_t offset; // of its length, in its volume
    std::int32_t length;
    Bytes data; // as stored in the archive
};
struct Entry {
    Bytes name;
    std::uint32_t stamp = 0;
    Bytes mark;
    std::vector<Block> blocks;
};
struct Volume {
    std::int32_t titleLength = 0, total = 0, count = 0;
    std::vector<Entry> entries; // a volume entry has no stamp, mark or blocks
    std::vector<Block> leading; // a further volume's blocks before its first entry
    bool endMark = false;
    std::size_t size = 0;
};

// Walks one volume's bytes and throws runtime_error on truncation, a missing continuation mark, or
// bytes left after the end. first selects whether the header comes first or the mark and leading
// blocks do.
inline Volume parseVolume(const Bytes& b, bool first) {
    Volume v;
    v.size = b.size();
    std::size_t p = 0;
    auto i32 = [&] {
        if (p + 4 > b.size()) throw std::runtime_error("short");
        std::uint32_t u = 0;
        for (int i = 0; i < 4; ++i)
            u |= std::uint32_t(std::uint8_t(b[p + i])) << (8 * i);
        p += 4;
        return std::int32_t(u);
    };
    auto take = [&](std::size_t n) {
        if (p + n > b.size()) throw std::runtime_error("short");
        auto s = b.substr(p, n);
        p += n;
        return s;
    };
    // A block list ends with a zero length. A negative length means that many raw bytes follow; a
    // positive one means that many compressed bytes.
    auto blocks = [&](std::vector<Block>& out) {
        for (;;) {
            auto at = std::int64_t(p);
            auto len = i32();
            if (len == 0) return;
            out.push_back({at, len, take(std::size_t(len < 0 ? -len : len))});
        }
    };
    if (first) {
        v.titleLength = i32();
        take(std::size_t(v.titleLength));
        v.total = i32();
        v.count = i32();
    } else {
        if (take(4) != Bytes("EC2\0", 4)) throw std::runtime_error("no mark");
        blocks(v.leading);
    }
    while (p < b.size()) {
        auto len = i32();
        // A zero where a name length is expected is the volume's end mark.
        if (len == 0) {
            v.endMark = true;
            break;
        }
        Entry e;
        e.name = take(std::size_t(len));
        v.entries.push_back(e);
        // A NEXT:DISK entry closes a volume that continues in the next one. It has no stamp, mark
        // or blocks, so parsing stops right after its name.
        if (e.name.rfind("NEXT:DISK", 0) == 0) break;
        auto& back = v.entries.back();
        back.stamp = std::uint32_t(i32());
        back.mark = take(4);
        blocks(back.blocks);
    }
    // Whether the volume ends with the end mark or with a NEXT:DISK entry, that must be its last
    // byte.
    if (p != b.size()) throw std::runtime_error("bytes after the last entry");
    return v;
}

// Stored blocks come back unchanged. A compressed one is inflated into at most 16384 bytes, the
// chunk size; a larger chunk fails the Z_OK check.
inline Bytes inflateBlock(const Block& b) {
    if (b.length < 0) return b.data;
    Bytes out(16384, '\0');
    uLongf size = 16384;
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                         reinterpret_cast<const Bytef*>(b.data.data()), uLong(b.data.size())),
              Z_OK);
    out.resize(size);
    return out;
}

#include "backup/archive.h"

// Answers the volume questions and records every event.
struct Recorder {
    std::vector<std::string> questions;
    std::vector<fs::path> volumes;
    std::vector<std::pair<backup::ErrorCode, std::string>> errors;
    // Replies to every disk request. It defaults to Ok so multi-volume runs go on unless a test
    // replaces it.
    std::function<backup::Answer(const backup::DiskRequest&)> answer =
        [](const backup::DiskRequest&) { return backup::Answer::Ok; };
    std::function<void()> onBlock;
    int blocks = 0;

    // Replaces three event handlers of f. Assigning one of them later, or attaching another
    // Recorder, cuts this one off from that event.
    void attach(backup::BackupFile& f) {
        f.events.needDisk = [this](const backup::DiskRequest& r) {
            questions.push_back(r.question);
            volumes.push_back(r.file);
            return answer(r);
        };
        f.events.error = [this](backup::ErrorCode c, const std::string& m) {
            errors.emplace_back(c, m);
        };
        // Counts each call and then runs onBlock, which tests use to act at a chosen point, such
        // as pressing stop.
        f.events.pendingEvents = [this] {
            ++blocks;
            if (onBlock) onBlock();
        };
    }
};

// A temporary folder, an archive name in it, and the component with its events recorded.
class ArchiveTest : public ::testing::Test {
protected:
    TempDir dir;
    // Declared after dir, whose path it uses, so dir is constructed first.
    fs::path archive = dir / "a.pvd";
    backup::BackupFile file;
    Recorder rec;

    void SetUp() override { rec.attach(file); }
};
