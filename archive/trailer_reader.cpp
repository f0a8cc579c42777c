/*
 * Turns the index at the end of an archive into table entries. loadTrailerIndex reads the trailer,
 * checks the index bounds, loads the whole index into memory and reserves table space, then hands
 * the bytes to walkTrailerIndex, which checks and decodes them record by record. The walk runs
 * until the bytes end; the count in the trailer only guides the reservation. Entries appended
 * before a damaged record stay in the table.
 */
#include "archive/trailer_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include "common/buffer_size.h"
#include "common/bytes.h"
#include "platform/hints.h"

namespace varnol {

namespace {

constexpr size_t kFixedRecord = 14;  // length, flags, position, two lengths
// The shortest record has a name length of zero and still carries the terminator byte.
constexpr size_t kMinRecord = kFixedRecord + 1;

}  // namespace

uint64_t trailerEntryCount(uint32_t countWord, bool isPak) {
    // Widening before the addition keeps a PAK word of 0xFFFFFFFF from wrapping to zero. A
    // headerless word of 0x00020000 gives 2 + 1 = 3.
    return static_cast<uint64_t>(isPak ? countWord : (countWord >> 16)) + 1;
}

IndexResult walkTrailerIndex(const uint8_t* index, size_t length, bool swapNibbles, uint8_t archiveIndex,
                             EntryTable& table) {
    const size_t firstNew = table.entries.size();
    IndexResult result;
    // The length byte is at most 255 and a name without a terminator is refused, so the closing
    // zero lands at index 255 at the latest.
    char name[256];
    size_t position = 0;
    size_t record = 0;
    try {
        while (position < length) {
            if (length - position < kFixedRecord) {
                result.status = IndexStatus::damaged;
                result.recordNumber = record;
                return result;
            }
            const uint8_t* start = index + position;
            const size_t n = start[0];
            // The check above keeps this subtraction from wrapping. With n = 3 the record needs 14
            // + 4 = 18 bytes.
            if (length - position - kFixedRecord < n + 1) {
                result.status = IndexStatus::damaged;
                result.recordNumber = record;
                return result;
            }
            size_t used = 0;
            for (; used < n + 1; ++used) {
                const uint8_t stored = start[kFixedRecord + used];
                if (stored == 0) break;
                // Swapping turns 0x14 into 0x41, the letter A; the cast drops the bits shifted
                // above the byte. Zero is the same either way, so the terminator test can come
                // first.
                name[used] = static_cast<char>(swapNibbles ? ((stored >> 4) | (stored << 4)) : stored);
            }
            if (used == n + 1) {  // no terminator
                result.status = IndexStatus::damaged;
                result.recordNumber = record;
                return result;
            }
            name[used] = '\0';
            // Advances by the declared length, not by used, since a name may end before its field
            // does. Counting here keeps record numbers right when a name is skipped.
            position += kFixedRecord + n + 1;
            ++record;
            if (used > kMaxEntryNameLength) {
                // The name does not fit the table's field: this one entry is left out.
                result.skippedNames.emplace_back(name, used);
                continue;
            }
            TableEntry entry;
            entry.name = table.names.copy(name, used);
            // Sends a failed name copy through the same undo as a failed push_back.
            if (entry.name == nullptr) throw std::bad_alloc();
            entry.flags = start[1];
            entry.offset = readLe32(start + 2);
            entry.compressedLength = readLe32(start + 6);
            entry.alignedLength = entry.compressedLength;
            entry.realLength = readLe32(start + 10);
            entry.archiveIndex = archiveIndex;
            table.entries.push_back(entry);
        }
    } catch (const std::bad_alloc&) {
        // Computed before the resize, which takes away the entries it counts.
        const uint64_t asked = (table.entries.size() + 1) * sizeof(ArchiveEntry);
        table.entries.resize(firstNew);
        return indexOutOfMemory(AllocationSite::entryTable, asked);
    }
    return result;
}

IndexResult loadTrailerIndex(const ByteSource& source, bool isPak, uint8_t archiveIndex,
                             EntryTable& table) {
    uint8_t trailer[kTrailerSize];
    // The size test comes first so that the subtraction cannot wrap.
    if (source.size < kTrailerSize || !readSource(source, source.size - kTrailerSize, trailer, kTrailerSize)) {
        return indexStoppedAt(IndexStatus::damaged, 0);
    }
    const uint64_t indexStart = readLe32(trailer);
    const uint64_t indexEnd = source.size - kTrailerSize;
    if (indexStart > indexEnd) return indexStoppedAt(IndexStatus::damaged, 0);
    const uint64_t length = indexEnd - indexStart;
    size_t size = 0;
    std::unique_ptr<uint8_t[]> bytes(bufferSize(length, 1, 1, size) ? new (std::nothrow) uint8_t[size] : nullptr);
    if (!bytes) return indexOutOfMemory(AllocationSite::trailerIndex, length);
    if (!readSource(source, indexStart, bytes.get(), static_cast<size_t>(length))) return indexStoppedAt(IndexStatus::damaged, 0);

    // The reservation only sizes the table: never more than the index can hold.
    const uint64_t requested = trailerEntryCount(readLe32(trailer + 4), isPak);
    // A damaged count could claim billions of entries. An index of 150 bytes reserves at most 150
    // / 15 + 1 = 11.
    const uint64_t wanted = std::min<uint64_t>(requested, length / kMinRecord + 1);
    if (!reserveEntries(table.entries, table.entries.size() + wanted)) {
        return indexOutOfMemory(AllocationSite::entryTable, wanted * sizeof(ArchiveEntry));
    }
    return walkTrailerIndex(bytes.get(), static_cast<size_t>(length), !isPak, archiveIndex, table);
}

}  // namespace varnol
