/*
 * Holds fixed-length record images keyed by record number, in slots carved from 256 KiB chunks. A
 * bitmap says which record numbers are held, and an open-addressing table maps each number to its
 * slot plus one. put() claims a slot and places it in the table, erase() clears only the bit, and
 * inOrder() walks the slots in the order they were taken. clear() keeps the chunks for reuse,
 * while release() frees them.
 */
#include "overlay.h"

#include <algorithm>

namespace dbase {
namespace {
constexpr size_t kChunkBytes = 256 * 1024;
}

void RecordOverlay::setRecordLength(uint32_t rl) {
    // The same length keeps the held records. A new length releases everything because slots are
    // sized by it, and 0 becomes 1 so put's chunk division never divides by zero.
    if (rl == rl_) return;
    release();
    rl_ = std::max<uint32_t>(rl, 1);
}

uint32_t RecordOverlay::slotOf(uint32_t recno) const {
    // Probes linearly from the home bucket and stops only on a match, so callers pass only records
    // whose bit is set.
    const uint32_t mask = static_cast<uint32_t>(buckets_.size() - 1);
    for (uint32_t b = bucket(recno);; b = (b + 1) & mask) {
        const uint32_t s = buckets_[b];
        if (s != kEmpty && recnos_[s - 1] == recno) return s - 1;
    }
}

void RecordOverlay::grow() {
    const size_t size = std::max<size_t>(1024, buckets_.size() * 2);
    buckets_.assign(size, kEmpty);
    // shift_ ends as 32 minus log2(size). For 1024 buckets that is ten halvings, so 22, leaving
    // bucket() six hash bits, which is 64 runs of 16.
    shift_ = 32;
    for (size_t s = size; s > 1; s >>= 1)
        --shift_;
    const uint32_t mask = static_cast<uint32_t>(size - 1);
    // Every taken slot is placed again, erased ones too, so put() can still find and reuse them.
    for (uint32_t i = 0; i < used_; ++i) {
        uint32_t b = bucket(recnos_[i]);
        while (buckets_[b] != kEmpty)
            b = (b + 1) & mask;
        buckets_[b] = i + 1;
    }
}

bool RecordOverlay::put(uint32_t recno, const char* bytes) {
    const size_t w = recno >> 6;
    if (w >= bits_.size()) bits_.resize(std::max(w + 1, bits_.size() * 2), 0);
    const uint64_t bit = uint64_t(1) << (recno & 63);
    if (bits_[w] & bit) {
        std::memcpy(slot(slotOf(recno)), bytes, rl_);
        return false;
    }
    bits_[w] |= bit;
    ++live_;
    // A record let go of and held again takes its old slot back.
    if (erased_) {
        const uint32_t mask = static_cast<uint32_t>(buckets_.size() - 1);
        for (uint32_t b = bucket(recno); buckets_[b] != kEmpty; b = (b + 1) & mask) {
            if (recnos_[buckets_[b] - 1] == recno) {
                std::memcpy(slot(buckets_[b] - 1), bytes, rl_);
                return true;
            }
        }
    }
    // For example, a record length of 100 gives 2621 slots per chunk; the value stays fixed until
    // release().
    if (perChunk_ == 0) perChunk_ = static_cast<uint32_t>(std::max<size_t>(1, kChunkBytes / rl_));
    if (used_ / perChunk_ >= chunks_.size())
        chunks_.emplace_back(new char[size_t(perChunk_) * rl_]);
    if (recnos_.size() <= used_) recnos_.resize(std::max<size_t>(1024, recnos_.size() * 2));
    const uint32_t s = used_++;
    recnos_[s] = recno;
    std::memcpy(slot(s), bytes, rl_);
    // Keeps the table at most half full. The first put() into an empty table always grows it to
    // 1024 buckets here.
    if (size_t(used_) * 2 > buckets_.size()) {
        grow(); // places the new slot too
        return true;
    }
    const uint32_t mask = static_cast<uint32_t>(buckets_.size() - 1);
    uint32_t b = bucket(recno);
    while (buckets_[b] != kEmpty)
        b = (b + 1) & mask;
    buckets_[b] = s + 1;
    return true;
}

void RecordOverlay::erase(uint32_t recno) {
    const size_t w = recno >> 6;
    const uint64_t bit = uint64_t(1) << (recno & 63);
    if (w >= bits_.size() || !(bits_[w] & bit)) return;
    // Only the bit goes; the slot, its recnos_ entry and its bucket stay, so a later put() reuses
    // them.
    bits_[w] &= ~bit;
    --live_;
    erased_ = true;
}

std::vector<std::pair<uint32_t, const char*>> RecordOverlay::inOrder() const {
    std::vector<std::pair<uint32_t, const char*>> out;
    out.reserve(live_);
    for (uint32_t i = 0; i < used_; ++i) {
        const uint32_t r = recnos_[i];
        if ((bits_[r >> 6] >> (r & 63)) & 1) out.emplace_back(r, slot(i));
    }
    // Changes made in record order, the usual case, are in order already.
    if (!std::is_sorted(out.begin(), out.end(),
                        [](const auto& a, const auto& b) { return a.first < b.first; }))
        std::sort(out.begin(), out.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

void RecordOverlay::clear() {
    // Zeroes only the bitmap words that taken slots touched, not the whole bitmap; chunks, recnos_
    // and perChunk_ are kept.
    for (uint32_t i = 0; i < used_; ++i)
        bits_[recnos_[i] >> 6] = 0;
    std::fill(buckets_.begin(), buckets_.end(), kEmpty);
    used_ = 0;
    live_ = 0;
    erased_ = false;
}

void RecordOverlay::release() {
    chunks_.clear();
    chunks_.shrink_to_fit();
    recnos_ = {};
    bits_ = {};
    buckets_ = {};
    shift_ = 32;
    used_ = 0;
    live_ = 0;
    erased_ = false;
    perChunk_ = 0;
}

} // namespace dbase
