#include "journal.h"

#include "error.h"
#include "file.h"
#include "table.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace dbase {
namespace {

constexpr char kMagic[8] = {'D', 'B', 'J', 'R', 'N', 'L', '\x1A', '\x01'};
constexpr size_t kHeader = 64;
constexpr size_t kPiece = 32 * 1024;

CommitProbe gProbe = nullptr;

uint32_t get32(const char* p) {
    auto* u = reinterpret_cast<const unsigned char*>(p);
    return u[0] | (u[1] << 8) | (u[2] << 16) | (uint32_t(u[3]) << 24);
}
void put32(char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint32_t entryCheck(uint32_t salt, const char* entry, size_t n) {
    char s[4];
    put32(s, salt);
    return crc32(entry, n, crc32(s, 4));
}

} // namespace

namespace {

// Table-driven, eight bytes a step (slicing by 8), on the inverted register.
uint32_t crcTables(const unsigned char* p, size_t n, uint32_t crc) {
    static const auto tables = [] {
        std::array<std::array<uint32_t, 256>, 8> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        for (uint32_t i = 0; i < 256; ++i)
            for (int k = 1; k < 8; ++k)
                t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
        return t;
    }();
    for (; n >= 8; n -= 8, p += 8) {
        const uint32_t lo = crc ^ (p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24));
        const uint32_t hi = p[4] | (p[5] << 8) | (p[6] << 16) | (uint32_t(p[7]) << 24);
        crc = tables[7][lo & 0xFF] ^ tables[6][(lo >> 8) & 0xFF] ^ tables[5][(lo >> 16) & 0xFF] ^
              tables[4][lo >> 24] ^ tables[3][hi & 0xFF] ^ tables[2][(hi >> 8) & 0xFF] ^
              tables[1][(hi >> 16) & 0xFF] ^ tables[0][hi >> 24];
    }
    for (; n > 0; --n, ++p)
        crc = tables[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
    return crc;
}

#if defined(__x86_64__) && defined(__GNUC__)
// Carry-less multiplication folding four 16-byte lanes at a time, then a
// Barrett reduction (the bit-reflected constants of the CRC-32 polynomial):
// several times the tables' speed. `n` is a multiple of 16, at least 64; the
// register is inverted, as for crcTables.
#define PVD_FOLDING __attribute__((target("pclmul,sse4.1")))
PVD_FOLDING inline __m128i load16(const unsigned char* q) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
}
PVD_FOLDING inline __m128i fold16(__m128i x, __m128i k, __m128i next) {
    return _mm_xor_si128(
        _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}
PVD_FOLDING uint32_t crcFolded(const unsigned char* p, size_t n, uint32_t crc) {
    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i k5k0 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    const auto load = load16;
    const auto fold = fold16;
    __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = load(p + 16), x3 = load(p + 32), x4 = load(p + 48);
    p += 64, n -= 64;
    for (; n >= 64; p += 64, n -= 64) {
        x1 = fold(x1, k1k2, load(p));
        x2 = fold(x2, k1k2, load(p + 16));
        x3 = fold(x3, k1k2, load(p + 32));
        x4 = fold(x4, k1k2, load(p + 48));
    }
    x1 = fold(x1, k3k4, x2);
    x1 = fold(x1, k3k4, x3);
    x1 = fold(x1, k3k4, x4);
    for (; n >= 16; p += 16, n -= 16)
        x1 = fold(x1, k3k4, load(p));
    // 128 bits to 64, then to 32 by Barrett reduction.
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    __m128i x2b = _mm_clmulepi64_si128(x1, k3k4, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2b);
    x2b = _mm_srli_si128(x1, 4);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5k0, 0x00), x2b);
    x2b = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10);
    x2b = _mm_clmulepi64_si128(_mm_and_si128(x2b, low32), poly, 0x00);
    x1 = _mm_xor_si128(x1, x2b);
    return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

#undef PVD_FOLDING

const bool gFolding = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
#endif

} // namespace

uint32_t crc32(const void* data, size_t n, uint32_t crc) {
    // A first image is checked as it goes to the journal, so this runs over
    // every byte a statement changes.
    auto* p = static_cast<const unsigned char*>(data);
    crc = ~crc;
#if defined(__x86_64__) && defined(__GNUC__)
    if (gFolding && n >= 64) {
        const size_t bulk = n & ~size_t(15);
        crc = crcFolded(p, bulk, crc);
        p += bulk, n -= bulk;
    }
#endif
    return ~crcTables(p, n, crc);
}

void setCommitProbe(CommitProbe probe) {
    gProbe = probe;
}

void commitProbe(CommitStep step, uint32_t n) {
    if (gProbe) gProbe(step, n);
}

fs::path groupMarkPath(const fs::path& folder) {
    return (folder.empty() ? fs::path(".") : folder) / "journal.grp";
}

uint32_t newGroupNumber() {
    std::random_device rd;
    uint32_t n = 0;
    while (n == 0)
        n = rd();
    return n;
}

// The mark: its magic, the group number and a CRC-32 of both, 16 bytes.
void writeGroupMark(const fs::path& folder, uint32_t group) {
    const fs::path path = groupMarkPath(folder);
    char b[16];
    std::memcpy(b, "DBGRP\x1A\x01\0", 8);
    put32(b + 8, group);
    put32(b + 12, crc32(b, 12));
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    bool ok = fd >= 0 && ::pwrite(fd, b, sizeof b, 0) == ssize_t(sizeof b) && ::fsync(fd) == 0;
    const int err = errno;
    if (fd >= 0) ::close(fd);
    if (!ok)
        throw Error("Could not write the group mark \"" + path.string() +
                    "\": " + std::strerror(err));
    syncFolder(path.parent_path());
    commitProbe(CommitStep::GroupMarked);
}

bool groupMarked(const fs::path& folder, uint32_t group) {
    int fd = ::open(groupMarkPath(folder).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char b[16];
    const bool whole = ::pread(fd, b, sizeof b, 0) == ssize_t(sizeof b);
    ::close(fd);
    return whole && std::memcmp(b, "DBGRP\x1A\x01\0", 8) == 0 && get32(b + 12) == crc32(b, 12) &&
           get32(b + 8) == group;
}

fs::path journalPathFor(const fs::path& dbf) {
    return companionPath(dbf, ".jrn");
}

JournalFile::JournalFile(JournalFile&& o) noexcept {
    *this = std::move(o);
}

JournalFile& JournalFile::operator=(JournalFile&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = o.fd_;
        path_ = std::move(o.path_);
        head_ = std::move(o.head_);
        piece_ = std::move(o.piece_);
        written_ = o.written_;
        salt_ = o.salt_, recordLength_ = o.recordLength_, group_ = o.group_;
        sealedGroup_ = o.sealedGroup_;
        appended_ = o.appended_, pieces_ = o.pieces_;
        sealedOnce_ = o.sealedOnce_;
        o.fd_ = -1;
    }
    return *this;
}

JournalFile::~JournalFile() {
    if (fd_ >= 0) ::close(fd_);
}

void JournalFile::fail() const {
    throw Error("Could not write the journal \"" + path_.string() + "\": " + std::strerror(errno));
}

JournalFile JournalFile::create(const fs::path& path, const Journal& j) {
    JournalFile out;
    out.path_ = path;
    // The salt keeps the entries of an older journal whose blocks the new file
    // happens to reuse from passing the check.
    out.salt_ = std::random_device{}();
    out.recordLength_ = j.recordLength;
    out.group_ = j.group;
    out.head_.assign(kHeader, '\0');
    char* h = out.head_.data();
    std::memcpy(h, kMagic, 8);
    put32(h + 8, out.salt_);
    put32(h + 12, j.headerLength);
    put32(h + 16, j.recordLength);
    std::memcpy(h + 24, j.header.data(), std::min<size_t>(32, j.header.size()));
    for (;;) {
        out.fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (out.fd_ < 0) out.fail();
        if (::flock(out.fd_, LOCK_EX) != 0) out.fail();
        // Another process may have taken the empty file for a broken journal
        // and removed it before the lock was ours.
        struct stat mine, named;
        if (::fstat(out.fd_, &mine) == 0 && ::stat(path.c_str(), &named) == 0 &&
            mine.st_ino == named.st_ino && mine.st_dev == named.st_dev)
            break;
        ::close(out.fd_);
    }
    // The header's room stays blank until the first seal.
    out.written_ = kHeader;
    out.piece_.reserve(kPiece + 8 + j.recordLength);
    return out;
}

JournalFile JournalFile::write(const fs::path& path, const Journal& j) {
    JournalFile out = create(path, j);
    for (const auto& [recno, image] : j.images)
        out.append(recno, image);
    out.seal();
    return out;
}

void JournalFile::append(uint32_t recno, std::string_view image) {
    const size_t at = piece_.size();
    piece_.resize(at + 8 + recordLength_);
    char* e = piece_.data() + at;
    put32(e, recno);
    std::memcpy(e + 4, image.data(), std::min<size_t>(image.size(), recordLength_));
    put32(e + 4 + recordLength_, entryCheck(salt_, e, 4 + recordLength_));
    ++appended_;
    if (piece_.size() >= kPiece) writePiece();
}

void JournalFile::writePiece() {
    for (size_t at = 0; at < piece_.size();) {
        ssize_t w = ::pwrite(fd_, piece_.data() + at, piece_.size() - at, off_t(written_ + at));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            if (w == 0) errno = ENOSPC;
            fail();
        }
        at += static_cast<size_t>(w);
    }
    written_ += piece_.size();
    piece_.clear();
    commitProbe(CommitStep::JournalPiece, ++pieces_);
}

void JournalFile::seal() {
    if (!piece_.empty()) writePiece();
    if (sealedOnce_ && group_ == sealedGroup_) {
        // The header keeps the count of an earlier seal: the entries past it
        // are taken back as far as they pass their checks (readJournal), so
        // flushing them is enough. A mass change seals once a batch.
        if (::fdatasync(fd_) != 0) fail();
        commitProbe(CommitStep::JournalFlushed);
        return;
    }
    // A header counting entries that are not on disk yet would, once records
    // are written in place, let a crash pass torn entries for a broken journal
    // and leave those records unrestored: entries first, then the header. The
    // first seal covers an untouched table, so one flush does.
    if (sealedOnce_ && ::fdatasync(fd_) != 0) fail();
    put32(head_.data() + 20, appended_);
    put32(head_.data() + 56, group_);
    put32(head_.data() + 60, crc32(head_.data(), 60));
    if (::pwrite(fd_, head_.data(), kHeader, 0) != ssize_t(kHeader)) {
        if (errno == 0) errno = ENOSPC;
        fail();
    }
    if (::fsync(fd_) != 0) fail();
    if (!sealedOnce_) syncFolder(path_.parent_path());
    sealedOnce_ = true;
    sealedGroup_ = group_;
    commitProbe(CommitStep::JournalFlushed);
}

void JournalFile::readBack(void (*each)(void*, uint32_t, std::string_view), void* ctx) const {
    const size_t entry = 8 + size_t(recordLength_);
    const size_t perRead = std::max<size_t>(1, (1u << 20) / entry);
    std::string buf;
    uint64_t at = kHeader;
    // Entries still in memory were never written: they are read from there.
    const uint32_t onDisk = appended_ - static_cast<uint32_t>(piece_.size() / entry);
    for (uint32_t done = 0; done < onDisk;) {
        const uint32_t n = std::min<uint32_t>(onDisk - done, static_cast<uint32_t>(perRead));
        buf.resize(size_t(n) * entry);
        size_t got = 0;
        while (got < buf.size()) {
            ssize_t r = ::pread(fd_, buf.data() + got, buf.size() - got, off_t(at + got));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) throw Error("Could not read the journal \"" + path_.string() + "\" back");
            got += static_cast<size_t>(r);
        }
        for (uint32_t i = 0; i < n; ++i) {
            const char* e = buf.data() + size_t(i) * entry;
            each(ctx, get32(e), std::string_view(e + 4, recordLength_));
        }
        at += buf.size();
        done += n;
    }
    for (size_t i = 0; i < piece_.size(); i += entry)
        each(ctx, get32(piece_.data() + i), std::string_view(piece_.data() + i + 4, recordLength_));
}

void JournalFile::remove() {
    if (fd_ < 0) return;
    if (::unlink(path_.c_str()) != 0 && errno != ENOENT)
        throw Error("Could not remove the journal \"" + path_.string() +
                    "\": " + std::strerror(errno));
    ::close(fd_);
    fd_ = -1;
}

JournalState readJournal(const fs::path& path, Journal& j) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? JournalState::Absent : JournalState::Broken;
    std::string buf;
    bool live = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    struct stat st;
    if (!live && ::fstat(fd, &st) == 0) {
        buf.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (done < buf.size()) {
            ssize_t r = ::pread(fd, buf.data() + done, buf.size() - done, off_t(done));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            done += static_cast<size_t>(r);
        }
        buf.resize(done);
    }
    ::close(fd);
    if (live) return JournalState::Live;

    if (buf.size() < kHeader || std::memcmp(buf.data(), kMagic, 8) != 0 ||
        get32(buf.data() + 60) != crc32(buf.data(), 60))
        return JournalState::Broken;
    const uint32_t salt = get32(buf.data() + 8);
    j.headerLength = get32(buf.data() + 12);
    j.recordLength = get32(buf.data() + 16);
    const uint32_t count = get32(buf.data() + 20);
    j.header.assign(buf.data() + 24, 32);
    j.group = get32(buf.data() + 56);
    j.images.clear();
    const size_t entry = 8 + size_t(j.recordLength);
    if (j.recordLength == 0 || j.recordLength > 65535 || (buf.size() - kHeader) / entry < count)
        return JournalState::Broken;
    const size_t whole = (buf.size() - kHeader) / entry;
    j.images.reserve(whole);
    const char* e = buf.data() + kHeader;
    for (uint32_t i = 0; i < count; ++i, e += entry) {
        if (get32(e + 4 + j.recordLength) != entryCheck(salt, e, 4 + j.recordLength))
            return JournalState::Broken;
        j.images.emplace_back(get32(e), std::string(e + 4, j.recordLength));
    }
    // Entries past the count came with later seals, which flush the entries
    // alone: they are taken as far as they pass their checks. The first that
    // fails was still being written when the process died, and no record it
    // or an entry after it covers had been written over yet.
    for (size_t i = count; i < whole; ++i, e += entry) {
        if (get32(e + 4 + j.recordLength) != entryCheck(salt, e, 4 + j.recordLength)) break;
        j.images.emplace_back(get32(e), std::string(e + 4, j.recordLength));
    }
    return JournalState::Hot;
}

} // namespace dbase
