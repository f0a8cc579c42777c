#include "archive/free_space.h"

#include <algorithm>

#include "archive/grf_format.h"

namespace {

uint32_t spanOffset(uint64_t key) { return static_cast<uint32_t>(key >> 32); }
uint32_t spanLength(uint64_t key) { return static_cast<uint32_t>(key); }
uint64_t spanEnd(uint64_t key) { return static_cast<uint64_t>(spanOffset(key)) + spanLength(key); }

}  // namespace

FreeSpaceIndex::FreeSpaceIndex(std::vector<uint64_t> spanKeys) {
    sortSpanKeys(spanKeys);
    spanCount_ = spanKeys.size();
    // Room for the spans that placements add: only address space until they
    // come, and no copy of every node when the first one does.
    nodes_.reserve(spanKeys.size() + spanKeys.size() / 2 + 64);
    for (size_t i = 0; i < spanKeys.size(); ++i) {
        if (!nodes_.empty() && nodes_.back().key == spanKeys[i]) {
            ++nodes_.back().count;
        } else {
            nodes_.push_back(Node{spanKeys[i], 1, nextPriority(), kNone, kNone, kNoGap, kNoGap, 0});
        }
    }
    const int32_t count = static_cast<int32_t>(nodes_.size());
    if (count == 0) return;

    for (int32_t i = 0; i < count; ++i) nodes_[i].gap = gapOf(i, i + 1 < count ? i + 1 : kNone);
    // The treap of the sorted nodes in one pass: a node's parent is the
    // nearer of the closest higher-priority nodes on either side. Nothing is
    // added to a node's subtree once it leaves the stack, and its children
    // left it before it, so its maxima are computed as it leaves.
    std::vector<int32_t> stack;
    for (int32_t i = 0; i < count; ++i) {
        int32_t last = kNone;
        while (!stack.empty() && nodes_[stack.back()].priority < nodes_[i].priority) {
            last = stack.back();
            stack.pop_back();
            pull(last);
        }
        nodes_[i].left = last;
        if (!stack.empty()) nodes_[stack.back()].right = i;
        stack.push_back(i);
    }
    root_ = stack.front();
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) pull(*it);
}

uint32_t FreeSpaceIndex::nextPriority() {
    // xorshift64*: the shape of the tree never changes an answer, only its depth.
    random_ ^= random_ >> 12;
    random_ ^= random_ << 25;
    random_ ^= random_ >> 27;
    return static_cast<uint32_t>((random_ * 0x2545F4914F6CDD1Dull) >> 32);
}

int32_t FreeSpaceIndex::newNode(uint64_t key) {
    const Node node{key, 1, nextPriority(), kNone, kNone, kNoGap, kNoGap, 0};
    if (!freeNodes_.empty()) {
        const int32_t index = freeNodes_.back();
        freeNodes_.pop_back();
        nodes_[index] = node;
        return index;
    }
    nodes_.push_back(node);
    return static_cast<int32_t>(nodes_.size() - 1);
}

int64_t FreeSpaceIndex::gapOf(int32_t node, int32_t next) const {
    const uint64_t key = nodes_[node].key;
    const int64_t end = static_cast<int64_t>(spanEnd(key));
    int64_t gap = kNoGap;
    // Copies of one span follow each other: the next copy starts at this
    // one's offset, so their distance is minus the length.
    if (nodes_[node].count >= 2) gap = -static_cast<int64_t>(spanLength(key));
    if (next != kNone) gap = std::max<int64_t>(gap, static_cast<int64_t>(spanOffset(nodes_[next].key)) - end);
    return gap;
}

void FreeSpaceIndex::pull(int32_t node) {
    Node& n = nodes_[node];
    n.maxGap = n.gap;
    n.maxEnd = spanEnd(n.key);
    if (n.left != kNone) {
        n.maxGap = std::max(n.maxGap, nodes_[n.left].maxGap);
        n.maxEnd = std::max(n.maxEnd, nodes_[n.left].maxEnd);
    }
    if (n.right != kNone) {
        n.maxGap = std::max(n.maxGap, nodes_[n.right].maxGap);
        n.maxEnd = std::max(n.maxEnd, nodes_[n.right].maxEnd);
    }
}

void FreeSpaceIndex::split(int32_t node, uint64_t key, int32_t& less, int32_t& rest) {
    if (node == kNone) {
        less = rest = kNone;
        return;
    }
    if (nodes_[node].key < key) {
        int32_t right = kNone;
        split(nodes_[node].right, key, right, rest);
        nodes_[node].right = right;
        less = node;
    } else {
        int32_t left = kNone;
        split(nodes_[node].left, key, less, left);
        nodes_[node].left = left;
        rest = node;
    }
    pull(node);
}

int32_t FreeSpaceIndex::merge(int32_t left, int32_t right) {
    if (left == kNone) return right;
    if (right == kNone) return left;
    if (nodes_[left].priority > nodes_[right].priority) {
        const int32_t merged = merge(nodes_[left].right, right);
        nodes_[left].right = merged;
        pull(left);
        return left;
    }
    const int32_t merged = merge(left, nodes_[right].left);
    nodes_[right].left = merged;
    pull(right);
    return right;
}

int32_t FreeSpaceIndex::findNode(uint64_t key) const {
    int32_t node = root_;
    while (node != kNone && nodes_[node].key != key) {
        node = key < nodes_[node].key ? nodes_[node].left : nodes_[node].right;
    }
    return node;
}

int32_t FreeSpaceIndex::successor(uint64_t key) const {
    int32_t best = kNone;
    for (int32_t node = root_; node != kNone;) {
        if (nodes_[node].key > key) {
            best = node;
            node = nodes_[node].left;
        } else {
            node = nodes_[node].right;
        }
    }
    return best;
}

int32_t FreeSpaceIndex::predecessor(uint64_t key) const {
    int32_t best = kNone;
    for (int32_t node = root_; node != kNone;) {
        if (nodes_[node].key < key) {
            best = node;
            node = nodes_[node].right;
        } else {
            node = nodes_[node].left;
        }
    }
    return best;
}

void FreeSpaceIndex::refreshGap(uint64_t key) {
    path_.clear();
    for (int32_t node = root_; node != kNone;) {
        path_.push_back(node);
        if (nodes_[node].key == key) break;
        node = key < nodes_[node].key ? nodes_[node].left : nodes_[node].right;
    }
    if (path_.empty() || nodes_[path_.back()].key != key) return;
    nodes_[path_.back()].gap = gapOf(path_.back(), successor(key));
    for (auto it = path_.rbegin(); it != path_.rend(); ++it) pull(*it);
}

void FreeSpaceIndex::insert(uint32_t offset, uint32_t length) {
    const uint64_t k = key(offset, length);
    ++spanCount_;
    const int32_t existing = findNode(k);
    if (existing != kNone) {
        ++nodes_[existing].count;
        refreshGap(k);
        return;
    }
    const int32_t node = newNode(k);
    int32_t less = kNone;
    int32_t rest = kNone;
    split(root_, k, less, rest);
    root_ = merge(merge(less, node), rest);
    refreshGap(k);
    const int32_t before = predecessor(k);
    if (before != kNone) refreshGap(nodes_[before].key);
}

void FreeSpaceIndex::erase(uint32_t offset, uint32_t length) {
    const uint64_t k = key(offset, length);
    const int32_t node = findNode(k);
    if (node == kNone) return;
    --spanCount_;
    if (nodes_[node].count > 1) {
        --nodes_[node].count;
        refreshGap(k);
        return;
    }
    const int32_t before = predecessor(k);
    int32_t less = kNone;
    int32_t rest = kNone;
    split(root_, k, less, rest);
    // rest starts with the node itself; take it off.
    int32_t greater = kNone;
    if (k == UINT64_MAX) {
        greater = kNone;
    } else {
        int32_t self = kNone;
        split(rest, k + 1, self, greater);
    }
    freeNodes_.push_back(node);
    root_ = merge(less, greater);
    if (before != kNone) refreshGap(nodes_[before].key);
}

int32_t FreeSpaceIndex::firstGapAfter(int32_t node, uint64_t key, bool unbounded, int64_t wanted) const {
    if (node == kNone || nodes_[node].maxGap < wanted) return kNone;
    const Node& n = nodes_[node];
    if (unbounded || n.key > key) {
        const int32_t left = firstGapAfter(n.left, key, unbounded, wanted);
        if (left != kNone) return left;
        if (n.gap >= wanted) return node;
    }
    return firstGapAfter(n.right, key, unbounded, wanted);
}

uint64_t FreeSpaceIndex::furthestEndUpTo(uint64_t key) const {
    uint64_t furthest = 0;
    for (int32_t node = root_; node != kNone;) {
        const Node& n = nodes_[node];
        if (n.key <= key) {
            furthest = std::max(furthest, spanEnd(n.key));
            if (n.left != kNone) furthest = std::max(furthest, nodes_[n.left].maxEnd);
            node = n.right;
        } else {
            node = n.left;
        }
    }
    return furthest;
}

uint32_t FreeSpaceIndex::find(uint32_t size) const {
    if (root_ == kNone) return 0;
    int32_t node = root_;
    while (nodes_[node].left != kNone) node = nodes_[node].left;
    const uint32_t lowest = spanOffset(nodes_[node].key);
    if (lowest > kHeaderSize && lowest - kHeaderSize >= size) return kHeaderSize;

    // A pair that chains has distance 0 and is no gap, so even an empty
    // request needs a distance of at least 1.
    const int64_t wanted = std::max<int64_t>(size, 1);
    bool unbounded = true;
    uint64_t after = 0;
    for (;;) {
        const int32_t candidate = firstGapAfter(root_, after, unbounded, wanted);
        if (candidate == kNone) return 0;
        const uint64_t key = nodes_[candidate].key;
        const uint64_t start = furthestEndUpTo(key);
        // Nothing is offered at 4 GiB or beyond, nor after a span that reaches there.
        if (start > UINT32_MAX) return 0;
        // Only a span nested in an earlier, longer one ends before start.
        if (start == spanEnd(key)) return static_cast<uint32_t>(start);
        const int32_t next = successor(key);
        if (next != kNone) {
            const int64_t free = static_cast<int64_t>(spanOffset(nodes_[next].key)) - static_cast<int64_t>(start);
            if (free >= wanted) return static_cast<uint32_t>(start);
        }
        unbounded = false;
        after = key;
    }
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
    if (spans.empty()) return 0;
    sortSpanKeys(spans);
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
