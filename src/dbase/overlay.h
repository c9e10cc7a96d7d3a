#pragma once
// Records held in memory in place of the file's bytes (a change group's
// overwritten records, a leftover journal's images in a table that cannot be
// written). A mass change holds tens of thousands of them: they live in
// fixed slots inside large pieces of memory, found through a bitmap and an
// open-addressing table, so holding one costs no allocation of its own and
// clear() keeps the memory for the next batch.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace dbase {

class RecordOverlay {
public:
    explicit RecordOverlay(uint32_t recordLength = 1) : rl_(recordLength) {}

    // Only while empty: the slots are sized for it.
    void setRecordLength(uint32_t rl);

    bool empty() const { return live_ == 0; }
    size_t size() const { return live_; }

    // The bytes held for `recno` (record length), or null. They stay where
    // they are until clear(): a later put() of the same record writes over them.
    const char* find(uint32_t recno) const {
        if (live_ == 0) return nullptr;
        const size_t w = recno >> 6;
        if (w >= bits_.size() || !((bits_[w] >> (recno & 63)) & 1)) return nullptr;
        return slot(slotOf(recno));
    }
    // Holds `bytes` (record length) for `recno`; true when it was not held.
    bool put(uint32_t recno, const char* bytes);
    // Lets go of `recno`; its slot stays taken until clear().
    void erase(uint32_t recno);

    // The held records in record order.
    std::vector<std::pair<uint32_t, const char*>> inOrder() const;

    // Drops every record; the memory stays for the next records.
    void clear();
    // Drops every record and the memory.
    void release();

    // Bytes one more record takes, for a group's accounting.
    size_t costPerRecord() const { return rl_ + 3 * sizeof(uint32_t); }

private:
    static constexpr uint32_t kEmpty = 0;
    char* slot(uint32_t i) const {
        return chunks_[i / perChunk_].get() + size_t(i % perChunk_) * rl_;
    }
    // Sixteen neighbouring records share a run of buckets (one cache line),
    // runs are spread by Fibonacci hashing: a change in record order finds
    // its buckets in memory it has just used, and strides do not pile up.
    uint32_t bucket(uint32_t recno) const {
        return ((((recno >> 4) * 0x9E3779B1u) >> (shift_ + 4)) << 4) | (recno & 15);
    }
    // The slot of a record whose bit is set.
    uint32_t slotOf(uint32_t recno) const;
    void grow();

    uint32_t rl_;
    uint32_t perChunk_ = 0;
    std::vector<std::unique_ptr<char[]>> chunks_;
    std::vector<uint32_t> recnos_; // by slot
    uint32_t used_ = 0;            // slots taken
    size_t live_ = 0;              // records held
    bool erased_ = false;          // a record was let go of since clear()
    std::vector<uint64_t> bits_;   // by record number: held
    // Open addressing on the record number: slot + 1, kEmpty when free.
    std::vector<uint32_t> buckets_;
    int shift_ = 32;
};

} // namespace dbase
