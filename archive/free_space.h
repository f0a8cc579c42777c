// The free-space search of an archive being updated, kept up to date entry by
// entry instead of being recomputed from the whole table for every placement.
//
// The data of the table's file entries forms a sequence of spans (offset,
// aligned length) ordered by offset and then by length. A request for `size`
// bytes is answered with 46 when the space from 46 to the lowest offset holds
// it, else with the start of the first free stretch between spans (in
// sequence order) that holds it, else with 0. A free stretch starts where
// every span before it has ended and ends where the next span starts, so no
// byte that any entry occupies is ever offered: overlapping spans leave no
// gap, and a span inside a longer one does not end the longer one's bytes.
// The space behind the last span (the old index, the end of the file) is
// never offered.
//
// The spans are kept sorted in blocks of a few hundred, each with two
// summaries: the furthest end of its spans, and the largest distance between
// neighbours inside it counted from the furthest end within the block. Ends
// before a block only push its free stretches further back, so a block
// whose largest distance is too small for a request holds no answer and is
// passed by its summary; only a block that may hold one is walked span by
// span. A placement changes one block. Eight bytes a span, where the table
// itself holds far more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/entry_table.h"

namespace varnol {

// One used stretch of an archive's data area, both ends inclusive.
struct UsedRange {
    uint32_t first;
    uint32_t last;
};

class FreeSpaceIndex {
public:
    // Builds the index from the spans of the table, in any order.
    explicit FreeSpaceIndex(std::vector<uint64_t> spanKeys);

    static uint64_t key(uint32_t offset, uint32_t length) {
        return (static_cast<uint64_t>(offset) << 32) | length;
    }

    void insert(uint32_t offset, uint32_t length);
    // Removes one copy of a span that is present.
    void erase(uint32_t offset, uint32_t length);
    // 46, the start of a large enough gap, or 0 when there is none.
    uint32_t find(uint32_t size) const;

    size_t spanCount() const { return spanCount_; }

private:
    struct Block {
        std::vector<uint64_t> keys;  // sorted; copies of a span follow each other
        uint64_t furthestEnd = 0;    // the furthest end of its spans
        int64_t largestGap = 0;      // the largest distance inside it (INT64_MIN: one span)
    };

    // The block a key belongs in: the last whose first key is not above it.
    size_t blockFor(uint64_t key) const;
    static void summarise(Block& block);

    std::vector<Block> blocks_;  // in key order, none empty
    size_t spanCount_ = 0;
};

// Sorts span keys ascending (by offset, then by length) in linear passes: a
// radix sort over the 16-bit digits in which the keys differ, nothing at all
// when they are in order already (as in an archive written front to back).
void sortSpanKeys(std::vector<uint64_t>& spanKeys);

// What FreeSpaceIndex::find answers, for a single request: one pass over the
// spans, without building the index. spanKeys are sorted here.
uint32_t findFreeSpaceOnce(std::vector<uint64_t> spanKeys, uint32_t size);
// The same over spans sorted already (sortSpanKeys), so that the sort can be
// done before the size is known.
uint32_t findFreeSpaceInSorted(const std::vector<uint64_t>& sortedSpanKeys, uint32_t size);

// The spans of the table's file entries (directories occupy nothing), in
// table order.
std::vector<uint64_t> spanKeysOf(const std::vector<TableEntry>& table);

// The spans merged where they lie back to back, ordered by first byte
// (spans of equal offset: the shorter first). A range that would run to 4 GiB
// or past it (only a damaged index claims such data) ends at 0xFFFFFFFF.
std::vector<UsedRange> usedRangesOf(std::vector<uint64_t> spanKeys);

}  // namespace varnol
