/*
 * Opens archives, gathers the records of their indexes into one table ordered by name, and finds
 * and reads single entries. Both ways of opening end in openLocked, which recognises the kind,
 * appends the new records behind the old ones and then sorts them into place. Lookups are binary
 * searches, so whatever changes the table must leave it in strcmp order. A record's archiveIndex
 * is its link to archives_, whose file, size and version a read then uses. The reading and
 * decoding itself lies in a free function that works on the caller's buffers and holds no reader
 * state.
 */
#include "archive/archive_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "archive/byte_source.h"
#include "archive/grf_format.h"
#include "archive/grf_reader.h"
#include "archive/name_sort.h"
#include "archive/trailer_reader.h"
#include "archive/update_journal.h"
#include "codecs/lzss.h"
#include "common/buffer_size.h"
#include "common/bytes.h"
#include "platform/hints.h"
#include "platform/read_gate.h"
#include "platform/update_claim.h"

namespace varnol {

namespace {

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// PAK archives are known by their name alone: it ends in "pak", in any case.
bool endsWithPak(const char* path) {
    const size_t length = std::strlen(path);
    // Without this test tail would point before the start of a shorter path. No dot is asked for,
    // so "datapak" counts as well as "data.PAK".
    if (length < 3) return false;
    const char* tail = path + length - 3;
    return asciiLower(tail[0]) == 'p' && asciiLower(tail[1]) == 'a' && asciiLower(tail[2]) == 'k';
}

// Compares two names as unsigned bytes, in the order of the C string compare.
bool nameLess(const TableEntry& a, const TableEntry& b) { return std::strcmp(a.name, b.name) < 0; }

}  // namespace

// Makes room for length bytes and keeps a buffer that is already large enough, so one buffer can
// serve many entries. Growing does not carry the old contents over.
bool reserveEntryBuffer(EntryBuffer& buffer, uint64_t length) {
    if (buffer.bytes && buffer.capacity >= length) return true;
    // One byte more, so that an empty entry still has a valid pointer.
    size_t bytes = 0;
    // The new block is asked for before reset frees the old one, so both exist for a moment. On
    // failure reset receives null: the old block is gone too, and the capacity of 0 makes the next
    // call allocate again.
    buffer.bytes.reset(bufferSize(length, 1, 1, bytes) ? new (std::nothrow) uint8_t[bytes] : nullptr);
    // The extra byte is not counted. A buffer made for length 0 has capacity 0 but a valid
    // pointer, which is why the reuse test looks at the pointer as well.
    buffer.capacity = buffer.bytes ? static_cast<size_t>(length) : 0;
    return static_cast<bool>(buffer.bytes);
}

// Decides from the name, the first bytes and the last byte; any one of the three signs is enough
// to be recognised. An archive with neither the PAK name nor a whole "Mast" header keeps the
// default version of ArchiveKind.
ArchiveKind probeArchive(const ByteSource& source, bool isPak) {
    ArchiveKind kind;
    uint8_t head[kHeaderSize] = {};
    // A file shorter than a header is read only as far as it goes; asking for the full header
    // would run past its end.
    const size_t headLength = static_cast<size_t>(std::min<uint64_t>(source.size, kHeaderSize));
    const bool haveHead = readSource(source, 0, head, headLength);
    uint8_t lastByte = 0;
    const bool haveLast = source.size > 0 && readSource(source, source.size - 1, &lastByte, 1);
    const bool hasMagic = haveHead && hasArchiveMagic(head, headLength);
    kind.recognised = isPak || hasMagic || (haveLast && lastByte == kHeaderlessTag);
    if (isPak) {
        kind.version = kPakVersion;
    } else if (haveHead && headLength == kHeaderSize && std::memcmp(head, "Mast", 4) == 0) {
        kind.version = static_cast<int32_t>(readLe32(head + kVersionField));
    }
    return kind;
}

// Picks the index reader by version: PAK archives and versions of family 0 are read from the
// trailer, the others from the header at the front. The records go into table marked with
// archiveIndex.
IndexResult loadArchiveIndex(const ByteSource& source, const ArchiveKind& kind, uint8_t archiveIndex,
                             EntryTable& table) {
    const bool isPak = kind.version == kPakVersion;
    if (isPak || versionFamily(static_cast<uint32_t>(kind.version)) == 0) {
        return loadTrailerIndex(source, isPak, archiveIndex, table);
    }
    uint8_t head[kHeaderSize];
    if (!readSource(source, 0, head, kHeaderSize)) return IndexResult();
    return loadGrfIndex(source, parseGrfHeader(head), archiveIndex, table);
}

bool isPakName(const char* path) { return endsWithPak(path); }

// The number of stored bytes the size check may count on. For LZSS it is the compressed length as
// given, which checkStoredPlace has already held to the aligned length; otherwise it is the
// smaller of the two, so compressed 100 in aligned 96 counts as 96.
uint32_t storedInputLength(const TableEntry& entry, int32_t version) {
    const bool lzss = version == kPakVersion || version == kHeaderlessVersion;
    const uint32_t compressedLength = entry.compressedLength;
    const uint32_t alignedLength = entry.alignedLength;
    return lzss ? compressedLength : std::min(compressedLength, alignedLength);
}

StoredPlace checkStoredPlace(const TableEntry& entry, int32_t version, uint64_t archiveSize) {
    const bool lzss = version == kPakVersion || version == kHeaderlessVersion;
    // The stored bytes must lie inside the archive, and the real length must
    // be one that those bytes can produce.
    const uint64_t end = static_cast<uint64_t>(entry.offset) + entry.alignedLength;
    // The sum is made in 64 bits: offset 0xFFFFFFF0 with length 0x20 ends at 0x100000010, where 32
    // bits would wrap to 0x10 and pass. An entry may end exactly at the archive's end.
    if (end > archiveSize || (lzss && entry.compressedLength > entry.alignedLength)) return StoredPlace::outside;
    // This runs before a buffer is reserved, so a damaged real length is refused here instead of
    // becoming a huge allocation.
    if (entry.realLength > largestPossibleOutput(storedInputLength(entry, version), lzss)) {
        return StoredPlace::lengthsDamaged;
    }
    return StoredPlace::ok;
}

// Checks the entry's place, reads its stored bytes into stored, then decodes them into out. Each
// return of false follows a report and leaves out.length at 0, though the buffer may already hold
// part of the data. Neither buffer is shrunk, so passing the same two again saves allocations;
// threads reading at once need their own pair.
bool readEntryFrom(const ByteSource& source, int32_t version, const TableEntry& entry, EntryBuffer& out,
                   std::vector<uint8_t>& stored, const Reporter& reporter, const char* path) {
    out.length = 0;
    const bool lzss = version == kPakVersion || version == kHeaderlessVersion;
    switch (checkStoredPlace(entry, version, source.size)) {
    case StoredPlace::ok: break;
    case StoredPlace::outside: reportEntry(reporter, ReportKind::entryOutsideArchive, path, entry.name); return false;
    case StoredPlace::lengthsDamaged:
        reportEntry(reporter, ReportKind::entryLengthsDamaged, path, entry.name, entry.realLength,
                    storedInputLength(entry, version));
        return false;
    }
    const auto noMemory = [&](uint64_t bytes) {
        reportAllocationFailed(reporter, AllocationSite::entryData, path, bytes, entry.name);
        return false;
    };
    if (!reserveEntryBuffer(out, entry.realLength)) return noMemory(entry.realLength);
    size_t storedLength = 0;
    if (!bufferSize(entry.alignedLength, 1, 0, storedLength)) return noMemory(entry.alignedLength);
    try {
        stored.resize(storedLength);
    } catch (const std::bad_alloc&) {
        return noMemory(entry.alignedLength);
    }
    // The whole aligned length is read, even for LZSS, whose decoder is then given only the
    // compressed length.
    if (!readSource(source, entry.offset, stored.data(), entry.alignedLength)) {
        reportEntry(reporter, ReportKind::entryReadFailed, path, entry.name);
        return false;
    }

    if (lzss) {
        size_t produced = 0;
        if (lzssDecode(out.bytes.get(), entry.realLength, stored.data(), entry.compressedLength, &produced) !=
            LzssStatus::ok) {
            reportEntry(reporter, ReportKind::lzssDecodeFailed, path, entry.name, produced, entry.realLength);
            return false;
        }
    } else {
        const int result = decodeGrfEntryData(stored.data(), entry.alignedLength, entry, version, out.bytes.get());
        if (result != Z_OK) {
            reportEntryError(reporter, ReportKind::inflateFailed, path, entry.name, result);
            return false;
        }
    }
    // Set only after decoding succeeded, so a length above 0 means complete data.
    out.length = entry.realLength;
    return true;
}

OpenResult ArchiveReader::open(const char* path) { return openLocked(path, platform::FileLock()); }

// Claims the archive before anything in it is read and hands the lock on to openLocked, which
// stores it with the opened archive.
OpenResult ArchiveReader::openForUpdate(const char* path) {
    platform::FileLock lock;
    int error = 0;
    switch (platform::claimForUpdate(path, lock, error)) {
    case platform::ClaimResult::claimed: break;
    case platform::ClaimResult::missing: break;  // reported as any archive that cannot be read
    case platform::ClaimResult::busy: reportArchive(reporter_, ReportKind::archiveBusy, path); return OpenResult::busy;
    case platform::ClaimResult::refused:
        reportArchive(reporter_, ReportKind::updateOpenFailed, path, error);
        return OpenResult::rejected;
    }
    return openLocked(path, std::move(lock));
}

// Adds one archive in full or undoes what it added: after rejected or fatal, archives_ and the
// table's records are as before. After damaged the archive is in the list, with the records that
// could be kept.
OpenResult ArchiveReader::openLocked(const char* path, platform::FileLock lock) {
    // An interrupted update is undone first; an update that runs finishes
    // before the header and the index are read (the gate is held until this
    // returns).
    platform::ReadGate gate;
    // This comes before the file is opened and measured, since undoing an update can change both
    // its contents and its size.
    if (!settleArchive(path, lock.isLocked(), gate, reporter_)) return OpenResult::rejected;
    const bool isPak = endsWithPak(path);
    platform::File file;
    uint64_t fileSize = 0;
    if (!file.openForReading(path) || !file.size(fileSize)) {
        reportArchive(reporter_, ReportKind::archiveNotFound, path, file.lastError());
        return OpenResult::rejected;
    }
    const ByteSource source = fileSource(file, fileSize);
    const ArchiveKind kind = probeArchive(source, isPak);
    if (!kind.recognised) {
        reportArchive(reporter_, ReportKind::notAnArchive, path);
        return OpenResult::rejected;
    }
    // The position in archives_ is stored in 8 bits in each record, so the cast below relies on
    // this limit.
    if (archives_.size() >= static_cast<size_t>(kMaxArchives)) {
        reportArchive(reporter_, ReportKind::tooManyArchives, path);
        return OpenResult::rejected;
    }
    const uint8_t archiveIndex = static_cast<uint8_t>(archives_.size());
    // Records from here on belong to the new archive until they are sorted, so cutting the table
    // back to this size undoes the load.
    const size_t firstNew = table_.entries.size();
    const IndexResult result = loadArchiveIndex(source, kind, archiveIndex, table_);

    for (const std::string& name : result.skippedNames) {
        reportEntry(reporter_, ReportKind::trailerNameTooLong, path, name.c_str(), kMaxEntryNameLength);
    }
    reportIndexProblem(reporter_, path, result);
    bool damaged = false;
    switch (result.status) {
    case IndexStatus::ok:
        break;
    case IndexStatus::damaged: damaged = true; break;
    case IndexStatus::nameTooLong:
    // Leftover records would carry an archiveIndex that the next archive opened will receive, and
    // would then be read from the wrong file.
    case IndexStatus::inflateFailed: table_.entries.resize(firstNew); return OpenResult::fatal;
    case IndexStatus::outOfMemory:
        table_.entries.resize(firstNew);
        // Without room in the table the archive is not added; without room
        // for its index it is added, but without entries.
        if (result.site == AllocationSite::entryTable) return OpenResult::rejected;
        damaged = true;
        break;
    }

    OpenedArchive archive;
    archive.path = path;
    archive.version = kind.version;
    // The file is moved only now because source was built on it; the index has to be read by this
    // point.
    archive.file = std::move(file);
    archive.size = fileSize;
    archive.indexDamaged = damaged;
    archive.lock = std::move(lock);
    try {
        // The archive is added before sorting, so a throw can come from either step and the
        // handler has to tell them apart.
        archives_.push_back(std::move(archive));
        sortNewEntries(firstNew, result.inNameOrder);
    } catch (const std::bad_alloc&) {
        // For archiveIndex 2, a size of 3 means the push succeeded and sorting threw; a size of 2
        // means the push itself threw and nothing is to be removed.
        if (archives_.size() > archiveIndex) archives_.pop_back();
        // Cutting back works even after a failed sort: sortNewEntries does its allocating before
        // it swaps arrays, and inplace_merge manages without a buffer, so the first firstNew
        // records are still the old ones.
        table_.entries.resize(firstNew);
        reportAllocationFailed(reporter_, AllocationSite::entryTable, path, 0);
        return OpenResult::rejected;
    }
    return damaged ? OpenResult::damaged : OpenResult::opened;
}

// Sorts the records from firstNew on, then merges them with those before, which must already be in
// order. The merge is stable, so among equal names the older archives' records stay in front.
void ArchiveReader::sortNewEntries(size_t firstNew, bool inNameOrder) {
    std::vector<TableEntry>& table = table_.entries;
    const size_t count = table.size() - firstNew;
    const TableEntry* records = table.data() + firstNew;
    const auto nameOf = [records](uint32_t i) { return records[i].name; };
    std::vector<uint32_t> ids(inNameOrder ? 0 : count);
    for (size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<uint32_t>(i);
    if (!inNameOrder && !name_sort::isSorted(ids, nameOf)) {
        // Gather the records in order into a new array (independent loads
        // that can be fetched ahead), moving each record once.
        const std::vector<name_sort::SortKey> keys = name_sort::sortedOrder(ids, nameOf);
        // Frees the ids before the second, table-sized array is allocated, to keep the peak of
        // memory down.
        std::vector<uint32_t>().swap(ids);
        std::vector<TableEntry> ordered;
        // Room for all records at once, so the push_back calls below neither reallocate nor throw.
        ordered.reserve(firstNew + count);
        ordered.insert(ordered.end(), table.begin(), table.begin() + static_cast<ptrdiff_t>(firstNew));
        for (size_t i = 0; i < count; ++i) {
            if (i + name_sort::kReadAhead < count) platform::prefetch(&records[keys[i + name_sort::kReadAhead].index]);
            ordered.push_back(records[keys[i].index]);
        }
        table.swap(ordered);
    }
    // The merge is needed only if the first new name sorts before the last old one. Behind a, c
    // the names d, e can stay where they are, while b makes a merge necessary.
    if (firstNew > 0 && count > 0 && nameLess(table[firstNew], table[firstNew - 1])) {
        std::inplace_merge(table.begin(), table.begin() + static_cast<ptrdiff_t>(firstNew), table.end(), nameLess);
    }
}

// Gives the position of the first record with this name, or -1 when there is none. Callers looking
// for other records of that name walk forward from it.
int64_t ArchiveReader::findPosition(const char* name) const {
    const std::vector<TableEntry>& table = table_.entries;
    const auto hit = std::lower_bound(table.begin(), table.end(), name, [](const TableEntry& entry, const char* wanted) {
        return std::strcmp(entry.name, wanted) < 0;
    });
    if (hit == table.end() || std::strcmp(hit->name, name) != 0) return -1;
    return hit - table.begin();
}

const TableEntry* ArchiveReader::findEntry(const char* name) const {
    const int64_t position = findPosition(name);
    if (position < 0) return nullptr;
    // Among equal names the archive opened later wins; none comes after the
    // last one (a name many times in one archive is not looked at again).
    const std::vector<TableEntry>& table = table_.entries;
    const TableEntry* best = &table[static_cast<size_t>(position)];
    const size_t last = archives_.empty() ? 0 : archives_.size() - 1;
    // Equal names lie side by side, but their archive indexes need not rise, since insertEntries
    // puts a record behind its equals. With indexes 0, 2, 1 the highest is taken, not the last.
    // The strict comparison keeps the first record among several from one archive.
    for (size_t i = static_cast<size_t>(position) + 1;
         best->archiveIndex < last && i < table.size() && std::strcmp(table[i].name, name) == 0; ++i) {
        if (table[i].archiveIndex > best->archiveIndex) best = &table[i];
    }
    return best;
}

// Uses the reader's own stored-bytes buffer, so calls to this overload must not overlap; the const
// overload takes the caller's buffer instead.
bool ArchiveReader::readEntry(const TableEntry& entry, EntryBuffer& out) {
    return readEntry(entry, out, stored_, reporter_);
}

bool ArchiveReader::readEntry(const TableEntry& entry, EntryBuffer& out, std::vector<uint8_t>& stored,
                              const Reporter& reporter) const {
    out.length = 0;
    // With no such archive there is no path to report against, so the caller gets only false.
    if (entry.archiveIndex >= archives_.size()) return false;
    const OpenedArchive& archive = archives_[entry.archiveIndex];
    if (!archive.file.isOpen()) {
        reportEntry(reporter, ReportKind::entryReadFailed, archive.path.c_str(), entry.name);
        return false;
    }
    // The archive as it was opened (or as an update of this reader left it).
    const ByteSource source = fileSource(archive.file, archive.size);
    return readEntryFrom(source, archive.version, entry, out, stored, reporter, archive.path.c_str());
}

namespace {

// A copy of a full record's name kept by the table's names.
const char* keptName(NameStore& names, const ArchiveEntry& entry) {
    // The length is bounded to 111 bytes, so a name field without a NUL is not read past its end.
    const char* name = names.copy(entry.name, strnlen(entry.name, kMaxEntryNameLength + 1));
    if (name == nullptr) throw std::bad_alloc();
    return name;
}

}  // namespace

// Overwrites the record in place without checking the order, so the new name has to sort where the
// old one did. The slot's archiveIndex stays, whatever entry says. A failed name copy throws
// before the slot is touched.
void ArchiveReader::replaceEntry(size_t position, const ArchiveEntry& entry) {
    TableEntry& slot = table_.entries[position];
    // An update replaces an entry of the same name: the name stays where it is.
    const char* name = std::strcmp(slot.name, entry.name) == 0 ? slot.name : keptName(table_.names, entry);
    const uint8_t archiveIndex = slot.archiveIndex;
    slot = TableEntry(entry);
    slot.name = name;
    slot.archiveIndex = archiveIndex;
}

// Takes records already in strcmp order. They and their names are copied before the table grows,
// so running out of memory leaves its records as they were.
void ArchiveReader::insertEntries(const std::vector<ArchiveEntry>& sorted) {
    if (sorted.empty()) return;
    std::vector<TableEntry> added(sorted.begin(), sorted.end());
    for (size_t i = 0; i < added.size(); ++i) added[i].name = keptName(table_.names, sorted[i]);
    // Merged from the back, in place: the records behind the first added
    // name move once, the others not at all. (An added name goes behind an
    // equal one of the table, as a name appended and sorted stably would.)
    std::vector<TableEntry>& table = table_.entries;
    size_t from = table.size();
    table.resize(table.size() + added.size());
    size_t to = table.size();
    size_t left = added.size();
    // The gap between to and from equals left, so no record is overwritten before it has moved.
    // Adding b, d to a, c, e places e, d, c, b from the back and stops with a untouched.
    while (left > 0) {
        if (from > 0 && std::strcmp(table[from - 1].name, added[left - 1].name) > 0) {
            table[--to] = table[--from];
        } else {
            table[--to] = added[--left];
        }
    }
}

// Closes the gaps in a single pass. The positions must rise without duplicates: with 5, 2 the
// record at 2 has been passed before 5 matches, so it would stay. Removing 1 and 3 from five
// records moves 2 to 1 and 4 to 2, then cuts the table to three.
void ArchiveReader::eraseEntries(const std::vector<uint32_t>& positions) {
    std::vector<TableEntry>& table = table_.entries;
    size_t kept = 0;
    size_t next = 0;
    for (size_t i = 0; i < table.size(); ++i) {
        if (next < positions.size() && positions[next] == i) {
            ++next;
            continue;
        }
        if (kept != i) table[kept] = table[i];
        ++kept;
    }
    table.resize(kept);
}

}  // namespace varnol
