#pragma once
// The rollback journal of a change group ("<table>.jrn" beside the table): the
// table's first 32 header bytes and the first image of every record the group
// overwrites, written and flushed to disk before the first of those records is
// written in place, and removed once the table's new bytes are on disk. A
// journal found on the next open means the group never finished: its images
// go back into the table.
//
// Layout (little-endian):
//   header, 64 bytes: "DBJRNL\x1A\x01", salt (4), table header length (4),
//     record length (4), entry count (4), the table's bytes 0-31 (32),
//     group (4), CRC-32 of the 60 bytes before it (4)
//   entries: record number (4), first image (record length),
//     CRC-32 of the salt, the record number and the image (4)
// A journal whose header or any entry it counts is incomplete or fails its
// check was cut short before it was flushed, so the table was never touched.
// Entries past the count (sealed after the header was written) belong to it
// as far as they pass their checks.
//
// A group that changes several tables keeps every table's journal until all
// of them hold their new bytes, then writes its mark (journal.grp beside the
// tables, naming the group) and only then removes the journals: a journal
// whose group is marked belongs to a group that finished, and is removed
// without its images going back. Group 0 is a group of one table.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dbase {

std::filesystem::path journalPathFor(const std::filesystem::path& dbf);

struct Journal {
    std::string header; // the table's bytes 0-31 before the group
    uint32_t headerLength = 0, recordLength = 0;
    uint32_t group = 0; // the group over several tables it belongs to, 0 for none
    std::vector<std::pair<uint32_t, std::string>> images; // record number, first image
};

// A journal being written or kept by this process. It holds an exclusive
// lock on the file, so that another process opening the table meanwhile
// leaves it alone; a process that dies lets go of the lock with it.
//
// A group's first images go to it as they are made: appended (kept in a
// piece of memory, written when the piece fills), then sealed: flushed, and
// at the first seal (or when the group it names changes) only then counted
// by the header, which is flushed in turn; later seals flush the entries
// alone, which count as far as they pass their checks. The records those
// images cover may be written in place once seal() returns. Before the first
// seal the header is blank, so a journal cut short there is broken and the
// table untouched.
class JournalFile {
public:
    JournalFile() = default;
    JournalFile(JournalFile&& o) noexcept;
    JournalFile& operator=(JournalFile&& o) noexcept;
    ~JournalFile(); // closes, leaving the file where it is

    // Creates the journal under `path` for `head`'s header fields (its
    // images are ignored), with no entry yet.
    static JournalFile create(const std::filesystem::path& path, const Journal& head);
    // Writes the whole journal `j` and flushes it and its folder to disk.
    static JournalFile write(const std::filesystem::path& path, const Journal& j);
    bool isOpen() const { return fd_ >= 0; }
    // The group the header names from the next seal on.
    void setGroup(uint32_t group) { group_ = group; }
    void append(uint32_t recno, std::string_view image);
    void seal();
    // Entries appended so far (sealed or not).
    uint32_t entries() const { return appended_; }
    // Reads the entries back in the order they were appended, a piece at a
    // time; throws Error when the file cannot be read.
    template <class F> void forEach(F f) const {
        readBack([](void* ctx, uint32_t recno,
                    std::string_view image) { (*static_cast<F*>(ctx))(recno, image); },
                 &f);
    }
    // Removes the file: the group it covered is done.
    void remove();

private:
    void readBack(void (*each)(void*, uint32_t, std::string_view), void* ctx) const;
    void writePiece();
    [[noreturn]] void fail() const;

    int fd_ = -1;
    std::filesystem::path path_;
    std::string head_;     // the header's 64 bytes, count and check filled at each seal
    std::string piece_;    // entries appended, not yet written
    uint64_t written_ = 0; // bytes of the file written (header room included)
    uint32_t salt_ = 0, recordLength_ = 0, group_ = 0, appended_ = 0, pieces_ = 0;
    uint32_t sealedGroup_ = 0; // the group the header on disk names
    bool sealedOnce_ = false;
};

enum class JournalState {
    Absent,
    Live,   // another process holds it: its group is under way
    Broken, // cut short or damaged: it was never complete, the table is untouched
    Hot,    // complete, left by a process that died: to be rolled back
};
// What lies at `path`; `out` gets the content of a hot journal.
JournalState readJournal(const std::filesystem::path& path, Journal& out);

uint32_t crc32(const void* data, size_t n, uint32_t crc = 0);

// The mark of a group over several tables in `folder`.
std::filesystem::path groupMarkPath(const std::filesystem::path& folder);
// Writes the mark of `group` and flushes it with its folder: from here the
// group is done. Throws Error.
void writeGroupMark(const std::filesystem::path& folder, uint32_t group);
// Whether the mark in `folder` names `group` (a mark cut short names none).
bool groupMarked(const std::filesystem::path& folder, uint32_t group);
// A fresh group number (never 0).
uint32_t newGroupNumber();

// The steps of a group's commit, in order, for tests that stop a process at a
// chosen point. `n` counts the steps of one kind (journal pieces, records).
enum class CommitStep {
    Committing,     // nothing of the group's in-place writes is on disk yet
    JournalPiece,   // a piece of the journal is written, not yet flushed
    JournalFlushed, // the journal is complete on disk; the table is untouched
    RecordWritten,  // a record is written in place
    CountWritten,   // the header's record count is written
    TableFlushed,   // the table and memo are on disk; the journal still exists
    GroupMarked,    // a group over several tables is marked done; journals remain
    JournalRemoved, // the group is committed (of several tables: one journal gone)
};
using CommitProbe = void (*)(CommitStep step, uint32_t n);
// Null (the default) for none. Not for use outside tests.
void setCommitProbe(CommitProbe probe);
void commitProbe(CommitStep step, uint32_t n = 1);

} // namespace dbase
