#include "archive/free_space.h"

#include <algorithm>

#include "archive/grf_format.h"

namespace varnol {

namespace {

uint32_t spanOffset(uint64_t key) { return static_cast<uint32_t>(key >> 32); }
uint32_t spanLength(uint64_t key) { return static_cast<uint32_t>(key); }
uint64_t spanEnd(uint64_t key) { return static_cast<uint64_t>(spanOffset(key)) + spanLength(key); }

}  // namespace

namespace {

// Spans per block as the index is built, and the most a block holds before
// placements split it.
constexpr size_t kBlockSpans = 256;
constexpr size_t kMostBlockSpans = 2 * kBlockSpans;

}  // namespace

FreeSpaceIndex::FreeSpaceIndex(std::vector<uint64_t> spanKeys) {
    sortSpanKeys(spanKeys);
    spanCount_ = spanKeys.size();
    blocks_.reserve(spanKeys.size() / kBlockSpans + 1);
    for (size_t first = 0; first < spanKeys.size(); first += kBlockSpans) {
        const size_t last = std::min(spanKeys.size(), first + kBlockSpans);
        Block block;
        block.keys.assign(spanKeys.begin() + static_cast<ptrdiff_t>(first),
                          spanKeys.begin() + static_cast<ptrdiff_t>(last));
        summarise(block);
        blocks_.push_back(std::move(block));
    }
}

void FreeSpaceIndex::summarise(Block& block) {
    uint64_t furthest = 0;
    int64_t largest = INT64_MIN;
    for (size_t i = 0; i < block.keys.size(); ++i) {
        if (i > 0) {
            largest = std::max(largest, static_cast<int64_t>(spanOffset(block.keys[i])) -
                                            static_cast<int64_t>(furthest));
        }
        furthest = std::max(furthest, spanEnd(block.keys[i]));
    }
    block.furthestEnd = furthest;
    block.largestGap = largest;
}

size_t FreeSpaceIndex::blockFor(uint64_t key) const {
    const auto after = std::upper_bound(blocks_.begin(), blocks_.end(), key,
                                        [](uint64_t k, const Block& block) { return k < block.keys.front(); });
    return after == blocks_.begin() ? 0 : static_cast<size_t>(after - blocks_.begin()) - 1;
}

void FreeSpaceIndex::insert(uint32_t offset, uint32_t length) {
    const uint64_t k = key(offset, length);
    ++spanCount_;
    if (blocks_.empty()) {
        blocks_.push_back(Block{{k}, 0, 0});
        summarise(blocks_.back());
        return;
    }
    const size_t at = blockFor(k);
    Block& block = blocks_[at];
    block.keys.insert(std::upper_bound(block.keys.begin(), block.keys.end(), k), k);
    if (block.keys.size() <= kMostBlockSpans) {
        summarise(block);
        return;
    }
    // Split in two halves.
    Block upper;
    upper.keys.assign(block.keys.begin() + static_cast<ptrdiff_t>(kBlockSpans), block.keys.end());
    block.keys.resize(kBlockSpans);
    summarise(block);
    summarise(upper);
    blocks_.insert(blocks_.begin() + static_cast<ptrdiff_t>(at) + 1, std::move(upper));
}

void FreeSpaceIndex::erase(uint32_t offset, uint32_t length) {
    const uint64_t k = key(offset, length);
    if (blocks_.empty()) return;
    const size_t at = blockFor(k);
    Block& block = blocks_[at];
    const auto found = std::lower_bound(block.keys.begin(), block.keys.end(), k);
    if (found == block.keys.end() || *found != k) return;
    --spanCount_;
    block.keys.erase(found);
    if (block.keys.empty()) {
        blocks_.erase(blocks_.begin() + static_cast<ptrdiff_t>(at));
    } else {
        summarise(block);
    }
}

uint32_t FreeSpaceIndex::find(uint32_t size) const {
    if (blocks_.empty()) return 0;
    const uint32_t lowest = spanOffset(blocks_.front().keys.front());
    if (lowest > kHeaderSize && lowest - kHeaderSize >= size) return kHeaderSize;

    // A pair that chains has distance 0 and is no gap, so even an empty
    // request needs a distance of at least 1.
    const int64_t wanted = std::max<int64_t>(size, 1);
    // The furthest end of every span so far: a free stretch starts there.
    uint64_t furthest = 0;
    for (size_t b = 0; b < blocks_.size(); ++b) {
        const Block& block = blocks_[b];
        if (b > 0) {
            // The pair across the border: the last span before and this block's first.
            if (furthest > UINT32_MAX) return 0;  // nothing at 4 GiB or beyond
            if (static_cast<int64_t>(spanOffset(block.keys.front())) - static_cast<int64_t>(furthest) >= wanted) {
                return static_cast<uint32_t>(furthest);
            }
        }
        if (block.largestGap < wanted) {
            furthest = std::max(furthest, block.furthestEnd);
            continue;
        }
        for (size_t i = 0; i < block.keys.size(); ++i) {
            furthest = std::max(furthest, spanEnd(block.keys[i]));
            if (i + 1 == block.keys.size()) break;
            if (furthest > UINT32_MAX) return 0;
            if (static_cast<int64_t>(spanOffset(block.keys[i + 1])) - static_cast<int64_t>(furthest) >= wanted) {
                return static_cast<uint32_t>(furthest);
            }
        }
    }
    return 0;
}

void sortSpanKeys(std::vector<uint64_t>& keys) {
    if (std::is_sorted(keys.begin(), keys.end())) return;
    if (keys.size() < 1024) {
        std::sort(keys.begin(), keys.end());
        return;
    }
    constexpr int kDigits = 4;
    constexpr size_t kValues = 1 << 16;
    const auto digit = [](uint64_t key, int d) { return static_cast<size_t>((key >> (16 * d)) & 0xFFFF); };
    std::vector<uint32_t> counts(kDigits * kValues, 0);
    for (const uint64_t key : keys) {
        for (int d = 0; d < kDigits; ++d) ++counts[d * kValues + digit(key, d)];
    }
    std::vector<uint64_t> buffer(keys.size());
    uint64_t* from = keys.data();
    uint64_t* to = buffer.data();
    for (int d = 0; d < kDigits; ++d) {
        uint32_t* bucket = &counts[d * kValues];
        if (bucket[digit(keys[0], d)] == keys.size()) continue;  // every key has this digit
        uint32_t position = 0;
        for (size_t v = 0; v < kValues; ++v) {
            const uint32_t n = bucket[v];
            bucket[v] = position;
            position += n;
        }
        for (const uint64_t* key = from; key != from + keys.size(); ++key) to[bucket[digit(*key, d)]++] = *key;
        std::swap(from, to);
    }
    if (from != keys.data()) std::copy(from, from + keys.size(), keys.data());
}

uint32_t findFreeSpaceOnce(std::vector<uint64_t> spans, uint32_t size) {
    sortSpanKeys(spans);
    return findFreeSpaceInSorted(spans, size);
}

uint32_t findFreeSpaceInSorted(const std::vector<uint64_t>& spans, uint32_t size) {
    if (spans.empty()) return 0;
    const uint32_t lowest = spanOffset(spans[0]);
    if (lowest > kHeaderSize && lowest - kHeaderSize >= size) return kHeaderSize;
    // A stretch starts where every span before it has ended; a pair that
    // chains leaves none, so even an empty request needs one free byte.
    const int64_t wanted = std::max<int64_t>(size, 1);
    uint64_t furthest = 0;
    for (size_t i = 0; i + 1 < spans.size(); ++i) {
        furthest = std::max(furthest, spanEnd(spans[i]));
        if (furthest > UINT32_MAX) return 0;
        if (static_cast<int64_t>(spanOffset(spans[i + 1])) - static_cast<int64_t>(furthest) >= wanted) {
            return static_cast<uint32_t>(furthest);
        }
    }
    return 0;
}

std::vector<uint64_t> spanKeysOf(const std::vector<TableEntry>& table) {
    std::vector<uint64_t> keys;
    keys.reserve(table.size());
    for (const TableEntry& entry : table) {
        if (!isDirectory(entry)) keys.push_back(FreeSpaceIndex::key(entry.offset, entry.alignedLength));
    }
    return keys;
}

std::vector<UsedRange> usedRangesOf(std::vector<uint64_t> spans) {
    sortSpanKeys(spans);
    std::vector<UsedRange> ranges;
    size_t i = 0;
    while (i < spans.size()) {
        const uint32_t start = spanOffset(spans[i]);
        // Ends are summed in 64 bits: a range that runs to 4 GiB or past it
        // (a damaged index) ends at the last 32-bit position, and nothing
        // chains onto it.
        uint64_t end = spanEnd(spans[i]);
        ++i;
        while (i < spans.size() && spanOffset(spans[i]) == end) {
            end += spanLength(spans[i]);
            ++i;
        }
        // A span of no bytes ends where it starts: its last byte is the one before.
        const uint32_t last = end > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(end) - 1;
        ranges.push_back(UsedRange{start, last});
    }
    return ranges;
}

}  // namespace varnol
