#include "archive/grf_reader.h"

#include <zlib.h>

#include <algorithm>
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

IndexResult stopAt(IndexStatus status, size_t record, std::string name = std::string()) {
    IndexResult result;
    result.status = status;
    result.recordNumber = record;
    result.name = std::move(name);
    return result;
}

IndexResult outOfMemory(AllocationSite site, uint64_t bytes) {
    IndexResult result;
    result.status = IndexStatus::outOfMemory;
    result.site = site;
    result.bytes = bytes;
    return result;
}

// Copies a name of available bytes (it must hold its terminator) into a
// fresh entry.
IndexStatus takeName(ArchiveEntry& entry, const char* name, size_t available, std::string& tooLong) {
    const void* end = available == 0 ? nullptr : std::memchr(name, '\0', available);
    if (end == nullptr) return IndexStatus::damaged;
    const size_t nameLength = static_cast<size_t>(static_cast<const char*>(end) - name);
    if (nameLength > kMaxEntryNameLength) {
        tooLong.assign(name, nameLength);
        return IndexStatus::nameTooLong;
    }
    std::memset(entry.name, 0, sizeof entry.name);
    std::memcpy(entry.name, name, nameLength);
    return IndexStatus::ok;
}

// Room for count more entries, and for the few that an in-place update may
// add to the table later, so that they do not make it copy every record
// (until they come the extra room is only address space). False when the
// table cannot grow that far.
bool reserveMore(std::vector<ArchiveEntry>& table, uint64_t count) {
    size_t total = 0;
    if (!itemCount(table.size() + count + count / 32 + 16, sizeof(ArchiveEntry), 0, total)) return false;
    try {
        table.reserve(total);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    platform::adviseLargeBuffer(table.data(), table.capacity() * sizeof(ArchiveEntry));
    return true;
}

// Appends; false when the table cannot grow.
bool append(std::vector<ArchiveEntry>& table, const ArchiveEntry& entry) {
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
    return readSource(source, start, bytes.get(), static_cast<size_t>(length)) ? IndexStatus::ok
                                                                               : IndexStatus::damaged;
}

IndexResult loadVersion1Index(const ByteSource& source, uint64_t indexStart, uint64_t requested,
                              uint8_t archiveIndex, std::vector<ArchiveEntry>& table) {
    if (indexStart > source.size) return stopAt(IndexStatus::damaged, 0);
    const uint64_t length = source.size - indexStart;
    std::unique_ptr<uint8_t[]> bytes;
    const IndexStatus read = readBlock(source, indexStart, length, bytes);
    if (read == IndexStatus::outOfMemory) return outOfMemory(AllocationSite::version1Index, length);
    if (read != IndexStatus::ok) return stopAt(read, 0);
    // The reservation only sizes the table: never more than the index can hold.
    const uint64_t wanted = std::min<uint64_t>(requested, length / kMinVersion1Record + 1);
    if (!reserveMore(table, wanted)) return outOfMemory(AllocationSite::entryTable, wanted * sizeof(ArchiveEntry));
    return walkVersion1Index(bytes.get(), static_cast<size_t>(length), archiveIndex, table);
}

IndexResult loadVersion2Index(const ByteSource& source, uint64_t indexStart, uint8_t archiveIndex, bool byName,
                              std::vector<ArchiveEntry>& table) {
    uint8_t sizes[8];
    if (!readSource(source, indexStart, sizes, sizeof sizes)) return stopAt(IndexStatus::inflateFailed, 0);
    const uint64_t compressedLength = readLe32(sizes);
    const uint64_t rawLength = readLe32(sizes + 4);
    if (compressedLength > source.size - indexStart - 8 || rawLength > compressedLength * kMaxInflateRatio + 64) {
        return stopAt(IndexStatus::inflateFailed, 0);
    }
    size_t rawSize = 0;
    std::unique_ptr<uint8_t[]> raw(bufferSize(rawLength, 1, 1, rawSize) ? new (std::nothrow) uint8_t[rawSize] : nullptr);
    if (!raw) return outOfMemory(AllocationSite::version2Index, rawLength);
    platform::adviseLargeBuffer(raw.get(), rawLength);
    std::unique_ptr<uint8_t[]> compressed;
    const IndexStatus read = readBlock(source, indexStart + 8, compressedLength, compressed);
    if (read == IndexStatus::outOfMemory) return outOfMemory(AllocationSite::version2Index, compressedLength);
    if (read != IndexStatus::ok) return stopAt(IndexStatus::inflateFailed, 0);
    uLongf produced = static_cast<uLongf>(rawLength);
    if (uncompress(raw.get(), &produced, compressed.get(), static_cast<uLong>(compressedLength)) != Z_OK ||
        produced != rawLength) {
        return stopAt(IndexStatus::inflateFailed, 0);
    }
    compressed.reset();

    // Sort the records where they lie and build the table in name order,
    // writing each 130-byte record once.
    std::vector<uint32_t> starts;
    IndexResult result;
    try {
        result = findVersion2Records(raw.get(), rawLength, starts);
    } catch (const std::bad_alloc&) {
        return outOfMemory(AllocationSite::version2Index, rawLength);
    }
    if (!reserveMore(table, starts.size())) {
        return outOfMemory(AllocationSite::entryTable, starts.size() * sizeof(ArchiveEntry));
    }
    const uint8_t* index = raw.get();
    const auto nameOf = [index](uint32_t start) { return reinterpret_cast<const char*>(index + start); };
    if (!byName || name_sort::isSorted(starts, nameOf)) {
        for (const uint32_t start : starts) table.push_back(version2EntryAt(index, start, archiveIndex));
    } else {
        std::vector<name_sort::SortKey> keys;
        try {
            keys = name_sort::sortedOrder(starts, nameOf);
        } catch (const std::bad_alloc&) {
            return outOfMemory(AllocationSite::entryTable, starts.size() * sizeof(name_sort::SortKey));
        }
        for (size_t i = 0; i < keys.size(); ++i) {
            if (i + name_sort::kReadAhead < keys.size()) {
                platform::prefetch(index + keys[i + name_sort::kReadAhead].index);
            }
            table.push_back(version2EntryAt(index, keys[i].index, archiveIndex));
        }
    }
    result.inNameOrder = byName;
    return result;
}

IndexResult loadIndex(const ByteSource& source, const GrfHeader& header, uint8_t archiveIndex, bool byName,
                      std::vector<ArchiveEntry>& table) {
    const uint64_t indexStart = kHeaderSize + static_cast<uint64_t>(header.indexOffset);
    const uint32_t family = versionFamily(header.version);
    const size_t firstNew = table.size();
    IndexResult result;
    if (family == kVersion1Family) {
        const uint64_t requested = static_cast<uint32_t>(header.countField - header.countBias);
        result = loadVersion1Index(source, indexStart, requested, archiveIndex, table);
    } else if (family == kVersion2Family) {
        result = loadVersion2Index(source, indexStart, archiveIndex, byName, table);
    }
    if (result.status == IndexStatus::outOfMemory) table.resize(firstNew);
    return result;
}

}  // namespace

IndexResult walkVersion1Index(const uint8_t* index, size_t length, uint8_t archiveIndex,
                              std::vector<ArchiveEntry>& table) {
    const size_t firstNew = table.size();
    std::vector<uint8_t> nameBlock;
    size_t position = 0;
    size_t record = 0;
    while (position < length) {
        if (length - position < 4) return stopAt(IndexStatus::damaged, record);
        const uint32_t fieldL = readLe32(index + position);
        if (fieldL < 6 || fieldL > length - position || length - position - fieldL < kVersion1RecordTail) {
            return stopAt(IndexStatus::damaged, record);
        }
        const size_t codedLength = fieldL - 6;
        // An empty name block holds no terminator: the record is damaged.
        if (codedLength == 0) return stopAt(IndexStatus::damaged, record);
        nameBlock.assign(index + position + 6, index + position + fieldL);
        decodeEntryName(nameBlock.data(), codedLength);

        ArchiveEntry entry;
        std::string tooLong;
        const IndexStatus status =
            takeName(entry, reinterpret_cast<const char*>(nameBlock.data()), codedLength, tooLong);
        if (status != IndexStatus::ok) return stopAt(status, record, tooLong);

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
        if (!append(table, entry)) {
            const uint64_t asked = (table.size() + 1) * sizeof(ArchiveEntry);
            table.resize(firstNew);
            return outOfMemory(AllocationSite::entryTable, asked);
        }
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
        if (end == nullptr) return stopAt(IndexStatus::damaged, starts.size());
        const size_t nameLength = static_cast<size_t>(static_cast<const char*>(end) - name);
        if (nameLength > kMaxEntryNameLength) {
            return stopAt(IndexStatus::nameTooLong, starts.size(), std::string(name, nameLength));
        }
        const size_t tailStart = position + nameLength + 1;
        if (length - tailStart < kVersion2RecordTail) return stopAt(IndexStatus::damaged, starts.size());
        starts.push_back(static_cast<uint32_t>(position));
        position = tailStart + kVersion2RecordTail;
    }
    return IndexResult();
}

ArchiveEntry version2EntryAt(const uint8_t* index, uint32_t start, uint8_t archiveIndex) {
    ArchiveEntry entry;
    const char* name = reinterpret_cast<const char*>(index + start);
    const size_t nameLength = std::strlen(name);
    std::memcpy(entry.name, name, nameLength);
    std::memset(entry.name + nameLength, 0, sizeof entry.name - nameLength);
    const uint8_t* tail = index + start + nameLength + 1;
    entry.compressedLength = readLe32(tail);
    entry.alignedLength = readLe32(tail + 4);
    entry.realLength = readLe32(tail + 8);
    entry.flags = tail[12];
    entry.offset = readLe32(tail + 13) + static_cast<uint32_t>(kHeaderSize);
    entry.archiveIndex = archiveIndex;
    return entry;
}

IndexResult walkVersion2Index(const uint8_t* index, size_t length, uint8_t archiveIndex,
                              std::vector<ArchiveEntry>& table) {
    std::vector<uint32_t> starts;
    IndexResult result;
    try {
        result = findVersion2Records(index, length, starts);
        for (const uint32_t start : starts) table.push_back(version2EntryAt(index, start, archiveIndex));
    } catch (const std::bad_alloc&) {
        return outOfMemory(AllocationSite::entryTable, starts.size() * sizeof(ArchiveEntry));
    }
    return result;
}

IndexResult loadGrfIndex(const ByteSource& source, const GrfHeader& header, uint8_t archiveIndex,
                         std::vector<ArchiveEntry>& table) {
    return loadIndex(source, header, archiveIndex, true, table);
}

IndexResult loadGrfIndexAsStored(const ByteSource& source, const GrfHeader& header, std::vector<ArchiveEntry>& table) {
    return loadIndex(source, header, 0, false, table);
}

int decodeGrfEntryData(uint8_t* stored, size_t storedLength, const ArchiveEntry& entry, int32_t version,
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
