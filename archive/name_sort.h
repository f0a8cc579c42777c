// Sorting many entry names fast: by eight-byte chunks of the names, deepening
// only inside runs of equal chunks, with small keys instead of whole records.
// Names compare as unsigned bytes, in the order of the C string compare.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/hints.h"

namespace varnol::name_sort {

struct SortKey {
    uint64_t chunk;
    uint32_t index;
};

constexpr ptrdiff_t kReadAhead = 16;
// No name is longer than this; chunks never look beyond it.
constexpr size_t kNameLimit = 112;

// Eight bytes of a name from depth on, big-endian, zero-filled after its end:
// chunks compare like the names' bytes at that depth. The name must hold at
// least depth bytes.
inline uint64_t nameChunk(const char* name, size_t depth) {
    uint64_t chunk = 0;
    size_t i = 0;
    for (; i < 8 && name[depth + i] != '\0'; ++i) chunk = (chunk << 8) | static_cast<uint8_t>(name[depth + i]);
    return i == 0 ? 0 : chunk << (8 * (8 - i));
}

// Sorts keys by their chunks: a radix sort, byte by byte from the lowest,
// skipping the bytes in which all chunks agree; small runs by comparison.
inline void sortByChunk(SortKey* first, SortKey* last) {
    const size_t count = static_cast<size_t>(last - first);
    if (count < 512) {
        std::sort(first, last, [](const SortKey& a, const SortKey& b) { return a.chunk < b.chunk; });
        return;
    }
    std::vector<uint32_t> counts(8 * 256, 0);
    for (const SortKey* key = first; key != last; ++key) {
        for (int b = 0; b < 8; ++b) ++counts[b * 256 + ((key->chunk >> (8 * b)) & 0xFF)];
    }
    std::vector<SortKey> buffer;
    buffer.reserve(count);
    platform::adviseLargeBuffer(buffer.data(), count * sizeof(SortKey));
    buffer.resize(count);
    SortKey* from = first;
    SortKey* to = buffer.data();
    for (int b = 0; b < 8; ++b) {
        uint32_t* bucket = &counts[b * 256];
        if (bucket[(first->chunk >> (8 * b)) & 0xFF] == count) continue;  // every chunk has this byte
        uint32_t position = 0;
        for (int v = 0; v < 256; ++v) {
            const uint32_t n = bucket[v];
            bucket[v] = position;
            position += n;
        }
        for (const SortKey* key = from; key != from + count; ++key) to[bucket[(key->chunk >> (8 * b)) & 0xFF]++] = *key;
        std::swap(from, to);
    }
    if (from != first) std::copy(from, from + count, first);
}

// Sorts keys by the names nameOf(index) gives, all of which agree on their
// first depth bytes. A run whose chunks are all equal is not sorted at all, so
// a long shared prefix costs one pass per chunk.
template <typename NameOf>
void sortRun(const NameOf& nameOf, SortKey* first, SortKey* last, size_t depth) {
    while (last - first > 1 && depth < kNameLimit) {
        if (last - first <= 12) {
            std::sort(first, last, [&nameOf, depth](const SortKey& a, const SortKey& b) {
                return std::strcmp(nameOf(a.index) + depth, nameOf(b.index) + depth) < 0;
            });
            return;
        }
        bool allEqual = true;
        for (SortKey* key = first; key != last; ++key) {
            // The keys of a sorted run point anywhere: fetch ahead.
            if (last - key > kReadAhead) platform::prefetch(nameOf(key[kReadAhead].index) + depth);
            key->chunk = nameChunk(nameOf(key->index), depth);
            allEqual = allEqual && key->chunk == first->chunk;
        }
        if (allEqual) {
            if ((first->chunk & 0xFF) == 0) return;  // the names end here: all equal
            depth += 8;
            continue;
        }
        sortByChunk(first, last);
        for (SortKey* run = first; run != last;) {
            SortKey* end = run + 1;
            while (end != last && end->chunk == run->chunk) ++end;
            if (end - run > 1 && (run->chunk & 0xFF) != 0) sortRun(nameOf, run, end, depth + 8);
            run = end;
        }
        return;
    }
}

// Sorts keys (their indexes set) by the names nameOf(index) gives.
template <typename NameOf>
void sortKeys(std::vector<SortKey>& keys, const NameOf& nameOf) {
    const size_t count = keys.size();
    // Start past the bytes every name shares.
    size_t shared = count == 0 ? 0 : strnlen(nameOf(keys[0].index), kNameLimit);
    const char* firstName = count == 0 ? nullptr : nameOf(keys[0].index);
    for (size_t i = 1; i < count && shared > 0; ++i) {
        const char* name = nameOf(keys[i].index);
        size_t same = 0;
        while (same < shared && name[same] == firstName[same]) ++same;
        shared = same;
    }
    sortRun(nameOf, keys.data(), keys.data() + count, shared);
}

// The keys of the ids, unsorted.
inline std::vector<SortKey> keysOf(const std::vector<uint32_t>& ids) {
    const size_t count = ids.size();
    std::vector<SortKey> keys;
    keys.reserve(count);
    platform::adviseLargeBuffer(keys.data(), count * sizeof(SortKey));
    keys.resize(count);
    for (size_t i = 0; i < count; ++i) keys[i].index = ids[i];
    return keys;
}

// Sorts the ids by the names nameOf(id) gives; returns them in name order.
template <typename NameOf>
std::vector<SortKey> sortedOrder(const std::vector<uint32_t>& ids, const NameOf& nameOf) {
    std::vector<SortKey> keys = keysOf(ids);
    sortKeys(keys, nameOf);
    return keys;
}

// The same for ids that are done with once the keys hold them: their memory
// goes before the sort needs its own.
template <typename NameOf>
std::vector<SortKey> sortedOrder(std::vector<uint32_t>&& ids, const NameOf& nameOf) {
    std::vector<SortKey> keys = keysOf(ids);
    std::vector<uint32_t>().swap(ids);
    sortKeys(keys, nameOf);
    return keys;
}

// True when the names of the ids are in order already.
template <typename NameOf>
bool isSorted(const std::vector<uint32_t>& ids, const NameOf& nameOf) {
    for (size_t i = 1; i < ids.size(); ++i) {
        if (std::strcmp(nameOf(ids[i]), nameOf(ids[i - 1])) < 0) return false;
    }
    return true;
}

}  // namespace varnol::name_sort
