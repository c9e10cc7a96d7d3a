#pragma once
// A table's production index: its .mdx kept in step with every record change.
//
// The index holds exactly the keys of the live records: marking a record
// deleted removes its keys (dBASE keeps them and skips deleted records while
// reading; both give the same answers to a reader that skips deleted records).
// Character keys are ordered by the bytes of the table's code page.

#include "mdx.h"
#include "table.h"
#include "tag.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dbase {

// "<table>.mdx" beside the table (an existing file of any case wins).
std::filesystem::path indexPathFor(const std::filesystem::path& dbf);

// Writes a fresh index file for `tags` from the live records of `table`.
void buildIndex(const Table& table, const std::vector<TagDef>& tags,
                const std::filesystem::path& mdx);

// Problems of an index file against its table, one line each: the structure of
// every tag, entries that are not exactly one per live record, and with
// `compareKeys` the keys themselves against those computed from the records
// (tags whose expression cannot be evaluated are reported as such).
std::vector<std::string> checkIndex(const Table& table, const MdxFile& mdx, bool compareKeys);

// Whether the file's tags are `tags` (names, expressions, key types and lengths).
bool tagsMatch(const MdxFile& mdx, const std::vector<TagDef>& tags,
               const std::vector<Field>& fields);

class ProductionIndex final : public RecordHook {
public:
    // How attach() found the index file.
    enum class Outcome { Opened, Created, Rebuilt, Unavailable };
    struct Attached {
        Outcome outcome;
        std::string reason; // why it was rebuilt or is unavailable
    };

    // Gives `table` its production index for `tags`: opens "<table>.mdx", or
    // writes it afresh when it is missing, unreadable, truncated, left in the
    // middle of a change, made for other tags or out of step with the records,
    // and sets the table's production-index flag. A writable table's
    // "<table>.mdx.tmp", left by a rewrite that was killed, is removed. Never
    // throws for the index's sake: a table whose index cannot be written is
    // left without one.
    static Attached attach(Table& table, std::vector<TagDef> tags);

    ~ProductionIndex() override;

    const std::filesystem::path& path() const { return path_; }
    const std::vector<TagDef>& tags() const { return tags_; }
    int tagIndex(std::string_view name) const; // any case; -1 when absent
    const KeyExpression& expression(int tag) const { return exprs_[tag]; }

    // The file, brought up to date first when a change could not be applied,
    // with every change written to it.
    const MdxFile& file();

    // Record numbers of the live records whose key equals `value`, in index
    // order: for a character key with several terms, those whose first term
    // equals it (e.g. STR(oc_nuoffre) of "str(oc_nuoffre)+str(oc_nucpt)");
    // for a numeric sum, those whose sum equals it. Throws Error for an
    // unknown tag.
    std::vector<uint32_t> seekEqual(std::string_view tag, const Value& value);

    // Rewrites the file from the table in bulk.
    void rebuild();

    void changing() override;
    void changed(uint32_t recno, std::string_view before, std::string_view after) override;
    void reset() override;

private:
    ProductionIndex(Table& table, std::vector<TagDef> tags, std::vector<KeyExpression> exprs,
                    std::filesystem::path path);

    Table& table_;
    std::vector<TagDef> tags_;
    std::vector<KeyExpression> exprs_;
    std::filesystem::path path_;
    std::unique_ptr<MdxFile> file_;
    std::vector<int> fileTags_; // the file's tag for each of tags_
    std::string oldKey_, newKey_;
    // Entries to remove and add, per tag, not yet in the file: each a kind
    // (0 remove, 1 add), the record number (4 bytes) and the key. They reach
    // the file in key order (applyPending), before anything reads it: a mass
    // change then goes through each tree once from end to end, rewriting each
    // leaf once, instead of here and there for every record.
    std::vector<std::string> pending_;
    size_t pendingBytes_ = 0;
    bool stale_ = false;
    void setFile(std::unique_ptr<MdxFile> file);
    void queue(size_t tag, char kind, uint32_t recno, std::string_view key);
    void applyPending();
};

} // namespace dbase
