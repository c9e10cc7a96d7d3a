/*
 * Reads and writes the memo file's blocks. create() and open() settle the block size, 512 for
 * dBASE III and taken from header bytes 20-21 for dBASE IV. Readers tell a dBASE IV memo by its
 * "FF FF 08 00" marker and a length that counts those 8 bytes; anything else is read as text ended
 * by 0x1A or a zero byte. view() reads through the mapping, while copy() reads through window_, a
 * read buffer that append(), reserveBlocks() and the first appendPending() of a batch clear.
 * Writers put blocks past the end, then the next-free pointer at offset 0.
 */
#include "memo.h"

#include "error.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace dbase {
namespace {

void put32(unsigned char* p, uint32_t v) {
    p[0] = v & 0xFF, p[1] = (v >> 8) & 0xFF, p[2] = (v >> 16) & 0xFF, p[3] = v >> 24;
}
// p[3] is widened before the shift so that a top byte of 0x80 or more does not overflow a signed
// int.
uint32_t get32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}

} // namespace

MemoFile MemoFile::create(const std::filesystem::path& path, Kind kind,
                          std::string_view tableBaseName, uint32_t blockSize) {
    MemoFile m;
    m.file_ = File(path, File::Mode::Create);
    m.kind_ = kind;
    // A dBASE III file always uses 512-byte blocks, whatever `blockSize` says.
    m.blockSize_ = kind == Kind::DBase3 ? 512 : blockSize;
    std::vector<unsigned char> head(m.blockSize_, 0);
    // Block 0 is the header, so the first memo goes in block 1, and a block number of 0 means no
    // memo.
    put32(head.data(), 1); // next free block
    if (kind == Kind::DBase4) {
        std::string base(tableBaseName.substr(0, 8));
        for (auto& c : base)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        std::memcpy(head.data() + 8, base.data(), base.size());
        head[18] = 0x02, head[19] = 0x01;
        // Only 16 bits are kept, little-endian: 1024 is stored as 0x00, 0x04.
        head[20] = m.blockSize_ & 0xFF, head[21] = (m.blockSize_ >> 8) & 0xFF;
    } else {
        head[16] = 0x03;
    }
    m.file_.writeAt(0, head.data(), head.size());
    return m;
}

MemoFile MemoFile::open(const std::filesystem::path& path, Kind kind, bool readOnly) {
    MemoFile m;
    m.file_ = File(path, readOnly ? File::Mode::ReadOnly : File::Mode::ReadWrite);
    m.kind_ = kind;
    unsigned char head[24] = {};
    m.file_.readAt(0, head, sizeof head);
    // A dBASE III file ignores its header and uses 512-byte blocks.
    m.blockSize_ = 512;
    if (kind == Kind::DBase4) {
        uint32_t bs = head[20] | (head[21] << 8);
        // Anything implausible is taken as the usual 512.
        if (bs >= 64 && bs % 64 == 0) m.blockSize_ = bs;
    }
    return m;
}

void MemoFile::reserveBlocks(uint32_t blocks) {
    window_.clear();
    // The file is only lengthened, never cut; the next-free pointer is set to `blocks` either way.
    if (file_.size() < uint64_t(blocks) * blockSize_) file_.truncate(uint64_t(blocks) * blockSize_);
    unsigned char next[4];
    put32(next, blocks);
    file_.writeAt(0, next, 4);
}

uint32_t MemoFile::blocksFor(size_t len) const {
    // The 8-byte header (dBASE IV) or the two 0x1A bytes (dBASE III) count towards the size. With
    // 512-byte blocks, 504 bytes of dBASE IV text make 512 bytes, one block, and 505 bytes make
    // two.
    size_t total = kind_ == Kind::DBase4 ? len + 8 : len + 2;
    return static_cast<uint32_t>((total + blockSize_ - 1) / blockSize_);
}

std::string MemoFile::read(uint32_t block) const {
    std::string scratch;
    return std::string(view(block, scratch));
}

std::string_view MemoFile::view(uint32_t block, std::string& scratch) const {
    if (block == 0) return {};
    const uint64_t off = uint64_t(block) * blockSize_;
    std::string_view head = file_.view(off, 8);
    if (head.empty()) return {};
    const auto* h = reinterpret_cast<const unsigned char*>(head.data());
    if (head.size() == 8 && h[0] == 0xFF && h[1] == 0xFF && h[2] == 0x08 && h[3] == 0x00) {
        uint64_t len = get32(h + 4);
        // A stored length below 8 gives an empty memo rather than a negative one.
        len = len < 8 ? 0 : len - 8;
        return file_.view(off + 8, static_cast<size_t>(len)); // clipped to the file
    }
    // dBASE III style: text up to 0x1A (or a zero byte: a block never
    // written) or the end of the file.
    std::string& text = scratch;
    text.clear();
    // The scan goes in 64 KiB pieces and stops at a terminator or at a short piece, which marks
    // the end of the file.
    for (uint64_t pos = off;; pos += 65536) {
        std::string_view part = file_.view(pos, 65536);
        size_t end = part.find_first_of(std::string_view("\x1A\0", 2));
        text.append(part.substr(0, end));
        if (end != std::string_view::npos || part.size() < 65536) break;
    }
    return text;
}

std::string_view MemoFile::copy(uint32_t block, std::string& out) const {
    out.clear();
    if (block == 0) return {};
    const uint64_t off = uint64_t(block) * blockSize_;
    // The memos of one record usually lie one after the other: a read brings
    // in a few blocks, and the next memo often comes from them.
    auto inWindow = [&](uint64_t at, uint64_t n) {
        return at >= windowAt_ && at + n <= windowAt_ + window_.size();
    };
    // Only the 8-byte head has to lie inside the window; otherwise a new window of at least 2048
    // bytes, or one block, is read from the memo's start. It may be shorter near the end of the
    // file.
    if (!inWindow(off, 8)) {
        window_.resize(std::max<size_t>(blockSize_, 2048));
        windowAt_ = off;
        window_.resize(file_.readAt(off, window_.data(), window_.size()));
    }
    const std::string_view w(window_);
    const size_t rel = static_cast<size_t>(off - windowAt_);
    const auto* h = reinterpret_cast<const unsigned char*>(w.data() + rel);
    if (w.size() - rel >= 8 && h[0] == 0xFF && h[1] == 0xFF && h[2] == 0x08 && h[3] == 0x00) {
        uint64_t len = get32(h + 4);
        len = len < 8 ? 0 : len - 8;
        // When the whole text lies in the window, it is copied from there with no further read.
        if (inWindow(off + 8, len)) return out.assign(w.substr(rel + 8, static_cast<size_t>(len)));
        // Longer: read whole, clipped to the file.
        const uint64_t size = file_.size();
        // With off = 1024, a stated length of 5000 and a 2048-byte file, only 1016 bytes are read.
        len = std::min<uint64_t>(len, size > off + 8 ? size - off - 8 : 0);
        out.resize(static_cast<size_t>(len));
        out.resize(file_.readAt(off + 8, out.data(), out.size()));
        return out;
    }
    std::string scratch;
    out.assign(view(block, scratch)); // dBASE III text: rare, read as before
    return out;
}

// The tail of `dst` is relied on to be zero already, so only the header, text and terminators are
// written.
void MemoFile::format(std::string_view text, char* dst) const {
    if (kind_ == Kind::DBase4) {
        auto* p = reinterpret_cast<unsigned char*>(dst);
        p[0] = 0xFF, p[1] = 0xFF, p[2] = 0x08, p[3] = 0x00;
        put32(p + 4, static_cast<uint32_t>(text.size() + 8));
        std::memcpy(dst + 8, text.data(), text.size());
    } else {
        std::memcpy(dst, text.data(), text.size());
        dst[text.size()] = '\x1A';
        dst[text.size() + 1] = '\x1A';
    }
}

uint32_t MemoFile::append(std::string_view text) {
    window_.clear();
    const uint64_t size = file_.size();
    // The memo starts at the first whole block past the end of the file. With 512-byte blocks and
    // 1100 bytes that is (1100 + 511) / 512 = 3. It is never below 1, the header block.
    uint32_t block =
        static_cast<uint32_t>(std::max<uint64_t>(1, (size + blockSize_ - 1) / blockSize_));
    const uint32_t count = blocksFor(text.size());
    std::vector<char> data(size_t(count) * blockSize_, '\0');
    format(text, data.data());
    // The blocks first, then the header's next-block pointer.
    file_.writeAt(uint64_t(block) * blockSize_, data.data(), data.size());
    unsigned char next[4];
    put32(next, block + count);
    file_.writeAt(0, next, 4);
    return block;
}

uint32_t MemoFile::appendPending(std::string_view text) {
    // A pendingNext_ of zero means no batch is under way. The first call places the batch after
    // the file's current end, and later calls run on in memory without looking at the file.
    if (pendingNext_ == 0) {
        window_.clear();
        pendingNext_ = static_cast<uint32_t>(
            std::max<uint64_t>(1, (file_.size() + blockSize_ - 1) / blockSize_));
        pendingAt_ = uint64_t(pendingNext_) * blockSize_;
    }
    const uint32_t block = pendingNext_, count = blocksFor(text.size());
    const size_t at = pending_.size();
    pending_.resize(at + size_t(count) * blockSize_, '\0');
    format(text, pending_.data() + at);
    pendingNext_ += count;
    // A few MiB at a time: one system call for thousands of memos.
    if (pending_.size() >= (size_t(4) << 20)) writePending();
    return block;
}

void MemoFile::writePending() {
    if (pending_.empty()) return;
    file_.writeAt(pendingAt_, pending_.data(), pending_.size());
    // Each piece lands straight after the one before it.
    pendingAt_ += pending_.size();
    pending_.clear();
}

void MemoFile::flushPending() {
    // The next-free pointer is written only after every gathered block is in the file.
    if (pendingNext_ == 0) return;
    writePending();
    unsigned char next[4];
    put32(next, pendingNext_);
    file_.writeAt(0, next, 4);
    pendingNext_ = 0;
}

bool MemoFile::blockIsValid(uint32_t block, std::string* problem) const {
    const uint64_t size = file_.size();
    const uint64_t off = uint64_t(block) * blockSize_;
    if (block == 0 || off >= size) {
        if (problem)
            *problem =
                "memo block " + std::to_string(block) + " lies past the end of the memo file";
        return false;
    }
    if (kind_ == Kind::DBase4) {
        unsigned char head[8] = {};
        // Only a block starting FF FF has its length checked; other blocks count as sound.
        if (file_.readAt(off, head, 8) == 8 && head[0] == 0xFF && head[1] == 0xFF) {
            uint64_t len = get32(head + 4);
            if (len < 8 || off + len > size) {
                if (problem)
                    *problem = "memo block " + std::to_string(block) +
                               " has a length past the end of the memo file";
                return false;
            }
        }
    }
    return true;
}

} // namespace dbase
