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
// Each span pair's distance (the next offset less this end, signed)
// depends on the two spans alone, so inserting or removing a span changes at
// most two of them. The spans live in a treap keyed by (offset, length) whose
// nodes carry the largest distance and the furthest end of their subtree; a
// candidate is found by one descent and checked against the furthest end of
// everything before it (it differs from the span's own end only where spans
// nest, which is rare).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/entry_table.h"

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
    static constexpr int32_t kNone = -1;
    static constexpr int64_t kNoGap = INT64_MIN;

    struct Node {
        uint64_t key;
        uint32_t count;     // copies of this span (entries sharing offset and length)
        uint32_t priority;  // heap order of the treap
        int32_t left;
        int32_t right;
        int64_t gap;        // the largest distance behind this node's copies
        int64_t maxGap;     // the largest distance in the subtree
        uint64_t maxEnd;    // the furthest end of any span in the subtree
    };

    int32_t newNode(uint64_t key);
    void pull(int32_t node);
    void split(int32_t node, uint64_t key, int32_t& less, int32_t& rest);
    int32_t merge(int32_t left, int32_t right);
    int32_t findNode(uint64_t key) const;
    int32_t successor(uint64_t key) const;
    int32_t predecessor(uint64_t key) const;
    int64_t gapOf(int32_t node, int32_t next) const;
    // Recomputes the gap of the node with this key from its successor and
    // refreshes the subtree maxima on the path from the root.
    void refreshGap(uint64_t key);
    // The first node after key (in key order) whose distance is at least wanted.
    int32_t firstGapAfter(int32_t node, uint64_t key, bool unbounded, int64_t wanted) const;
    // The furthest end of every span with a key up to key.
    uint64_t furthestEndUpTo(uint64_t key) const;
    uint32_t nextPriority();

    std::vector<Node> nodes_;
    std::vector<int32_t> freeNodes_;
    std::vector<int32_t> path_;
    int32_t root_ = kNone;
    size_t spanCount_ = 0;
    uint64_t random_ = 0x2545F4914F6CDD1Dull;
};

// Sorts span keys ascending (by offset, then by length) in linear passes: a
// radix sort over the 16-bit digits in which the keys differ, nothing at all
// when they are in order already (as in an archive written front to back).
void sortSpanKeys(std::vector<uint64_t>& spanKeys);

// What FreeSpaceIndex::find answers, for a single request: one pass over the
// spans, without building the index. spanKeys are sorted here.
uint32_t findFreeSpaceOnce(std::vector<uint64_t> spanKeys, uint32_t size);

// The spans of the table's file entries (directories occupy nothing), in
// table order.
std::vector<uint64_t> spanKeysOf(const std::vector<TableEntry>& table);

// The spans merged where they lie back to back, ordered by first byte
// (spans of equal offset: the shorter first). A range that would run to 4 GiB
// or past it (only a damaged index claims such data) ends at 0xFFFFFFFF.
std::vector<UsedRange> usedRangesOf(std::vector<uint64_t> spanKeys);
