#include "archive/grf_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include "archive/name_sort.h"
#include "codecs/cipher.h"
#include "common/buffer_size.h"
#include "common/bytes.h"
#include "platform/hints.h"

namespace {

// zlib cannot expand data by more than about 1032 to 1; an index that claims
// more than this cannot be inflated from the bytes present.
constexpr uint64_t kMaxInflateRatio = 1032;
// The smallest version-1 record: length, mark, one coded block, the tail.
constexpr size_t kMinVersion1Record = 6 + 8 + kVersion1RecordTail;

// Checks a name of available bytes (it must hold its terminator) and copies
// it into the table's names.
IndexStatus takeName(NameStore& names, const char* name, size_t available, const char*& stored,
                     std::string& tooLong) {
    const void* end = available == 0 ? nullptr : std::memchr(name, '\0', available);
    if (end == nullptr) return IndexStatus::damaged;
    const size_t nameLength = static_cast<size_t>(static_cast<const char*>(end) - name);
    if (nameLength > kMaxEntryNameLength) {
        tooLong.assign(name, nameLength);
        return IndexStatus::nameTooLong;
    }
    stored = names.copy(name, nameLength);
    return stored == nullptr ? IndexStatus::outOfMemory : IndexStatus::ok;
}

// Room for count more entries, and for the few that an in-place update may
// add to the table later, so that they do not make it copy every record
// (until they come the extra room is only address space). False when the
// table cannot grow that far.
bool reserveMore(std::vector<TableEntry>& table, uint64_t count) {
    return reserveEntries(table, table.size() + count + count / 32 + 16);
}

// Appends; false when the table cannot grow.
bool append(std::vector<TableEntry>& table, const TableEntry& entry) {
    try {
        table.push_back(entry);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// A buffer of length bytes (and one more, so that an empty one is not null),
// filled from the source. Its status: ok, outOfMemory, or damaged when the
// bytes cannot be read.
IndexStatus readBlock(const ByteSource& source, uint64_t start, uint64_t length, std::unique_ptr<uint8_t[]>& bytes) {
    size_t size = 0;
    if (!bufferSize(length, 1, 1, size)) return IndexStatus::outOfMemory;
    bytes.reset(new (std::nothrow) uint8_t[size]);
    if (!bytes) return IndexStatus::outOfMemory;
    platform::adviseLargeBuffer(bytes.get(), size);
    return readSource(source, start, bytes.get(), static_cast<size_t>(length)) ? IndexStatus::ok
                                                                               : IndexStatus::damaged;
}

IndexResult loadVersion1Index(const ByteSource& source, uint64_t indexStart, uint64_t requested,
                              uint8_t archiveIndex, EntryTable& table) {
    if (indexStart > source.size) return indexStoppedAt(IndexStatus::damaged, 0);
    const uint64_t length = source.size - indexStart;
    std::unique_ptr<uint8_t[]> bytes;
    const IndexStatus read = readBlock(source, indexStart, length, bytes);
    if (read == IndexStatus::outOfMemory) return indexOutOfMemory(AllocationSite::version1Index, length);
    if (read != IndexStatus::ok) return indexStoppedAt(read, 0);
    // The reservation only sizes the table: never more than the index can hold.
    const uint64_t wanted = std::min<uint64_t>(requested, length / kMinVersion1Record + 1);
    if (!reserveMore(table.entries, wanted)) {
        return indexOutOfMemory(AllocationSite::entryTable, wanted * sizeof(ArchiveEntry));
    }
    return walkVersion1Index(bytes.get(), static_cast<size_t>(length), archiveIndex, table);
}

// The names of an inflated version-2 index moved down over the record tails
// before them, record by record in index order, once each tail has been read:
// the kept index then holds only the names. The bytes behind the place where
// the last name will end are handed back to the system as the records are
// passed, so the index shrinks while the table grows (bytes the names will
// still reach are kept: touching them again would cost more than it saves).
class NamePacker {
public:
    // packedEnd: where the last name will end (the names' bytes, with their
    // zeros, of the records to pack).
    NamePacker(uint8_t* index, size_t packedEnd) : index_(index), released_(packedEnd) {}
    // Moves the name of the record at start (not below any earlier one) down
    // behind the names packed so far; returns where it is now.
    const char* pack(size_t start, size_t nameLength) {
        uint8_t* to = index_ + packed_;
        if (packed_ != start) std::memmove(to, index_ + start, nameLength + 1);
        packed_ += nameLength + 1;
        const size_t recordEnd = start + nameLength + 1 + kVersion2RecordTail;
        if (recordEnd > released_ && recordEnd - released_ >= kReleaseStep) {
            platform::releasePages(index_ + released_, recordEnd - released_);
            released_ = recordEnd;
        }
        return reinterpret_cast<const char*>(to);
    }
    size_t packedLength() const { return packed_; }

private:
    static constexpr size_t kReleaseStep = size_t{256} << 10;
    uint8_t* index_;
    size_t packed_ = 0;  // bytes of names packed at the front
    size_t released_;    // the bytes from the packed end up to here were handed back
};

// The entry of a version-2 record from its name and its tail.
TableEntry entryOfRecord(const char* name, const uint8_t* tail, uint8_t archiveIndex) {
    TableEntry entry;
    entry.name = name;
    entry.compressedLength = readLe32(tail);
    entry.alignedLength = readLe32(tail + 4);
    entry.realLength = readLe32(tail + 8);
    entry.flags = tail[12];
    entry.offset = readLe32(tail + 13) + static_cast<uint32_t>(kHeaderSize);
    entry.archiveIndex = archiveIndex;
    return entry;
}

// The length of the name of a well-formed record at start.
size_t nameLengthAt(const uint8_t* index, size_t start) {
    return std::strlen(reinterpret_cast<const char*>(index + start));
}

// Counts the well-formed records of an inflated version-2 index, as
// findVersion2Records finds them, with the bytes of their names (and zeros),
// and tells whether the names are in order.
IndexResult countVersion2Records(const uint8_t* index, size_t length, size_t& count, size_t& nameBytes,
                                 bool& inNameOrder) {
    count = 0;
    nameBytes = 0;
    inNameOrder = true;
    const char* previous = nullptr;
    size_t position = 0;
    while (position < length) {
        const char* name = reinterpret_cast<const char*>(index + position);
        const void* end = std::memchr(name, '\0', length - position);
        if (end == nullptr) return indexStoppedAt(IndexStatus::damaged, count);
        const size_t nameLength = static_cast<size_t>(static_cast<const char*>(end) - name);
        if (nameLength > kMaxEntryNameLength) {
            return indexStoppedAt(IndexStatus::nameTooLong, count, std::string(name, nameLength));
        }
        const size_t tailStart = position + nameLength + 1;
        if (length - tailStart < kVersion2RecordTail) return indexStoppedAt(IndexStatus::damaged, count);
        if (inNameOrder && previous != nullptr && std::strcmp(name, previous) < 0) inNameOrder = false;
        previous = name;
        ++count;
        nameBytes += nameLength + 1;
        position = tailStart + kVersion2RecordTail;
    }
    return IndexResult();
}

// Shrinks the inflated index to its packed names and hands it to the table's
// names; the new records (from firstNew) follow it if it moves.
bool keepPackedIndex(MallocBytes& raw, size_t packedLength, size_t firstNew, EntryTable& table) {
    const uintptr_t old = reinterpret_cast<uintptr_t>(raw.get());
    if (uint8_t* shrunk = static_cast<uint8_t*>(std::realloc(raw.get(), packedLength + 1))) {
        static_cast<void>(raw.release());
        raw.reset(shrunk);
        if (reinterpret_cast<uintptr_t>(shrunk) != old) {
            for (size_t i = firstNew; i < table.entries.size(); ++i) {
                const uintptr_t offset = reinterpret_cast<uintptr_t>(table.entries[i].name) - old;
                table.entries[i].name = reinterpret_cast<const char*>(shrunk + offset);
            }
        }
    }
    return table.names.keep(std::move(raw));
}

IndexResult loadVersion2Index(const ByteSource& source, uint64_t indexStart, uint8_t archiveIndex, bool byName,
                              EntryTable& table) {
    uint8_t sizes[8];
    if (!readSource(source, indexStart, sizes, sizeof sizes)) return indexStoppedAt(IndexStatus::inflateFailed, 0);
    const uint64_t compressedLength = readLe32(sizes);
    const uint64_t rawLength = readLe32(sizes + 4);
    if (compressedLength > source.size - indexStart - 8 || rawLength > compressedLength * kMaxInflateRatio + 64) {
        return indexStoppedAt(IndexStatus::inflateFailed, 0);
    }
    size_t rawSize = 0;
    MallocBytes raw(bufferSize(rawLength, 1, 1, rawSize) ? static_cast<uint8_t*>(std::malloc(rawSize)) : nullptr);
    if (!raw) return indexOutOfMemory(AllocationSite::version2Index, rawLength);
    platform::adviseLargeBuffer(raw.get(), rawLength);
    std::unique_ptr<uint8_t[]> compressed;
    const IndexStatus read = readBlock(source, indexStart + 8, compressedLength, compressed);
    if (read == IndexStatus::outOfMemory) return indexOutOfMemory(AllocationSite::version2Index, compressedLength);
    if (read != IndexStatus::ok) return indexStoppedAt(IndexStatus::inflateFailed, 0);
    uLongf produced = static_cast<uLongf>(rawLength);
    if (uncompress(raw.get(), &produced, compressed.get(), static_cast<uLong>(compressedLength)) != Z_OK ||
        produced != rawLength) {
        return indexStoppedAt(IndexStatus::inflateFailed, 0);
    }
    compressed.reset();

    // The inflated index stays as the store of its names, without the
    // record tails: the records point into it.
    uint8_t* const index = raw.get();
    size_t count = 0;
    size_t nameBytes = 0;
    bool inNameOrder = true;
    IndexResult result = countVersion2Records(index, rawLength, count, nameBytes, inNameOrder);
    const size_t firstNew = table.entries.size();
    if (!byName) {
        // As stored: the records stay whole where they lie, for a caller
        // that rewrites them there (the repack).
        if (!reserveMore(table.entries, count)) {
            return indexOutOfMemory(AllocationSite::entryTable, count * sizeof(ArchiveEntry));
        }
        size_t position = 0;
        for (size_t i = 0; i < count; ++i) {
            const size_t nameLength = nameLengthAt(index, position);
            table.entries.push_back(entryOfRecord(reinterpret_cast<const char*>(index + position),
                                                  index + position + nameLength + 1, archiveIndex));
            position += nameLength + 1 + kVersion2RecordTail;
        }
        if (!table.names.keep(std::move(raw))) return indexOutOfMemory(AllocationSite::entryTable, sizeof(void*));
        result.inNameOrder = false;
        return result;
    }
    NamePacker packer(index, nameBytes);
    if (inNameOrder) {
        if (!reserveMore(table.entries, count)) {
            return indexOutOfMemory(AllocationSite::entryTable, count * sizeof(ArchiveEntry));
        }
        // One pass: each record is read, then its name packed.
        size_t position = 0;
        for (size_t i = 0; i < count; ++i) {
            const size_t nameLength = nameLengthAt(index, position);
            TableEntry entry = entryOfRecord(nullptr, index + position + nameLength + 1, archiveIndex);
            entry.name = packer.pack(position, nameLength);
            table.entries.push_back(entry);
            position += nameLength + 1 + kVersion2RecordTail;
        }
    } else {
        std::vector<uint32_t> starts;
        try {
            // Counted above: the starts are made in one place and never move.
            starts.reserve(count);
            platform::adviseLargeBuffer(starts.data(), starts.capacity() * sizeof(uint32_t));
            findVersion2Records(index, rawLength, starts);
        } catch (const std::bad_alloc&) {
            return indexOutOfMemory(AllocationSite::version2Index, rawLength);
        }
        if (!reserveMore(table.entries, count)) {
            return indexOutOfMemory(AllocationSite::entryTable, count * sizeof(ArchiveEntry));
        }
        const auto nameOf = [index](uint32_t start) { return reinterpret_cast<const char*>(index + start); };
        try {
            // The starts in name order, and the sort's keys gone before the
            // records are made.
            const std::vector<name_sort::SortKey> keys = name_sort::sortedOrder(starts, nameOf);
            for (size_t i = 0; i < count; ++i) starts[i] = keys[i].index;
        } catch (const std::bad_alloc&) {
            return indexOutOfMemory(AllocationSite::entryTable, count * sizeof(name_sort::SortKey));
        }
        platform::releaseFreedMemory();
        // The records in name order; each record's tail, read, then holds
        // the position of its record in the table.
        for (size_t i = 0; i < count; ++i) {
            if (i + name_sort::kReadAhead < count) platform::prefetch(index + starts[i + name_sort::kReadAhead]);
            const char* name = reinterpret_cast<const char*>(index + starts[i]);
            uint8_t* tail = index + starts[i] + std::strlen(name) + 1;
            table.entries.push_back(entryOfRecord(name, tail, archiveIndex));
            writeLe32(tail, static_cast<uint32_t>(i));
        }
        std::vector<uint32_t>().swap(starts);
        // Then the names packed in index order, each record told where its name went.
        TableEntry* records = table.entries.data() + firstNew;
        size_t position = 0;
        for (size_t i = 0; i < count; ++i) {
            const size_t nameLength = nameLengthAt(index, position);
            const uint32_t slot = readLe32(index + position + nameLength + 1);
            records[slot].name = packer.pack(position, nameLength);
            position += nameLength + 1 + kVersion2RecordTail;
        }
    }
    if (!keepPackedIndex(raw, packer.packedLength(), firstNew, table)) {
        return indexOutOfMemory(AllocationSite::entryTable, sizeof(void*));
    }
    result.inNameOrder = byName;
    return result;
}

IndexResult loadIndex(const ByteSource& source, const GrfHeader& header, uint8_t archiveIndex, bool byName,
                      EntryTable& table) {
    const uint64_t indexStart = kHeaderSize + static_cast<uint64_t>(header.indexOffset);
    const uint32_t family = versionFamily(header.version);
    const size_t firstNew = table.entries.size();
    IndexResult result;
    if (family == kVersion1Family) {
        const uint64_t requested = static_cast<uint32_t>(header.countField - header.countBias);
        result = loadVersion1Index(source, indexStart, requested, archiveIndex, table);
    } else if (family == kVersion2Family) {
        result = loadVersion2Index(source, indexStart, archiveIndex, byName, table);
    }
    if (result.status == IndexStatus::outOfMemory) table.entries.resize(firstNew);
    return result;
}

}  // namespace

IndexResult walkVersion1Index(const uint8_t* index, size_t length, uint8_t archiveIndex, EntryTable& table) {
    const size_t firstNew = table.entries.size();
    const auto noMemory = [&table, firstNew]() {
        const uint64_t asked = (table.entries.size() + 1) * sizeof(ArchiveEntry);
        table.entries.resize(firstNew);
        return indexOutOfMemory(AllocationSite::entryTable, asked);
    };
    std::vector<uint8_t> nameBlock;
    size_t position = 0;
    size_t record = 0;
    while (position < length) {
        if (length - position < 4) return indexStoppedAt(IndexStatus::damaged, record);
        const uint32_t fieldL = readLe32(index + position);
        if (fieldL < 6 || fieldL > length - position || length - position - fieldL < kVersion1RecordTail) {
            return indexStoppedAt(IndexStatus::damaged, record);
        }
        const size_t codedLength = fieldL - 6;
        // An empty name block holds no terminator: the record is damaged.
        if (codedLength == 0) return indexStoppedAt(IndexStatus::damaged, record);
        nameBlock.assign(index + position + 6, index + position + fieldL);
        decodeEntryName(nameBlock.data(), codedLength);

        TableEntry entry;
        std::string tooLong;
        const IndexStatus status =
            takeName(table.names, reinterpret_cast<const char*>(nameBlock.data()), codedLength, entry.name, tooLong);
        if (status == IndexStatus::outOfMemory) return noMemory();
        if (status != IndexStatus::ok) return indexStoppedAt(status, record, tooLong);

        const uint8_t* tail = index + position + fieldL;
        const uint32_t lengthSum = readLe32(tail + 4);
        const uint32_t alignedField = readLe32(tail + 8);
        entry.realLength = readLe32(tail + 12);
        entry.compressedLength = lengthSum - entry.realLength - kVersion1LengthBias;
        entry.alignedLength = alignedField - kVersion1AlignedBias;
        const uint8_t storedFlags = tail[16];
        entry.flags = storedFlags == 0 ? kDirectoryFlags : storedFlags;
        entry.offset = readLe32(tail + 17) + static_cast<uint32_t>(kHeaderSize);
        entry.archiveIndex = archiveIndex;
        if (!append(table.entries, entry)) return noMemory();
        position += fieldL + kVersion1RecordTail;
        ++record;
    }
    return IndexResult();
}

IndexResult findVersion2Records(const uint8_t* index, size_t length, std::vector<uint32_t>& starts) {
    size_t position = 0;
    while (position < length) {
        const char* name = reinterpret_cast<const char*>(index + position);
        const void* end = std::memchr(name, '\0', length - position);
        if (end == nullptr) return indexStoppedAt(IndexStatus::damaged, starts.size());
        const size_t nameLength = static_cast<size_t>(static_cast<const char*>(end) - name);
        if (nameLength > kMaxEntryNameLength) {
            return indexStoppedAt(IndexStatus::nameTooLong, starts.size(), std::string(name, nameLength));
        }
        const size_t tailStart = position + nameLength + 1;
        if (length - tailStart < kVersion2RecordTail) return indexStoppedAt(IndexStatus::damaged, starts.size());
        starts.push_back(static_cast<uint32_t>(position));
        position = tailStart + kVersion2RecordTail;
    }
    return IndexResult();
}

TableEntry version2EntryAt(const uint8_t* index, uint32_t start, uint8_t archiveIndex) {
    const char* name = reinterpret_cast<const char*>(index + start);
    return entryOfRecord(name, index + start + std::strlen(name) + 1, archiveIndex);
}

IndexResult walkVersion2Index(const uint8_t* index, size_t length, uint8_t archiveIndex, EntryTable& table) {
    std::vector<uint32_t> starts;
    IndexResult result;
    try {
        result = findVersion2Records(index, length, starts);
        for (const uint32_t start : starts) table.entries.push_back(version2EntryAt(index, start, archiveIndex));
    } catch (const std::bad_alloc&) {
        return indexOutOfMemory(AllocationSite::entryTable, starts.size() * sizeof(ArchiveEntry));
    }
    return result;
}

IndexResult loadGrfIndex(const ByteSource& source, const GrfHeader& header, uint8_t archiveIndex, EntryTable& table) {
    return loadIndex(source, header, archiveIndex, true, table);
}

IndexResult loadGrfIndexAsStored(const ByteSource& source, const GrfHeader& header, EntryTable& table) {
    return loadIndex(source, header, 0, false, table);
}

int decodeGrfEntryData(uint8_t* stored, size_t storedLength, const TableEntry& entry, int32_t version,
                       uint8_t* out) {
    if (isEnciphered(entry, version)) {
        const int digits = entryCipherCycle(entry, version);
        decryptEntryData(stored, storedLength, digits == 0, digits);
    }
    uLongf produced = entry.realLength;
    int result = uncompress(out, &produced, stored, static_cast<uLong>(storedLength));
    if (result == Z_OK && produced != entry.realLength) result = Z_DATA_ERROR;
    return result;
}
