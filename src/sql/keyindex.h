#pragma once
// An in-memory equality index on one column of a table: key -> the live
// records holding it, in record order. The first look-up is answered by a
// scan; the index is built from a scan at the second and kept in step
// through the table's change hook.

#include "dbase/table.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace sql {

class KeyIndex : public dbase::RecordHook {
public:
    KeyIndex(dbase::Table& table, int field);
    ~KeyIndex() override;

    int field() const { return field_; }
    // The canonical key of a field in raw record bytes: the integer of a
    // number (blank reads 0), yyyymmdd of a date, a hash of a text.
    std::optional<int64_t> keyOf(std::string_view record) const;
    // Live records whose key is `key`, ascending. Texts must be checked by the
    // caller (keys of different texts may collide).
    void lookup(int64_t key, std::vector<uint32_t>& out);
    size_t distinctKeys();
    bool isBuilt() const { return built_; }
    bool isText() const { return text_; }

    static int64_t hashText(std::string_view utf8);

    void changed(uint32_t recno, std::string_view before, std::string_view after) override;
    void reset() override;

private:
    struct Slot {
        int64_t key;
        uint32_t head, tail; // 0 = empty slot
    };
    void build();
    void insert(int64_t key, uint32_t recno);
    void remove(int64_t key, uint32_t recno);
    Slot* find(int64_t key);
    void grow();

    dbase::Table& table_;
    int field_;
    bool text_;
    bool wholeNumber_; // a number field without decimals
    bool built_ = false;
    bool scanned_ = false; // the first look-up was answered by a scan
    std::vector<Slot> slots_;
    std::vector<uint32_t> next_; // next record with the same key, by record number
    size_t used_ = 0;
};

} // namespace sql
