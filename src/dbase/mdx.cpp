/*
 * Reads, builds and changes dBASE IV multiple-index files: a 2048-byte header with a tag table,
 * then for each tag a header block and a B-tree of fixed-size nodes whose leaves hold (record
 * number, key) items in key order. write() lays out a whole file in one pass from prepared tag
 * contents, and open() checks the file header and each tag header into MdxTag entries. Lookups and
 * Cursor walk a tag by keeping the path of (page, child index) pairs from the root. insert and
 * remove change one entry, splitting nodes or releasing them onto a free list linked through each
 * freed block's second word. Changed blocks are copied into held buffers by edit() and written in
 * page order by writeOut(); the header carries a changing mark from the first change until
 * flush().
 */
#include "mdx.h"

#include "error.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <unordered_set>

namespace fs = std::filesystem;

namespace dbase {
namespace {

// Page numbers in the file count 512-byte pages, so a block of factor F spans F consecutive page
// numbers.
constexpr uint32_t kPage = 512;
// Four pages: the first tag's header page is never below 2048 / 512 = 4, which is also the lowest
// page any pointer may hold.
constexpr uint32_t kHeaderBytes = 2048; // pages 0-3: file header and tag table
// The tag table starts at this byte offset inside the header, one 32-byte slot per tag.
constexpr uint32_t kTagTable = 544;
constexpr uint32_t kSlot = 32;
// (2048 - 544) / 32 = 1504 / 32 = 47 slots fit between the table's start and the end of the
// header.
constexpr uint32_t kMaxTags = (kHeaderBytes - kTagTable) / kSlot; // 47
// Files this code writes use 1024-byte blocks; opened files may declare any factor from 1 to 63.
constexpr uint32_t kBlockFactor = 2, kBlockSize = kBlockFactor * kPage;
// Walks deeper than this are taken as a cycle in the tree and reported as damage.
constexpr int kMaxDepth = 32;
// Blocks a run of changes holds before writing them out.
constexpr size_t kHeldBlocks = 1024;
// Written into the unused part of the header (bytes 48-55, which readers
// ignore) while changes are under way, cleared when they end.
constexpr char kChanging[8] = {'P', 'L', 'V', 'D', 'I', 'R', 'T', 'Y'};
// The mark shares the header with readers' fields, so it sits in bytes they do not read.
constexpr uint32_t kChangingAt = 48;
// Written at a clean close: the table's and the file's own size and time.
constexpr char kSealed[8] = {'P', 'L', 'V', 'D', 'S', 'E', 'A', 'L'};
// The seal is 8 bytes of tag followed by four 64-bit values: table size, table time, index size,
// index time.
constexpr uint32_t kSealAt = 56, kSealBytes = 40;

// Reads a little-endian 32-bit value; the top byte is widened before the 24-bit shift so the shift
// happens in an unsigned 32-bit type.
uint32_t get32(const char* p) {
    auto u = reinterpret_cast<const unsigned char*>(p);
    return u[0] | (u[1] << 8) | (u[2] << 16) | (uint32_t(u[3]) << 24);
}
uint16_t get16(const char* p) {
    auto u = reinterpret_cast<const unsigned char*>(p);
    return static_cast<uint16_t>(u[0] | (u[1] << 8));
}
void put32(char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
// Little-endian 64-bit value from two 32-bit halves, low half first.
uint64_t get64(const char* p) {
    return get32(p) | (uint64_t(get32(p + 4)) << 32);
}
// Writes the low 32 bits at p and the high 32 bits at p + 4, the inverse of get64.
void put64(char* p, uint64_t v) {
    put32(p, static_cast<uint32_t>(v)), put32(p + 4, static_cast<uint32_t>(v >> 32));
}
void put16(char* p, uint32_t v) {
    p[0] = static_cast<char>(v & 0xFF), p[1] = static_cast<char>((v >> 8) & 0xFF);
}

// Stores the local date as three bytes: year as tm_year (counted from 1900), month 1 to 12, day of
// month.
void todayYmd(char* p) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    p[0] = static_cast<char>(tm.tm_year), p[1] = static_cast<char>(tm.tm_mon + 1);
    p[2] = static_cast<char>(tm.tm_mday);
}

// An item is a 4-byte pointer plus the key, rounded up to a multiple of 4: key 10 gives (10 + 7) /
// 4 * 4 = 16, key 8 gives 12, key 12 gives 16.
int itemLengthFor(int keyLength) {
    return (keyLength + 4 + 3) / 4 * 4;
}

// Node layout: u32 count, u32 (left neighbour / free link), items of
// (u32 pointer, key, padding), then the extra pointer: 0 in a leaf, the
// right-most child in a branch.
struct Node {
    // Only the tag's keyLength and itemLength are read, to find items inside a node's bytes.
    const MdxTag& t;
    static uint32_t count(std::string_view b) { return get32(b.data()); }
    // Items start after the 8-byte count and neighbour words.
    const char* item(std::string_view b, int i) const { return b.data() + 8 + i * t.itemLength; }
    uint32_t ptr(std::string_view b, int i) const { return get32(item(b, i)); }
    std::string_view key(std::string_view b, int i) const {
        return std::string_view(item(b, i) + 4, t.keyLength);
    }
    // The pointer slot just past the last item is 0 in a leaf; in a branch it holds the right-most
    // child, so this word must be kept 0 whenever a leaf's items change.
    bool leaf(std::string_view b) const { return ptr(b, static_cast<int>(count(b))) == 0; }
};

// The first of a node's `n` keys not below `key` (with `after`, above it):
// the keys of a node are in order.
int bound(const MdxTag& t, std::string_view b, int n, std::string_view key, bool after) {
    // Binary search: with after false, the first key not below `key`; with after true, the first
    // key above it. Keys A, B, B, C searched for B give 1 and 3.
    Node nd{t};
    int lo = 0, hi = n;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        // A comparison below 0 (or, with after, at most 0) means the wanted position lies to the
        // right of mid.
        if (compareKeys(t.type, nd.key(b, mid), key) < (after ? 1 : 0))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// A branch decoded: n keys between n + 1 child pointers.
struct Branch {
    std::vector<std::string> keys;
    std::vector<uint32_t> ptrs;
};

// Copies keys out of the block, so the Branch outlives later writes to that page.
Branch decodeBranch(const MdxTag& t, std::string_view b) {
    Node nd{t};
    Branch br;
    int n = static_cast<int>(Node::count(b));
    for (int i = 0; i < n; ++i) {
        br.keys.emplace_back(nd.key(b, i));
        br.ptrs.push_back(nd.ptr(b, i));
    }
    // The extra pointer after the last key is the right-most child, giving n + 1 pointers.
    br.ptrs.push_back(nd.ptr(b, n));
    return br;
}

// Expects ptrs to hold one more entry than keys; the remaining bytes of the block stay zero.
std::string encodeBranch(const MdxTag& t, const Branch& br, uint32_t blockSize,
                         uint32_t neighbour) {
    std::string b(blockSize, '\0');
    put32(b.data(), static_cast<uint32_t>(br.keys.size()));
    put32(b.data() + 4, neighbour);
    char* p = b.data() + 8;
    for (size_t i = 0; i < br.keys.size(); ++i, p += t.itemLength) {
        put32(p, br.ptrs[i]);
        std::memcpy(p + 4, br.keys[i].data(), t.keyLength);
    }
    // The extra pointer after the last item; a branch needs it non-zero so leaf() tells it from a
    // leaf.
    put32(p, br.ptrs.back());
    return b;
}

// The tag table is threaded as an unbalanced binary search tree on the names.
struct Threading {
    uint8_t left = 0, right = 0, parent = 0;
};
// Tag 0 is the root; each later tag walks down by name and is hung on the first empty side. Links
// are stored 1-based so 0 means none, and 47 tags fit in a byte. Names are compared bytewise as
// passed in.
std::vector<Threading> threadTags(const std::vector<TagContent>& tags) {
    std::vector<Threading> th(tags.size());
    for (size_t i = 1; i < tags.size(); ++i) {
        size_t node = 0;
        for (;;) {
            bool goLeft = tags[i].name < tags[node].name;
            uint8_t& next = goLeft ? th[node].left : th[node].right;
            if (next == 0) {
                next = static_cast<uint8_t>(i + 1);
                th[i].parent = static_cast<uint8_t>(node + 1);
                break;
            }
            node = next - 1;
        }
    }
    return th;
}

std::string upper(std::string_view s) {
    std::string r(s);
    for (auto& c : r)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

// Key length 10 gives items of 16 bytes and (1024 - 12) / 16 = 63 keys per node, the count stored
// at offset 14.
std::string tagHeaderBlock(const TagContent& c, uint32_t root, uint32_t nodePages,
                           uint32_t firstLeaf) {
    std::string h(kBlockSize, '\0');
    const int item = itemLengthFor(c.keyLength);
    put32(h.data(), root);
    put32(h.data() + 4, nodePages);
    h[8] = 0x10;
    h[9] = static_cast<char>(c.type);
    h[11] = 0x1B;
    put16(h.data() + 12, c.keyLength);
    put16(h.data() + 14, (kBlockSize - 12) / item);
    // Set only for date keys.
    put16(h.data() + 16, c.type == KeyType::Date ? 1 : 0);
    put16(h.data() + 18, item);
    h[20] = 2;
    // The expression is cut to 220 bytes so it stays inside the text area of the block.
    std::memcpy(h.data() + 24, c.expression.data(), std::min<size_t>(c.expression.size(), 220));
    // Marks whether the tag was built with any entries.
    h[246] = c.recnos.empty() ? 0 : 1;
    // The first leaf is recorded at 248; the root goes both at 0 and at 252, and writeTagHeader
    // keeps both copies in step.
    put32(h.data() + 248, firstLeaf);
    put32(h.data() + 252, root);
    todayYmd(h.data() + 257);
    return h;
}

// Sequential writer for the bulk build: blocks go out in page order.
class BlockWriter {
public:
    // Page numbering starts just after the 2048-byte header, at page 4.
    explicit BlockWriter(File& f) : f_(f) {}
    uint32_t next() const { return next_; }
    // Returns the page the block will occupy. Blocks must be kBlockSize long, since page numbers
    // advance by kBlockFactor per call; the buffer is written once it reaches 1 MiB.
    uint32_t add(const std::string& block) {
        buf_ += block;
        uint32_t page = next_;
        next_ += kBlockFactor;
        if (buf_.size() >= (1u << 20)) flush();
        return page;
    }
    // Reserves a zeroed block whose contents are written later with a direct writeAt.
    void skip() { add(std::string(kBlockSize, '\0')); }
    void flush() {
        // The buffer always starts at page flushed_, because every block added since the last
        // flush follows it without gaps.
        f_.writeAt(uint64_t(flushed_) * kPage, buf_);
        flushed_ += static_cast<uint32_t>(buf_.size() / kPage);
        buf_.clear();
    }

private:
    File& f_;
    std::string buf_;
    uint32_t next_ = kHeaderBytes / kPage, flushed_ = kHeaderBytes / kPage;
};

} // namespace

// ---------------------------------------------------------------------------
// Opening and writing whole files

std::unique_ptr<MdxFile> MdxFile::open(const fs::path& path, bool writable) {
    // Each check below throws through damaged(), which always throws, so no later step runs on a
    // header that failed one.
    std::unique_ptr<MdxFile> m(new MdxFile);
    m->file_ = File(path, writable ? File::Mode::ReadWrite : File::Mode::ReadOnly);
    if (writable && !m->file_.writable()) throw Error("\"" + path.string() + "\" is read-only");
    m->fileSize_ = m->file_.size();
    std::string h(kHeaderBytes, '\0');
    // A file shorter than the 2048-byte header cannot hold the tag table at all.
    if (m->file_.readAt(0, h.data(), h.size()) != h.size())
        throw Error("\"" + path.string() + "\" is too short for an index file");
    if (h[0] != 2 && h[0] != 3) m->damaged("is not a dBASE IV index file");
    m->factor_ = get16(h.data() + 20);
    m->blockSize_ = get16(h.data() + 22);
    // The block size must agree with the factor: factor 2 requires exactly 1024 bytes.
    if (m->factor_ < 1 || m->factor_ > 63 || m->blockSize_ != m->factor_ * kPage)
        m->damaged("has a bad block size");
    if (static_cast<unsigned char>(h[26]) != kSlot) m->damaged("has a bad tag table");
    const uint32_t used = get16(h.data() + 28);
    if (used > kMaxTags) m->damaged("has a bad tag count");
    m->pageCount_ = get32(h.data() + 32);
    m->freeHead_ = get32(h.data() + 36);
    // The page count names the first page past the used ones, so it may not reach beyond the
    // file's end.
    if (uint64_t(m->pageCount_) * kPage > m->fileSize_) m->damaged("is truncated");
    // Set when the previous session left the changing mark in place without clearing it.
    m->leftChanging_ = std::memcmp(h.data() + kChangingAt, kChanging, sizeof kChanging) == 0;
    // Without this tag the header carries no seal, and seal_ keeps whatever it had when
    // default-built.
    if (std::memcmp(h.data() + kSealAt, kSealed, sizeof kSealed) == 0) {
        const char* p = h.data() + kSealAt + 8;
        m->seal_ = Seal{{get64(p), static_cast<int64_t>(get64(p + 8))},
                        {get64(p + 16), static_cast<int64_t>(get64(p + 24))}};
    }

    for (uint32_t i = 0; i < used; ++i) {
        const char* e = h.data() + kTagTable + i * kSlot;
        MdxTag t;
        t.headerPage = get32(e);
        size_t n = 0;
        // A slot's name field is at most 11 bytes; stopping at the first zero handles shorter
        // names.
        while (n < 11 && e[4 + n] != 0)
            ++n;
        // Names are held in upper case with trailing blanks removed, so tagIndex can match them in
        // any case.
        t.name = upper(std::string_view(e + 4, n));
        while (!t.name.empty() && t.name.back() == ' ')
            t.name.pop_back();
        if (t.headerPage < kHeaderBytes / kPage ||
            uint64_t(t.headerPage) * kPage + kPage > m->fileSize_)
            m->damaged("has a bad header page for tag " + t.name);
        std::string th(kPage, '\0');
        // Only the first 512 bytes of the tag's header are read: every field used here lies within
        // them.
        m->file_.readExact(uint64_t(t.headerPage) * kPage, th.data(), th.size());
        t.root = get32(th.data());
        t.nodePages = get32(th.data() + 4);
        char type = static_cast<char>(std::toupper(static_cast<unsigned char>(th[9])));
        t.keyLength = get16(th.data() + 12);
        t.itemLength = get16(th.data() + 18);
        size_t el = 0;
        // The expression text is read up to 221 bytes or the first zero, whichever comes first.
        while (el < 221 && th[24 + el] != 0)
            ++el;
        t.expression.assign(th.data() + 24, el);
        switch (type) {
        case 'C':
            t.type = KeyType::Character;
            break;
        case 'N':
        // 'F' keys are read as numeric keys, the same 12-byte form as 'N'.
        case 'F':
            t.type = KeyType::Numeric;
            break;
        case 'D':
            t.type = KeyType::Date;
            break;
        default:
            m->damaged("has an unknown key type for tag " + t.name);
        }
        // Numeric keys must be 12 bytes and date keys 8; an item must fit its key and pointer, and
        // two items plus the 12 bytes of node words must fit in a block.
        if (t.keyLength < 1 || (t.type == KeyType::Numeric && t.keyLength != 12) ||
            (t.type == KeyType::Date && t.keyLength != 8) || t.itemLength < t.keyLength + 4 ||
            uint32_t(t.itemLength) * 2 + 12 > m->blockSize_)
            m->damaged("has bad key sizes for tag " + t.name);
        t.maxKeys = static_cast<int>((m->blockSize_ - 12) / t.itemLength);
        int declared = get16(th.data() + 14);
        // A declared capacity lowers the computed one, never raises it: with 63 computed, a
        // declared 40 gives 40, while 1 or 70 are ignored.
        if (declared >= 2 && declared < t.maxKeys) t.maxKeys = declared;
        m->tags_.push_back(std::move(t));
    }
    return m;
}

// Each tag's keys arrive as one string of keyLength-byte keys with recnos in parallel; leaves are
// filled in the order given, so the tree is searchable only if that order is the tag's key order.
void MdxFile::write(const fs::path& path, std::string_view tableName,
                    const std::vector<TagContent>& tags) {
    if (tags.size() > kMaxTags) throw Error("Too many tags for \"" + path.string() + "\"");
    File f(path, File::Mode::Create);
    BlockWriter w(f);
    std::string head(kHeaderBytes, '\0');
    // The threading is worked out before any block is written, since every slot needs its left,
    // right and parent links.
    auto threading = threadTags(tags);

    for (size_t ti = 0; ti < tags.size(); ++ti) {
        const TagContent& c = tags[ti];
        MdxTag t;
        t.keyLength = c.keyLength;
        t.itemLength = itemLengthFor(c.keyLength);
        t.maxKeys = static_cast<int>((kBlockSize - 12) / t.itemLength);
        // Each tag occupies one contiguous run: its header block first, then its leaves, then each
        // branch level above them.
        const uint32_t headerPage = w.next();
        w.skip(); // the tag header is written once the root is known
        const size_t n = c.recnos.size();

        struct Ref {
            uint32_t page;
            std::string_view maxKey;
        };
        std::vector<Ref> level;
        uint32_t prev = 0;
        size_t i = 0;
        // Runs at least once, so a tag with no entries still gets one empty leaf, which then
        // serves as the root.
        do {
            std::string b(kBlockSize, '\0');
            // Leaves are packed full: 100 entries with 63 keys per node give leaves of 63 and 37.
            size_t take = std::min<size_t>(t.maxKeys, n - i);
            put32(b.data(), static_cast<uint32_t>(take));
            // Each leaf records the page of the leaf before it in its second word; the first
            // records 0.
            put32(b.data() + 4, prev);
            char* p = b.data() + 8;
            for (size_t k = 0; k < take; ++k, p += t.itemLength) {
                put32(p, c.recnos[i + k]);
                std::memcpy(p + 4, c.keys.data() + (i + k) * c.keyLength, c.keyLength);
            }
            // The leaf's last key becomes its separator in the level above; it points into c.keys,
            // which outlives the loop.
            std::string_view last =
                take ? std::string_view(c.keys).substr((i + take - 1) * c.keyLength, c.keyLength)
                     : std::string_view();
            prev = w.add(b);
            level.push_back({prev, last});
            i += take;
        } while (i < n);
        const uint32_t firstLeaf = level.front().page;

        // A branch with maxKeys separators has one more child than keys.
        const size_t fan = t.maxKeys + 1;
        while (level.size() > 1) {
            // Children are grouped fan at a time, with the remainder in a final group.
            std::vector<size_t> sizes(level.size() / fan, fan);
            if (size_t r = level.size() % fan) sizes.push_back(r);
            // A final group of one child would make a branch with no keys, so it takes one child
            // from the group before: 65 leaves with fan 64 give groups of 63 and 2.
            if (sizes.size() > 1 && sizes.back() == 1) --sizes[sizes.size() - 2], ++sizes.back();
            std::vector<Ref> up;
            prev = 0;
            size_t at = 0;
            for (size_t s : sizes) {
                Branch br;
                for (size_t k = 0; k < s; ++k) {
                    br.ptrs.push_back(level[at + k].page);
                    // Each child but the last contributes its largest key as the separator that
                    // follows its pointer; the last child's pointer becomes the extra pointer.
                    if (k + 1 < s) br.keys.emplace_back(level[at + k].maxKey);
                }
                prev = w.add(encodeBranch(t, br, kBlockSize, prev));
                // A branch's largest key is its last child's, passed up as the separator for the
                // next level.
                up.push_back({prev, level[at + s - 1].maxKey});
                at += s;
            }
            level = std::move(up);
        }
        const uint32_t root = level.front().page;
        // The tag's node pages, not counting its header block: header at page 4, two leaves and a
        // root end at page 10, giving 10 - 4 - 2 = 4.
        const uint32_t nodePages = w.next() - headerPage - kBlockFactor;
        // The buffer is flushed first so the zeroed placeholder from skip() cannot later be
        // written over the tag header.
        w.flush();
        f.writeAt(uint64_t(headerPage) * kPage, tagHeaderBlock(c, root, nodePages, firstLeaf));

        char* e = head.data() + kTagTable + ti * kSlot;
        put32(e, headerPage);
        std::string name = upper(c.name);
        // Up to 10 bytes of the upper-cased name; the rest of the field stays zero.
        std::memcpy(e + 4, name.data(), std::min<size_t>(name.size(), 10));
        e[15] = 0x10;
        e[16] = static_cast<char>(threading[ti].left);
        e[17] = static_cast<char>(threading[ti].right);
        e[18] = static_cast<char>(threading[ti].parent);
        e[19] = 0x02;
        e[20] = static_cast<char>(c.type);
    }
    // Writes whatever blocks of the last tag are still buffered.
    w.flush();

    head[0] = 0x02;
    todayYmd(head.data() + 1);
    std::string base = upper(tableName);
    // The table's name, upper-cased and cut to 16 bytes.
    std::memcpy(head.data() + 4, base.data(), std::min<size_t>(base.size(), 16));
    put16(head.data() + 20, kBlockFactor);
    put16(head.data() + 22, kBlockSize);
    head[24] = 1;
    head[25] = 0x30;
    head[26] = kSlot;
    put16(head.data() + 28, static_cast<uint32_t>(tags.size()));
    head[31] = 0x1B;
    // The first page past everything written; the free list head at offset 36 stays 0, since a
    // fresh file has no freed blocks.
    put32(head.data() + 32, w.next());
    todayYmd(head.data() + 44);
    head[529] = 1;
    // The header goes last, after every tag's blocks are in place, and the file is synced before
    // returning.
    f.writeAt(0, head);
    f.sync();
}

// Pending changes are written and the changing mark cleared; any error is swallowed because a
// destructor must not throw.
MdxFile::~MdxFile() {
    try {
        flush();
    } catch (...) {
    }
}

// Compares with the upper-cased name, as names are stored upper-cased on open; returns -1 when no
// tag matches.
int MdxFile::tagIndex(std::string_view name) const {
    std::string u = upper(name);
    for (size_t i = 0; i < tags_.size(); ++i)
        if (tags_[i].name == u) return static_cast<int>(i);
    return -1;
}

// Always throws an Error naming the file, so callers rely on it not returning.
void MdxFile::damaged(const std::string& what) const {
    throw Error("The index file \"" + file_.path().string() + "\" " + what);
}

// ---------------------------------------------------------------------------
// Blocks

std::string_view MdxFile::block(uint32_t page) const {
    // Any page number below the header or whose block would run past the file's end is reported as
    // damage.
    if (page < kHeaderBytes / kPage || uint64_t(page) * kPage + blockSize_ > fileSize_)
        damaged("points to page " + std::to_string(page) + ", outside the file");
    // A held copy takes precedence over the file's bytes, so reads see edits not yet written out.
    // The view lasts only until the held copy is dropped or reused.
    if (page < heldSlot_.size() && heldSlot_[page])
        return std::string_view(heldBytes_[heldSlot_[page] - 1].get(), blockSize_);
    std::string_view b = file_.view(uint64_t(page) * kPage, blockSize_);
    if (b.size() != blockSize_) damaged("is shorter than its pages");
    return b;
}

// The count is checked against what fits in a block, not against the tag's declared maxKeys, so
// item reads stay inside the block.
std::string_view MdxFile::node(const MdxTag& t, uint32_t page) const {
    std::string_view b = block(page);
    uint32_t n = Node::count(b);
    if (n > uint32_t((blockSize_ - 12) / t.itemLength))
        damaged("has a node with " + std::to_string(n) + " entries in tag " + t.name);
    return b;
}

// Blocks past the file's end cannot go through edit(), which reads the current bytes through
// block() and needs the page inside the file; they are written directly and fileSize_ is raised.
void MdxFile::writeBlock(uint32_t page, const std::string& b) {
    markChanging();
    if (uint64_t(page) * kPage + b.size() > fileSize_ || b.size() != blockSize_) {
        // The file grows at once (see allocate).
        file_.writeAt(uint64_t(page) * kPage, b);
        fileSize_ = std::max<uint64_t>(fileSize_, uint64_t(page) * kPage + b.size());
        return;
    }
    std::memcpy(edit(page), b.data(), blockSize_);
}

// Copy-on-write: the first edit of a page copies its bytes into a held buffer, and later calls
// return that same buffer.
char* MdxFile::edit(uint32_t page) {
    markChanging();
    if (page < heldSlot_.size() && heldSlot_[page]) return heldBytes_[heldSlot_[page] - 1].get();
    std::string_view now = block(page);
    const size_t slot = heldPages_.size();
    // Buffers are reused across runs: dropHeld empties heldPages_ but keeps the allocated buffers,
    // so a new one is made only when all are in use.
    if (slot == heldBytes_.size()) heldBytes_.emplace_back(new char[blockSize_]);
    std::memcpy(heldBytes_[slot].get(), now.data(), blockSize_);
    heldPages_.push_back(page);
    if (heldSlot_.size() <= page)
        heldSlot_.resize(std::max<size_t>(page + 1, fileSize_ / kPage + 1), 0);
    heldSlot_[page] = static_cast<uint32_t>(slot + 1);
    return heldBytes_[slot].get();
}

void MdxFile::writeOut() {
    if (heldPages_.empty()) return;
    // Held pages are written in ascending page order, and neighbouring blocks are merged into one
    // write.
    std::vector<uint32_t> order(heldPages_.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](uint32_t a, uint32_t b) { return heldPages_[a] < heldPages_[b]; });
    std::string run;
    for (size_t i = 0; i < order.size();) {
        const uint32_t first = heldPages_[order[i]];
        run.clear();
        size_t end = i;
        do {
            run.append(heldBytes_[order[end]].get(), blockSize_);
            ++end;
        } while (end < order.size() &&
                 heldPages_[order[end]] == heldPages_[order[end - 1]] + factor_ &&
                 run.size() < (1u << 20));
        file_.writeAt(uint64_t(first) * kPage, run);
        i = end;
    }
    dropHeld();
}

// Discards held copies without writing them; later reads fall back to the file's bytes.
void MdxFile::dropHeld() {
    for (uint32_t page : heldPages_)
        heldSlot_[page] = 0;
    heldPages_.clear();
}

// Checks the child pointer against the file's bounds before it is followed.
uint32_t MdxFile::child(const MdxTag& t, std::string_view b, int i) const {
    uint32_t c = Node{t}.ptr(b, i);
    if (c < kHeaderBytes / kPage || uint64_t(c) * kPage + blockSize_ > fileSize_)
        damaged("points to page " + std::to_string(c) + ", outside the file, in tag " + t.name);
    return c;
}

// The first change of a run writes the mark, so a crash before flush() leaves the mark in the
// file; a read-only file refuses here, before anything is changed.
void MdxFile::markChanging() {
    if (changing_) return;
    if (!file_.writable()) throw Error("\"" + file_.path().string() + "\" is read-only");
    file_.writeAt(kChangingAt, kChanging, sizeof kChanging);
    changing_ = true;
}

// Only clears the mark after every held block is written; also stamps today's date at header
// offset 44.
void MdxFile::flush() {
    if (!changing_) return;
    writeOut();
    char tail[8] = {};
    file_.writeAt(kChangingAt, tail, sizeof tail);
    todayYmd(tail);
    file_.writeAt(44, tail, 3);
    // The file is no longer in the state left by a previous unfinished run, so leftChanging_ is
    // cleared as well.
    changing_ = leftChanging_ = false;
}

// Records the table's stamp and the index's own size and time so a later open can tell whether
// either file changed since.
void MdxFile::sealAgainst(const FileStamp& table) {
    flush();
    if (!file_.writable()) return;
    const FileStamp before = file_.stamp();
    // A seal that already matches both stamps is left as it is, so repeated closes without changes
    // do not rewrite the file.
    if (seal_ && seal_->table == table && seal_->index == before) return; // nothing moved
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    // The index time recorded is the current time in nanoseconds, which setModified then gives the
    // file, so its stamp matches the seal.
    const Seal s{table, {before.size, int64_t(now.tv_sec) * 1000000000 + now.tv_nsec}};
    char b[kSealBytes];
    std::memcpy(b, kSealed, sizeof kSealed);
    put64(b + 8, s.table.size);
    put64(b + 16, static_cast<uint64_t>(s.table.modified));
    put64(b + 24, s.index.size);
    put64(b + 32, static_cast<uint64_t>(s.index.modified));
    file_.writeAt(kSealAt, b, sizeof b);
    // The seal is kept only when the file system takes that exact time; otherwise it is zeroed on
    // disk and in memory.
    if (file_.setModified(s.index.modified)) {
        seal_ = s;
    } else {
        // A file system that cannot keep the time: no seal rather than a wrong one.
        std::memset(b, 0, sizeof b);
        file_.writeAt(kSealAt, b, sizeof b);
        seal_.reset();
    }
}

// Held edits are discarded and the changing mark is written if possible, so the file stays marked
// as unfinished after closing.
void MdxFile::abandon() {
    dropHeld();
    try {
        markChanging();
    } catch (const std::exception&) {
    }
    // flush() returns at once when changing_ is false, so the mark set above survives flush() and
    // the destructor.
    changing_ = false; // so that closing does not clear the mark
}

// Page count and free list head sit at header offsets 32 and 36 and are written together after
// every allocation or release.
void MdxFile::writeCounts() {
    char b[8];
    put32(b, pageCount_);
    put32(b + 4, freeHead_);
    markChanging();
    file_.writeAt(32, b, 8);
}

// The root is written both at the block's start and at offset 252, matching the two copies
// tagHeaderBlock makes.
void MdxFile::writeTagHeader(const MdxTag& t) {
    char b[8];
    put32(b, t.root);
    put32(b + 4, t.nodePages);
    markChanging();
    file_.writeAt(uint64_t(t.headerPage) * kPage, b, 8);
    file_.writeAt(uint64_t(t.headerPage) * kPage + 252, b, 4);
}

uint32_t MdxFile::allocate(MdxTag& t) {
    uint32_t page;
    if (freeHead_ != 0) {
        page = freeHead_;
        // A freed block keeps the next free page in its second word, as release() writes it.
        uint32_t next = get32(block(page).data() + 4);
        bool sane =
            next >= kHeaderBytes / kPage && uint64_t(next) * kPage + blockSize_ <= fileSize_;
        // A link outside the file ends the free list rather than failing the change.
        freeHead_ = sane ? next : 0;
    } else {
        // The file grows by the block before the header counts it: a write
        // refused for want of room then leaves a header that fits the file.
        page = pageCount_;
        // The new block is written before pageCount_ moves: e.g. page count 40 and factor 2 give
        // page 40, and the count becomes 42.
        writeBlock(page, std::string(blockSize_, '\0'));
        pageCount_ += factor_;
    }
    writeCounts();
    t.nodePages += factor_;
    return page;
}

// A page handed out that is still on the current walk path would overwrite a node the change is
// about to rewrite, so it is reported as damage instead.
uint32_t MdxFile::allocate(MdxTag& t, const std::vector<Level>& path) {
    const uint32_t page = allocate(t);
    // A free list leading into the tree (another program's damage) would have
    // a node of this very walk written over.
    for (const Level& l : path)
        if (l.page == page) damaged("has a page both free and in use in tag " + t.name);
    return page;
}

// The freed block is zeroed except for the link to the previous free head, making it the new head;
// nodePages drops by at most what it holds, so it stays non-negative.
void MdxFile::release(MdxTag& t, uint32_t page) {
    std::string b(blockSize_, '\0');
    put32(b.data() + 4, freeHead_);
    writeBlock(page, b);
    freeHead_ = page;
    writeCounts();
    t.nodePages -= std::min(t.nodePages, factor_);
}

// ---------------------------------------------------------------------------
// Walking

void MdxFile::descend(const MdxTag& t, std::string_view key, std::vector<Level>& path,
                      bool after) const {
    // Builds the path from the root: each branch records the child index taken, and the leaf is
    // recorded with index 0.
    path.clear();
    Node nd{t};
    uint32_t page = t.root;
    for (;;) {
        std::string_view b = node(t, page);
        int n = static_cast<int>(Node::count(b));
        if (nd.leaf(b)) {
            path.push_back({page, 0});
            return;
        }
        // Without after, the first separator not below the key picks the child that can hold the
        // first equal key; with after, the child after the last equal key.
        const int i = bound(t, b, n, key, after);
        path.push_back({page, i});
        page = child(t, b, i);
        if (path.size() > kMaxDepth) damaged("has a tree too deep in tag " + t.name);
    }
}

// Appends the path from `page` down to its left-most leaf, always taking child 0.
void MdxFile::leftmost(const MdxTag& t, uint32_t page, std::vector<Level>& path) const {
    Node nd{t};
    for (;;) {
        if (path.size() > kMaxDepth) damaged("has a tree too deep in tag " + t.name);
        std::string_view b = node(t, page);
        path.push_back({page, 0});
        if (nd.leaf(b)) return;
        page = child(t, b, 0);
    }
}

// Drops the leaf, climbs until a level still has a child to the right (the extra pointer at index
// count included), steps to it and descends to its left-most leaf. Returns false, with the path
// emptied, after the last leaf.
bool MdxFile::nextLeaf(const MdxTag& t, std::vector<Level>& path) const {
    path.pop_back();
    while (!path.empty()) {
        Level& top = path.back();
        std::string_view b = node(t, top.page);
        if (top.idx < static_cast<int>(Node::count(b))) {
            ++top.idx;
            leftmost(t, child(t, b, top.idx), path);
            return true;
        }
        path.pop_back();
    }
    return false;
}

// Copies the leaf's bytes, so the cursor's current leaf holds up even after held blocks change or
// are dropped; loading more leaves than the file has pages means the leaves loop.
void MdxFile::Cursor::load() {
    const MdxTag& t = f_->tags_[tag_];
    if (++leaves_ > f_->fileSize_ / kPage + 1) f_->damaged("has a loop in tag " + t.name);
    leaf_.assign(f_->node(t, path_.back().page));
    n_ = static_cast<int>(Node::count(leaf_));
}

// Skips empty leaves and runs off the end of each leaf; at the end of the tag pos_ and n_ are both
// left 0.
void MdxFile::Cursor::advance() {
    const MdxTag& t = f_->tags_[tag_];
    while (pos_ >= n_) {
        if (!f_->nextLeaf(t, path_)) {
            pos_ = n_ = 0;
            return;
        }
        load();
        pos_ = 0;
    }
}

// Valid only while pos_ lies in 0 to n_ - 1.
std::string_view MdxFile::Cursor::key() const {
    return Node{f_->tags_[tag_]}.key(leaf_, pos_);
}

uint32_t MdxFile::Cursor::recno() const {
    return Node{f_->tags_[tag_]}.ptr(leaf_, pos_);
}

void MdxFile::Cursor::next() {
    ++pos_;
    advance();
}

void MdxFile::Cursor::prev() {
    --pos_;
    retreat();
}

// Mirror of advance(): steps back over empty leaves, landing on the last entry of the previous
// non-empty leaf.
void MdxFile::Cursor::retreat() {
    const MdxTag& t = f_->tags_[tag_];
    while (pos_ < 0) {
        if (!f_->prevLeaf(t, path_)) {
            pos_ = n_ = 0;
            return;
        }
        load();
        pos_ = n_ - 1;
    }
}

// advance() moves past an empty first leaf, such as one left by removals.
MdxFile::Cursor MdxFile::first(int tag) const {
    Cursor c;
    c.f_ = this, c.tag_ = tag;
    leftmost(tags_[tag], tags_[tag].root, c.path_);
    c.load();
    c.advance();
    return c;
}

// Starts at the last entry of the right-most leaf; retreat() goes back past empty leaves.
MdxFile::Cursor MdxFile::last(int tag) const {
    Cursor c;
    c.f_ = this, c.tag_ = tag;
    rightmost(tags_[tag], tags_[tag].root, c.path_);
    c.load();
    c.pos_ = c.n_ - 1;
    c.retreat();
    return c;
}

// Always takes the extra pointer, the right-most child, recording its index as the node's count.
void MdxFile::rightmost(const MdxTag& t, uint32_t page, std::vector<Level>& path) const {
    Node nd{t};
    for (;;) {
        if (path.size() > kMaxDepth) damaged("has a tree too deep in tag " + t.name);
        std::string_view b = node(t, page);
        if (nd.leaf(b)) {
            path.push_back({page, 0});
            return;
        }
        int last = static_cast<int>(Node::count(b)); // the extra pointer
        path.push_back({page, last});
        page = child(t, b, last);
    }
}

// Unlike nextLeaf, any index above 0 has a child to its left, so the node's count is not needed to
// decide.
bool MdxFile::prevLeaf(const MdxTag& t, std::vector<Level>& path) const {
    path.pop_back();
    while (!path.empty()) {
        Level& top = path.back();
        if (top.idx > 0) {
            --top.idx;
            rightmost(t, child(t, node(t, top.page), top.idx), path);
            return true;
        }
        path.pop_back();
    }
    return false;
}

// Positions the cursor at the first entry whose key is not below `key`, or at the end.
MdxFile::Cursor MdxFile::seek(int tag, std::string_view key) const {
    const MdxTag& t = tags_[tag];
    Cursor c;
    c.f_ = this, c.tag_ = tag;
    descend(t, key, c.path_);
    c.load();
    Node nd{t};
    // The leaf is scanned linearly from its start to the first key not below `key`.
    while (c.pos_ < c.n_ && compareKeys(t.type, nd.key(c.leaf_, c.pos_), key) < 0)
        ++c.pos_;
    c.advance();
    // Separators may be left larger than their subtree after removals: the
    // next leaves then still start below the key.
    while (c.valid() && compareKeys(t.type, c.key(), key) < 0)
        c.next();
    return c;
}

std::vector<uint32_t> MdxFile::seekEqual(int tag, std::string_view key) const {
    const MdxTag& t = tags_[tag];
    // Character keys are blank-padded to the key length: with length 10, "AB" becomes "AB"
    // followed by 8 blanks. Longer keys are cut; numeric and date keys must already be full
    // length.
    std::string k(key.substr(0, t.keyLength));
    if (t.type == KeyType::Character) k.resize(t.keyLength, ' ');
    if (int(k.size()) != t.keyLength)
        throw Error("A key of tag " + t.name + " has the wrong length");
    std::vector<uint32_t> out;
    // Record numbers come back in tree order; insertEntry keeps equal keys ordered by ascending
    // record number.
    for (auto c = seek(tag, k); c.valid() && compareKeys(t.type, c.key(), k) == 0; c.next())
        out.push_back(c.recno());
    return out;
}

// Character prefixes are matched bytewise on their leading bytes; other key types need the whole
// key.
std::vector<uint32_t> MdxFile::seekPrefix(int tag, std::string_view prefix) const {
    const MdxTag& t = tags_[tag];
    if (t.type != KeyType::Character) return seekEqual(tag, prefix);
    prefix = prefix.substr(0, t.keyLength);
    std::vector<uint32_t> out;
    for (auto c = seek(tag, prefix); c.valid() && c.key().substr(0, prefix.size()) == prefix;
         c.next())
        out.push_back(c.recno());
    return out;
}

// ---------------------------------------------------------------------------
// Changes

void MdxFile::makeRoom() {
    if (heldPages_.size() < kHeldBlocks) return;
    writeOut();
    // The pages a mass change read through the mapping leave this process's
    // memory (they stay in the page cache).
    file_.release(0, fileSize_);
}

void MdxFile::insert(int tag, std::string_view key, uint32_t recno) {
    // Unless holding_ is set, each change is written out at once; otherwise held blocks accumulate
    // until makeRoom or flush writes them.
    makeRoom();
    insertEntry(tag, key, recno);
    if (!holding_) writeOut();
}

bool MdxFile::remove(int tag, std::string_view key, uint32_t recno) {
    makeRoom();
    const bool found = removeEntry(tag, key, recno);
    if (!holding_) writeOut();
    return found;
}

// Entries with equal keys are kept in ascending record-number order. The key must already have the
// tag's exact length.
void MdxFile::insertEntry(int tag, std::string_view key, uint32_t recno) {
    MdxTag& t = tags_[tag];
    Node nd{t};
    if (int(key.size()) != t.keyLength)
        throw Error("A key of tag " + t.name + " has the wrong length");
    // walk_ is a member reused between calls, saving a fresh allocation for each change.
    std::vector<Level>& path = walk_;
    int pos = -1;
    // Usually the new entry goes after every equal key (a record appended, or
    // records changed in order): found from the top, without walking along
    // all the equal keys, as soon as the entry before it is known smaller.
    descend(t, key, path, true);
    {
        std::string_view b = node(t, path.back().page);
        const int n = static_cast<int>(Node::count(b));
        // p is the first key in the leaf above the new key, where the entry goes if nothing equal
        // follows with a higher record number.
        const int p = bound(t, b, n, key, true);
        // The entry before: in this leaf, or the last of the leaf before.
        auto before = [&](std::string_view leaf, int i) {
            const int c = compareKeys(t.type, nd.key(leaf, i), key);
            // An earlier entry is smaller when its key is lower, or equal with a lower record
            // number.
            return c < 0 || (c == 0 && nd.ptr(leaf, i) < recno);
        };
        if (p > 0) {
            // Leaf B(3), B(7), C(2), inserting B with record 9: p is 2 and B(7) comes before, so
            // the entry goes at 2. Inserting B with record 5 fails this test and falls to the full
            // search.
            if (before(b, p - 1)) pos = p;
        } else {
            std::vector<Level> back = path;
            if (!prevLeaf(t, back)) {
                pos = 0;
            } else {
                std::string_view pb = node(t, back.back().page);
                const int pn = static_cast<int>(Node::count(pb));
                // At the start of a leaf the entry before is the previous leaf's last; with no
                // previous leaf at all the new entry is first in the tag.
                if (pn > 0 && before(pb, pn - 1)) pos = 0;
            }
        }
    }
    // Full search: from the first leaf that can hold an equal key, the first entry above (key,
    // recno), moving through leaves of equal keys as needed.
    if (pos < 0) {
        descend(t, key, path);
        uint64_t steps = 0;
        for (;;) {
            std::string_view b = node(t, path.back().page);
            int n = static_cast<int>(Node::count(b));
            pos = 0;
            while (pos < n) {
                int c = compareKeys(t.type, nd.key(b, pos), key);
                if (c > 0 || (c == 0 && nd.ptr(b, pos) > recno)) break;
                ++pos;
            }
            if (pos < n) break;
            if (++steps > fileSize_ / kPage) damaged("has a loop in tag " + t.name);
            // Equal keys may go on in the next leaf with lower record numbers.
            std::vector<Level> ahead = path;
            if (!nextLeaf(t, ahead)) break;
            std::string_view nb = node(t, ahead.back().page);
            // Moves to the next leaf only if it starts with an equal key at a record number not
            // above recno; otherwise the entry goes at the end of the current leaf.
            if (Node::count(nb) == 0 || compareKeys(t.type, nd.key(nb, 0), key) != 0 ||
                nd.ptr(nb, 0) > recno)
                break;
            path = std::move(ahead);
        }
    }

    const uint32_t page = path.back().page;
    const int n = static_cast<int>(Node::count(node(t, page)));
    // With room, the items from pos shift one slot right and the new item goes into the gap.
    if (n < t.maxKeys) {
        char* b = edit(page);
        char* at = b + 8 + pos * t.itemLength;
        std::memmove(at + t.itemLength, at, size_t(n - pos) * t.itemLength);
        put32(at, recno);
        std::memcpy(at + 4, key.data(), key.size());
        // The padding after the key is zeroed, so items with the same key and record number hold
        // the same bytes.
        std::memset(at + 4 + key.size(), 0, t.itemLength - 4 - key.size());
        put32(b, n + 1);
        // Rewrites the word after the new last item as 0, keeping the leaf marker after the shift.
        put32(b + 8 + (n + 1) * t.itemLength, 0);
        return;
    }
    std::string b(node(t, page));
    std::string item(t.itemLength, '\0');
    put32(item.data(), recno);
    std::memcpy(item.data() + 4, key.data(), key.size());
    // Full: the lower half stays in this page, the upper half moves to a new one.
    std::string items(b.data() + 8, size_t(n) * t.itemLength);
    items.insert(size_t(pos) * t.itemLength, item);
    // A full leaf of 63 gives 64 entries: 32 stay, 32 move.
    const int total = n + 1, left = (total + 1) / 2;
    const uint32_t right = allocate(t, path);
    std::string lb(blockSize_, '\0'), rb(blockSize_, '\0');
    // The left half keeps the old page's neighbour link; the new right page links back to the old
    // page.
    std::memcpy(lb.data() + 4, b.data() + 4, 4);
    put32(lb.data(), left);
    std::memcpy(lb.data() + 8, items.data(), size_t(left) * t.itemLength);
    put32(rb.data(), total - left);
    put32(rb.data() + 4, page);
    std::memcpy(rb.data() + 8, items.data() + size_t(left) * t.itemLength,
                size_t(total - left) * t.itemLength);
    // The new page is written first; if it lies past the file's end, writeBlock writes it
    // directly.
    writeBlock(right, rb);
    writeBlock(page, lb);
    // The last key of the lower half separates it from the new page in the parent.
    std::string sep(nd.key(lb, left - 1));
    // The parent is the level above the leaf; at -1 the leaf was the root and insertChild makes a
    // new root.
    insertChild(t, path, static_cast<int>(path.size()) - 2, page, sep, right);
    // The tag header gets the new root and node page count, which allocate() and insertChild
    // changed.
    writeTagHeader(t);
}

// The child at path[level].idx was split into `left` (its old page, keys up to
// `sep`) and `right`.
void MdxFile::insertChild(MdxTag& t, std::vector<Level>& path, int level, uint32_t left,
                          const std::string& sep, uint32_t right) {
    // The root itself split: a new branch with one separator and two children becomes the root,
    // one level higher.
    if (level < 0) {
        Branch root;
        root.keys.push_back(sep);
        root.ptrs = {left, right};
        t.root = allocate(t, path);
        writeBlock(t.root, encodeBranch(t, root, blockSize_, 0));
        return;
    }
    const uint32_t page = path[level].page;
    std::string_view old = node(t, page);
    const uint32_t neighbour = get32(old.data() + 4);
    Branch br = decodeBranch(t, old);
    const int c = path[level].idx;
    // A free list that led to a page of the tree itself had it written over
    // on the way down: the node no longer is the one walked through.
    if (c < 0 || c > static_cast<int>(br.keys.size()))
        damaged("has a page both free and in use in tag " + t.name);
    // The separator goes at the split child's index and the new page right after it, so the old
    // page keeps its pointer.
    br.keys.insert(br.keys.begin() + c, sep);
    br.ptrs.insert(br.ptrs.begin() + c + 1, right);
    if (int(br.keys.size()) <= t.maxKeys) {
        writeBlock(page, encodeBranch(t, br, blockSize_, neighbour));
        return;
    }
    // An overfull branch of 64 keys (maxKeys 63) splits at m = 32: keys 0 to 31 stay, keys 33 to
    // 63 move to the new page, and key 32 moves up as their separator.
    const int total = static_cast<int>(br.keys.size()), m = total / 2;
    Branch lo, hi;
    lo.keys.assign(br.keys.begin(), br.keys.begin() + m);
    lo.ptrs.assign(br.ptrs.begin(), br.ptrs.begin() + m + 1);
    hi.keys.assign(br.keys.begin() + m + 1, br.keys.end());
    hi.ptrs.assign(br.ptrs.begin() + m + 1, br.ptrs.end());
    const uint32_t newPage = allocate(t, path);
    writeBlock(newPage, encodeBranch(t, hi, blockSize_, page));
    writeBlock(page, encodeBranch(t, lo, blockSize_, neighbour));
    // The parent gets the split the same way, possibly splitting and recursing up to a new root.
    insertChild(t, path, level - 1, page, br.keys[m], newPage);
}

bool MdxFile::removeEntry(int tag, std::string_view key, uint32_t recno) {
    MdxTag& t = tags_[tag];
    Node nd{t};
    // A key of the wrong length matches nothing and is not an error here, unlike insertEntry.
    if (int(key.size()) != t.keyLength) return false;
    std::vector<Level>& path = walk_;
    descend(t, key, path);
    int pos = -1;
    uint64_t steps = 0;
    // Searches for the exact (key, recno) pair, moving on through leaves of equal keys; a larger
    // key or the end of the tag means it is absent.
    while (pos < 0) {
        if (++steps > fileSize_ / kPage + 1) damaged("has a loop in tag " + t.name);
        std::string_view b = node(t, path.back().page);
        int n = static_cast<int>(Node::count(b));
        // In the first leaf the equal keys start at the bound; in the next, at once.
        for (int i = steps == 1 ? bound(t, b, n, key, false) : 0; i < n; ++i) {
            int c = compareKeys(t.type, nd.key(b, i), key);
            if (c > 0) return false;
            if (c == 0 && nd.ptr(b, i) == recno) {
                pos = i;
                break;
            }
        }
        // nextLeaf advances the path, so on a match the path ends at the leaf holding the entry.
        if (pos < 0 && !nextLeaf(t, path)) return false;
    }

    const uint32_t page = path.back().page;
    const int n = static_cast<int>(Node::count(node(t, page)));
    // A leaf that would become empty is freed and removed from its parent; a root leaf instead
    // stays in place with no entries.
    if (n - 1 == 0 && path.size() > 1) {
        release(t, page);
        removeChild(t, path, static_cast<int>(path.size()) - 2);
        writeTagHeader(t);
        return true;
    }
    char* b = edit(page);
    char* at = b + 8 + pos * t.itemLength;
    // The items after pos shift one slot left over the removed one.
    std::memmove(at, at + t.itemLength, size_t(n - 1 - pos) * t.itemLength);
    // The vacated slot must read 0: that word tells a leaf from a branch.
    std::memset(b + 8 + (n - 1) * t.itemLength, 0, t.itemLength + 4);
    put32(b, n - 1);
    return true;
}

// The child at path[level].idx is gone.
void MdxFile::removeChild(MdxTag& t, std::vector<Level>& path, int level) {
    // Separators are not tightened on removal, so they may stay larger than their subtree's keys,
    // which seek allows for.
    const uint32_t page = path[level].page;
    std::string_view old = node(t, page);
    const uint32_t neighbour = get32(old.data() + 4);
    Branch br = decodeBranch(t, old);
    const int c = path[level].idx;
    // Drops the child's pointer and one separator next to it: the separator after it, or, for the
    // extra pointer, the one before. Keys K0, K1 with pointers P0, P1, P2: removing P2 leaves K0
    // between P0 and P1; removing P0 leaves K1 between P1 and P2.
    br.ptrs.erase(br.ptrs.begin() + c);
    if (!br.keys.empty())
        br.keys.erase(br.keys.begin() + std::min<int>(c, int(br.keys.size()) - 1));
    // A branch with no children left is itself removed from its parent, recursively.
    if (br.ptrs.empty()) {
        if (level == 0) {
            // An all-zero block has count 0 and extra pointer 0, so it reads as an empty leaf.
            writeBlock(page,
                       std::string(blockSize_, '\0')); // an empty tree: the root is an empty leaf
            return;
        }
        release(t, page);
        removeChild(t, path, level - 1);
        return;
    }
    // A root with one child is freed and the child becomes the root; chains of branches with no
    // keys below it are freed in turn. The caller's writeTagHeader stores the new root.
    if (level == 0 && br.keys.empty()) {
        // A root with one child hands the tree to that child.
        release(t, page);
        t.root = br.ptrs[0];
        for (;;) {
            std::string_view r = node(t, t.root);
            if (Node{t}.leaf(r) || Node::count(r) > 0) return;
            uint32_t only = child(t, r, 0);
            release(t, t.root);
            t.root = only;
        }
    }
    writeBlock(page, encodeBranch(t, br, blockSize_, neighbour));
}

// ---------------------------------------------------------------------------
// Checking

std::vector<std::string>
MdxFile::verify(int tag, const std::function<void(std::string_view, uint32_t)>& entry) const {
    const MdxTag& t = tags_[tag];
    Node nd{t};
    std::vector<std::string> problems;
    std::unordered_set<uint32_t> seen;
    std::string lastKey;
    bool haveLast = false;
    int leafDepth = -1;
    auto problem = [&](const std::string& s) {
        if (problems.size() < 20) problems.push_back(s);
    };

    // Each node is checked against the separators above it: every key in
    // it lies within (low, high].
    struct Frame {
        uint32_t page;
        int depth;
        std::string low, high;
        bool hasLow, hasHigh;
    };
    // Depth-first walk with an explicit stack; the root starts without bounds.
    std::vector<Frame> stack{{t.root, 0, {}, {}, false, false}};
    try {
        // The walk stops after the first node that reports any problem.
        while (!stack.empty() && problems.empty()) {
            Frame f = std::move(stack.back());
            stack.pop_back();
            // A page reached twice means two parents share it or the tree loops.
            if (!seen.insert(f.page).second) {
                problem("page " + std::to_string(f.page) + " is reached twice");
                break;
            }
            if (f.depth > kMaxDepth) {
                problem("the tree is too deep");
                break;
            }
            const std::string_view b = node(t, f.page);
            const int n = static_cast<int>(Node::count(b));
            auto inRange = [&](std::string_view k) {
                // The lower bound is inclusive, so a key equal to the separator on its left is
                // accepted.
                return (!f.hasLow || compareKeys(t.type, k, f.low) >= 0) &&
                       (!f.hasHigh || compareKeys(t.type, k, f.high) <= 0);
            };
            for (int i = 0; i < n; ++i) {
                if (!inRange(nd.key(b, i))) {
                    problem("page " + std::to_string(f.page) +
                            " holds a key outside its parent's bounds");
                    break;
                }
            }
            // A B-tree keeps every leaf at the same depth; only the root may be an empty leaf.
            if (nd.leaf(b)) {
                if (leafDepth < 0)
                    leafDepth = f.depth;
                else if (leafDepth != f.depth)
                    problem("leaves lie at different depths");
                if (n == 0 && f.depth > 0)
                    problem("page " + std::to_string(f.page) + " is an empty leaf");
                for (int i = 0; i < n; ++i) {
                    std::string_view k = nd.key(b, i);
                    // Keys across all leaves, in visiting order, must not go down.
                    if (haveLast && compareKeys(t.type, lastKey, k) > 0) {
                        problem("keys are out of order at page " + std::to_string(f.page));
                        break;
                    }
                    lastKey.assign(k);
                    haveLast = true;
                    if (entry) entry(k, nd.ptr(b, i));
                }
                continue;
            }
            for (int i = 1; i < n; ++i)
                if (compareKeys(t.type, nd.key(b, i - 1), nd.key(b, i)) > 0)
                    problem("separators are out of order at page " + std::to_string(f.page));
            // Children go on the stack right to left so they come off in order.
            for (int i = n; i >= 0; --i) {
                Frame c{child(t, b, i), f.depth + 1, f.low, f.high, f.hasLow, f.hasHigh};
                // Child i lies between separator i - 1 and separator i; the first and last
                // children inherit their parent's outer bounds.
                if (i > 0) c.low.assign(nd.key(b, i - 1)), c.hasLow = true;
                if (i < n) c.high.assign(nd.key(b, i)), c.hasHigh = true;
                stack.push_back(std::move(c));
            }
        }
    } catch (const Error& e) {
        problem(e.what());
    }
    return problems;
}

} // namespace dbase
