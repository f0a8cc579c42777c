#include "archive/grf_reader.h"

#include "archive/entry_inflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include "archive/index_inflate.h"
#include "archive/name_sort.h"
#include "codecs/cipher.h"
#include "common/buffer_size.h"
#include "common/bytes.h"
#include "pipeline/work_pool.h"
#include "platform/hints.h"

namespace varnol {

namespace {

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

// The walk of a version-2 index's records while it is inflated: each record
// is taken once the bytes it can span are out: a name ended by its zero
// within the longest a name may be, then the whole tail. While their names
// come in order they become entries at once (their names still in the index), and from the
// first name out of order on only their starts are kept, for a sort (the
// entries made so far give theirs back). Loaded as stored, every record
// becomes an entry where it lies.
class RecordWalk {
public:
    RecordWalk(const uint8_t* index, bool byName, uint8_t archiveIndex, EntryTable& table)
        : index_(index), byName_(byName), archiveIndex_(archiveIndex), table_(table),
          firstNew_(table.entries.size()) {}

    // Takes the records that lie wholly below available; final: nothing more
    // will come (available is the raw length). False once the walk has
    // stopped (at a bad record, or for want of memory).
    bool take(size_t available, bool final) {
        // A record spans at most its longest name, the name's zero and the tail.
        constexpr size_t kLongestRecord = kMaxEntryNameLength + 1 + kVersion2RecordTail;
        while (!stopped_ && position_ < available) {
            if (!final && available - position_ < kLongestRecord) return true;
            const char* name = reinterpret_cast<const char*>(index_ + position_);
            const size_t rest = available - position_;
            const void* end = std::memchr(name, '\0', final ? rest : kMaxEntryNameLength + 1);
            // A name not ended within the longest a name may be: what it is
            // depends on where its zero is, if anywhere.
            if (end == nullptr && !final) return true;
            if (end == nullptr) return stop(indexStoppedAt(IndexStatus::damaged, count_));
            const size_t nameLength = static_cast<size_t>(static_cast<const char*>(end) - name);
            if (nameLength > kMaxEntryNameLength) {
                return stop(indexStoppedAt(IndexStatus::nameTooLong, count_, std::string(name, nameLength)));
            }
            const size_t tailStart = position_ + nameLength + 1;
            if (available - tailStart < kVersion2RecordTail) return stop(indexStoppedAt(IndexStatus::damaged, count_));
            if (!add(name, tailStart)) return stop(indexOutOfMemory(AllocationSite::entryTable, count_ * sizeof(TableEntry)));
            ++count_;
            nameBytes_ += nameLength + 1;
            position_ = tailStart + kVersion2RecordTail;
        }
        return !stopped_;
    }

    const IndexResult& result() const { return result_; }
    bool inNameOrder() const { return inNameOrder_; }
    size_t nameBytes() const { return nameBytes_; }
    std::vector<uint32_t>& starts() { return starts_; }

    // Room for about count records (a hint: the table or the starts grow past it).
    bool reserve(uint64_t count) {
        try {
            if (!reserveMore(table_.entries, count)) return false;
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

private:
    bool stop(IndexResult result) {
        result_ = std::move(result);
        stopped_ = true;
        return false;
    }

    bool add(const char* name, size_t tailStart) {
        try {
            if (byName_ && inNameOrder_ && previous_ != nullptr && std::strcmp(name, previous_) < 0) {
                // Out of order: the sort takes over from here.
                inNameOrder_ = false;
                starts_.reserve(table_.entries.capacity() - firstNew_);
                platform::adviseLargeBuffer(starts_.data(), starts_.capacity() * sizeof(uint32_t));
                for (size_t i = firstNew_; i < table_.entries.size(); ++i) {
                    starts_.push_back(static_cast<uint32_t>(
                        reinterpret_cast<const uint8_t*>(table_.entries[i].name) - index_));
                }
                table_.entries.resize(firstNew_);
            }
            previous_ = name;
            if (byName_ && !inNameOrder_) {
                starts_.push_back(static_cast<uint32_t>(position_));
            } else {
                table_.entries.push_back(entryOfRecord(name, index_ + tailStart, archiveIndex_));
            }
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    const uint8_t* index_;
    bool byName_;
    uint8_t archiveIndex_;
    EntryTable& table_;
    size_t firstNew_;
    size_t position_ = 0;
    size_t count_ = 0;
    size_t nameBytes_ = 0;
    bool inNameOrder_ = true;
    const char* previous_ = nullptr;
    std::vector<uint32_t> starts_;
    bool stopped_ = false;
    IndexResult result_;
};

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

// Makes the entries of the records at starts (the first records of the
// index, in its order) in name order, and packs their names (see
// NamePacker); packedLength gets the length of the names packed.
IndexResult sortRecords(uint8_t* index, std::vector<uint32_t>& starts, size_t nameBytes, uint8_t archiveIndex,
                        EntryTable& table, size_t& packedLength) {
    const size_t count = starts.size();
    if (!reserveMore(table.entries, count)) {
        return indexOutOfMemory(AllocationSite::entryTable, count * sizeof(ArchiveEntry));
    }
    const auto nameOf = [index](uint32_t start) { return reinterpret_cast<const char*>(index + start); };
    try {
        // The starts in name order (given up while the keys are sorted), and
        // the sort's keys gone before the records are made.
        const std::vector<name_sort::SortKey> keys = name_sort::sortedOrder(std::move(starts), nameOf);
        starts.resize(count);
        for (size_t i = 0; i < count; ++i) starts[i] = keys[i].index;
    } catch (const std::bad_alloc&) {
        return indexOutOfMemory(AllocationSite::entryTable, count * sizeof(name_sort::SortKey));
    }
    platform::releaseFreedMemory();
    // The records in name order; each record's tail, read, then holds
    // the position of its record in the table.
    const size_t firstNew = table.entries.size();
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
    NamePacker packer(index, nameBytes);
    size_t position = 0;
    for (size_t i = 0; i < count; ++i) {
        const size_t nameLength = nameLengthAt(index, position);
        const uint32_t slot = readLe32(index + position + nameLength + 1);
        records[slot].name = packer.pack(position, nameLength);
        position += nameLength + 1 + kVersion2RecordTail;
    }
    packedLength = packer.packedLength();
    return IndexResult();
}

// Inflates the index with zlib on a second core while this one walks the
// records already out (on one core, once it is all inflated). True when the
// index inflated whole.
bool inflateWhileWalking(IndexInflate& inflate, size_t rawLength, RecordWalk& walk) {
    WorkPool aside(threadsToUse(0) > 1 ? 1 : 0, 1);
    inflate.start(aside);
    constexpr size_t kWalkStep = size_t{256} << 10;
    size_t available = 0;
    while (available < rawLength) {
        const size_t now = inflate.waitFor(std::min<size_t>(available + kWalkStep, rawLength));
        if (now == available) break;  // the inflate ended short: it failed
        available = now;
        if (!walk.take(available, false)) break;
    }
    return inflate.finish();
}

IndexResult loadVersion2Index(const ByteSource& source, uint64_t indexStart, uint64_t claimedCount,
                              uint8_t archiveIndex, bool byName, EntryTable& table) {
    uint8_t sizes[kVersion2IndexHead];
    if (!readSource(source, indexStart, sizes, sizeof sizes)) {
        IndexResult cut = indexStoppedAt(IndexStatus::inflateFailed, 0);
        const uint64_t headEnd = indexStart + kVersion2IndexHead;
        cut.bytes = source.size < headEnd ? headEnd - source.size : 0;
        return cut;
    }
    const uint64_t compressedLength = readLe32(sizes);
    const uint64_t rawLength = readLe32(sizes + 4);
    const uint64_t present = source.size - indexStart - kVersion2IndexHead;  // bytes after the head
    if (compressedLength > present || rawLength > largestInflatedLength(compressedLength)) {
        IndexResult cut = indexStoppedAt(IndexStatus::inflateFailed, 0);
        // Only its sizes are there: the bytes of the index the file lacks.
        if (compressedLength > present) cut.bytes = compressedLength - present;
        return cut;
    }
    size_t rawSize = 0;
    MallocBytes raw(bufferSize(rawLength, 1, 1, rawSize) ? static_cast<uint8_t*>(std::malloc(rawSize)) : nullptr);
    if (!raw) return indexOutOfMemory(AllocationSite::version2Index, rawLength);
    platform::adviseLargeBuffer(raw.get(), rawLength);
    uint8_t* const index = raw.get();
    const size_t firstNew = table.entries.size();

    // The index is inflated at once where the fast inflater takes it, else
    // walked while the rest is inflated (see inflateWhileWalking). Loaded as
    // stored (for the repack, whose peak is this moment: the whole table is
    // reserved and the records stay whole) it is always streamed, so that
    // the compressed index is never held whole beside them.
    RecordWalk walk(index, byName, archiveIndex, table);
    // The header's count sizes the table: a hint no larger than the index
    // can hold (the smallest record is an empty name, its zero and the tail).
    if (!walk.reserve(std::min<uint64_t>(claimedCount, rawLength / (1 + kVersion2RecordTail) + 1))) {
        return indexOutOfMemory(AllocationSite::entryTable, claimedCount * sizeof(ArchiveEntry));
    }
    bool inflated = false;
    {
        IndexInflate inflate(source, indexStart + kVersion2IndexHead, compressedLength, index, static_cast<size_t>(rawLength));
        if (!inflate.ready()) return indexOutOfMemory(AllocationSite::version2Index, compressedLength);
        inflated = (byName && inflate.inflateAtOnce()) ||
                   inflateWhileWalking(inflate, static_cast<size_t>(rawLength), walk);
    }
    if (!inflated) {
        table.entries.resize(firstNew);
        return indexStoppedAt(IndexStatus::inflateFailed, 0);
    }
    walk.take(static_cast<size_t>(rawLength), true);
    IndexResult result = walk.result();
    if (result.status == IndexStatus::outOfMemory) return result;

    if (!byName) {
        // As stored: the records stay whole where they lie, for a caller
        // that rewrites them there (the repack).
        if (!table.names.keep(std::move(raw))) return indexOutOfMemory(AllocationSite::entryTable, sizeof(void*));
        result.inNameOrder = false;
        return result;
    }
    size_t packedLength = 0;
    if (walk.inNameOrder()) {
        // The names packed in order, each entry told where its name went.
        NamePacker packer(index, walk.nameBytes());
        for (size_t i = firstNew; i < table.entries.size(); ++i) {
            TableEntry& entry = table.entries[i];
            const size_t start = static_cast<size_t>(reinterpret_cast<const uint8_t*>(entry.name) - index);
            entry.name = packer.pack(start, nameLengthAt(index, start));
        }
        packedLength = packer.packedLength();
    } else {
        const IndexResult sorted =
            sortRecords(index, walk.starts(), walk.nameBytes(), archiveIndex, table, packedLength);
        if (sorted.status == IndexStatus::outOfMemory) return sorted;
    }
    if (!keepPackedIndex(raw, packedLength, firstNew, table)) {
        return indexOutOfMemory(AllocationSite::entryTable, sizeof(void*));
    }
    result.inNameOrder = true;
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
        const uint64_t claimed = static_cast<uint32_t>(header.countField - header.countBias - 7);
        result = loadVersion2Index(source, indexStart, claimed, archiveIndex, byName, table);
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
    return inflateEntry(out, entry.realLength, stored, storedLength);
}

}  // namespace varnol
