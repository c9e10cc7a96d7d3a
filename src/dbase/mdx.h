#pragma once
// The dBASE IV multiple-index file (.mdx): a header, a tag table and one B-tree
// per tag. Reads files of any dBASE-family writer; writes dBASE IV layout
// (1024-byte blocks) and keeps trees in step entry by entry.

#include "file.h"
#include "keyexpr.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dbase {

// One tag as the file describes it.
struct MdxTag {
    std::string name;       // upper-case
    std::string expression; // as written
    KeyType type = KeyType::Character;
    int keyLength = 0;
    int itemLength = 0;
    int maxKeys = 0; // entries a node may hold
    uint32_t headerPage = 0;
    uint32_t root = 0;
    uint32_t nodePages = 0;
};

// What the bulk writer stores for one tag: keys already in index order.
struct TagContent {
    std::string name, expression;
    KeyType type = KeyType::Character;
    int keyLength = 0;
    std::string keys;             // count × keyLength bytes
    std::vector<uint32_t> recnos; // one per key
};

class MdxFile {
    struct Level {
        uint32_t page;
        int idx; // the child taken in a branch
    };

public:
    // Throws Error when the header, the tag table or a tag header is unreadable.
    static std::unique_ptr<MdxFile> open(const std::filesystem::path& path, bool writable = false);
    // Writes a complete file in one pass, as dBASE does on a fresh build:
    // header pages, then per tag its header block, leaves full, branches, root last.
    static void write(const std::filesystem::path& path, std::string_view tableName,
                      const std::vector<TagContent>& tags);

    ~MdxFile();
    MdxFile(const MdxFile&) = delete;
    MdxFile& operator=(const MdxFile&) = delete;

    const std::filesystem::path& path() const { return file_.path(); }
    uint32_t blockSize() const { return blockSize_; }
    const std::vector<MdxTag>& tags() const { return tags_; }
    int tagIndex(std::string_view name) const; // any case; -1 when absent
    // The pages read so far leave this process's memory (they are read again
    // from the system's cache if needed): for when the tags will not be
    // walked for a while.
    void releasePages() const { file_.release(0, fileSize_); }

    // Entries of one tag in key order. A cursor is spoilt by any change to the file.
    class Cursor {
    public:
        bool valid() const { return pos_ >= 0 && pos_ < n_; }
        std::string_view key() const;
        uint32_t recno() const;
        void next();
        void prev(); // for a cursor from last(): towards smaller keys

    private:
        friend class MdxFile;
        void load();
        void advance();
        void retreat();
        const MdxFile* f_ = nullptr;
        int tag_ = 0;
        std::vector<Level> path_;
        std::string leaf_;
        int pos_ = 0, n_ = 0;
        uint64_t leaves_ = 0;
    };
    Cursor first(int tag) const;
    // The entry with the largest key (the last in index order).
    Cursor last(int tag) const;
    // The first entry whose key is not below `key`.
    Cursor seek(int tag, std::string_view key) const;
    // Record numbers of the entries equal to `key` (character keys shorter than
    // the tag's are blank-padded), or starting with `prefix`, in index order.
    std::vector<uint32_t> seekEqual(int tag, std::string_view key) const;
    std::vector<uint32_t> seekPrefix(int tag, std::string_view prefix) const;

    // Entry maintenance; entries are ordered by key, then record number.
    void insert(int tag, std::string_view key, uint32_t recno);
    bool remove(int tag, std::string_view key, uint32_t recno); // false when absent

    // A file whose last run of changes did not end cleanly (a crash) cannot be
    // trusted to match its table.
    bool leftChanging() const { return leftChanging_; }
    // Starts a run of changes: the file is marked as changing (on disk) until
    // flush(). Done by the first change; may be done earlier.
    void markChanging();
    // Ends a run of changes: the file is marked consistent again.
    void flush();
    // From here on, the blocks a change rewrites are held in memory (up to
    // a MiB, reads seeing them) and written out together at
    // writeOut(), flush() or when there are too many: a mass change rewrites
    // each leaf many times over. Otherwise each change is written at once.
    void holdChanges() { holding_ = true; }
    // Writes the blocks held (neighbours in one write), so that the file's
    // bytes show every change. The run of changes goes on.
    void writeOut();
    // Gives the file up as out of step with its table: the changing mark is
    // written if it is not there yet and stays when the file is closed.
    void abandon();

    // The state of the table and of this file when the file was last closed
    // cleanly (kept in header bytes 56-95, which readers ignore); none when it
    // was not sealed, or by an older writer.
    struct Seal {
        FileStamp table, index;
    };
    const std::optional<Seal>& seal() const { return seal_; }
    FileStamp stamp() const { return file_.stamp(); }
    // Ends the run of changes and seals the file against `table`: the file's
    // own modification time is set to the value the seal keeps, so a later
    // write by anyone shows at the next open without reading a page.
    void sealAgainst(const FileStamp& table);

    // Walks a tag checking its structure (node sizes, page numbers, key order,
    // separators, one depth for all leaves); calls `entry` for each entry in
    // order and returns the problems found, one line each.
    std::vector<std::string>
    verify(int tag, const std::function<void(std::string_view, uint32_t)>& entry) const;

private:
    MdxFile() = default;
    // Blocks are read through the file's mapping: the kernel's page cache is
    // the only cache, and opening the file reads its header alone.
    std::string_view block(uint32_t page) const;
    std::string_view node(const MdxTag& t, uint32_t page) const;
    void writeBlock(uint32_t page, const std::string& b);
    // The bytes of a block of the file, to be changed in place: held in
    // memory until written out (see held_).
    char* edit(uint32_t page);
    void dropHeld();
    uint32_t child(const MdxTag& t, std::string_view b, int i) const;
    // To the leaf of the first key not below `key`, or with `after`, of the
    // first key above it.
    void descend(const MdxTag& t, std::string_view key, std::vector<Level>& path,
                 bool after = false) const;
    void leftmost(const MdxTag& t, uint32_t page, std::vector<Level>& path) const;
    bool nextLeaf(const MdxTag& t, std::vector<Level>& path) const;
    void rightmost(const MdxTag& t, uint32_t page, std::vector<Level>& path) const;
    bool prevLeaf(const MdxTag& t, std::vector<Level>& path) const;
    void insertEntry(int tag, std::string_view key, uint32_t recno);
    bool removeEntry(int tag, std::string_view key, uint32_t recno);
    // Writes the held blocks out when there are too many.
    void makeRoom();
    void insertChild(MdxTag& t, std::vector<Level>& path, int level, uint32_t left,
                     const std::string& sep, uint32_t right);
    void removeChild(MdxTag& t, std::vector<Level>& path, int level);
    uint32_t allocate(MdxTag& t);
    // The same for a split on `path`, which must not get a page of its own.
    uint32_t allocate(MdxTag& t, const std::vector<Level>& path);
    void release(MdxTag& t, uint32_t page);
    void writeTagHeader(const MdxTag& t);
    void writeCounts();
    [[noreturn]] void damaged(const std::string& what) const;

    File file_;
    uint64_t fileSize_ = 0;
    uint32_t blockSize_ = 1024, factor_ = 2, pageCount_ = 0, freeHead_ = 0;
    bool changing_ = false, leftChanging_ = false, holding_ = false;
    std::vector<MdxTag> tags_;
    std::optional<Seal> seal_;
    std::vector<Level> walk_; // the path of the entry being added or removed
    // Blocks changed in the run of changes under way, not yet in the file
    // (see holdChanges). The file carries its changing mark before any of
    // them is taken, and they are all written before the mark is cleared.
    std::vector<uint32_t> heldSlot_;                 // by page: slot + 1, 0 when not held
    std::vector<uint32_t> heldPages_;                // by slot
    std::vector<std::unique_ptr<char[]>> heldBytes_; // by slot, kept for the next blocks
};

} // namespace dbase
