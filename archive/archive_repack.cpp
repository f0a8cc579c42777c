#include "archive/archive_repack.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/byte_source.h"
#include "archive/grf_format.h"
#include "archive/grf_reader.h"
#include "archive/index_builder.h"
#include "archive/update_journal.h"
#include "platform/file.h"
#include "platform/file_lock.h"
#include "platform/hints.h"
#include "platform/replacement_file.h"
#include "platform/update_claim.h"

namespace {

// Stored bytes are gathered into a window of this many bytes of the new
// file, then written out a megabyte at a time. The entries of a window are
// read in the order they lie in the old file: in an archive whose index
// order is not its data's, each window is one pass over the old file, so a
// larger window means fewer passes.
constexpr size_t kGatherWindow = size_t{8} << 20;
constexpr size_t kWriteStep = size_t{1} << 20;
// Stretches with at most this many unused bytes between them come with one
// read (of at most kStaging bytes) into the staging buffer: a system call
// costs about as much as copying that many bytes more.
constexpr uint64_t kReadAcross = uint64_t{8} << 10;
constexpr size_t kStaging = size_t{1} << 20;
// The window and the staging buffer, allocated as one.
constexpr size_t kCopyBuffer = kGatherWindow + kStaging;
// The table's memory of the entries already placed goes back to the system
// this many entries at a time.
constexpr size_t kReleaseEntries = size_t{8} << 10;

// A stretch of the old file copied as one piece: stored bytes of entries
// that lie back to back there and are placed back to back in the new file.
// Both fit 32 bits: it starts at an entry's offset, and all the pieces
// together stay below the 4 GiB an archive may hold.
struct Piece {
    uint32_t from = 0;
    uint32_t length = 0;
};

// Where the stored bytes already placed went: new position by old offset and
// length. Open addressing in one flat array of 12-byte slots, half as large
// again as the entries looked up in it.
class PlacedCopies {
public:
    explicit PlacedCopies(size_t entries) : slots_(entries + entries / 2 + 16) {}
    // The position of the copy of these bytes: the one placed before, or
    // position, now theirs. isNew tells which.
    uint32_t place(uint32_t offset, uint32_t length, uint32_t position, bool& isNew) {
        const uint64_t hash = ((uint64_t{offset} << 32) | length) * 0x9E3779B97F4A7C15ull;
        // The hash's high half scaled to the table: where the search starts.
        size_t i = static_cast<size_t>(((hash >> 32) * slots_.size()) >> 32);
        for (;; i = i + 1 == slots_.size() ? 0 : i + 1) {
            Slot& slot = slots_[i];
            if (slot.position == 0) {  // positions start at the header's end: 0 marks a free slot
                slot = Slot{offset, length, position};
                isNew = true;
                return position;
            }
            if (slot.offset == offset && slot.length == length) {
                isNew = false;
                return slot.position;
            }
        }
    }

private:
    struct Slot {
        uint32_t offset = 0;
        uint32_t length = 0;
        uint32_t position = 0;
    };
    std::vector<Slot> slots_;
};

// The offsets that more than one entry's stored bytes start at, in order:
// only there can entries share their bytes. sharing: how many entries start
// at them. Found without holding every offset: a bitmap of hashed offsets
// marks the offsets met before, so only an offset met again (a real repeat,
// or one whose hash another offset had) is kept and sorted, and a second
// pass counts the entries at those.
std::vector<uint32_t> sharedOffsets(const std::vector<TableEntry>& entries, size_t& sharing) {
    size_t bits = 64;  // at least eight bits an entry: about one offset in sixteen is kept for nothing
    while (bits < entries.size() * 8) bits *= 2;
    std::vector<uint64_t> seen(bits / 64);
    std::vector<uint64_t> twice(bits / 64);  // the hashes met again: only their entries are looked up
    const auto bit = [bits](uint32_t offset) {
        return static_cast<size_t>((uint64_t{offset} * 0x9E3779B97F4A7C15ull) >> 32) & (bits - 1);
    };
    std::vector<uint32_t> again;
    for (const TableEntry& entry : entries) {
        if (isDirectory(entry)) continue;
        const size_t b = bit(entry.offset);
        const uint64_t mask = uint64_t{1} << (b % 64);
        if ((seen[b / 64] & mask) != 0) {
            again.push_back(entry.offset);
            twice[b / 64] |= mask;
        }
        seen[b / 64] |= mask;
    }
    std::vector<uint64_t>().swap(seen);
    std::sort(again.begin(), again.end());
    again.erase(std::unique(again.begin(), again.end()), again.end());
    std::vector<uint32_t> starting(again.size(), 0);  // entries at each
    for (const TableEntry& entry : entries) {
        if (isDirectory(entry)) continue;
        const size_t b = bit(entry.offset);
        if ((twice[b / 64] & (uint64_t{1} << (b % 64))) == 0) continue;
        const auto at = std::lower_bound(again.begin(), again.end(), entry.offset);
        if (at != again.end() && *at == entry.offset) ++starting[static_cast<size_t>(at - again.begin())];
    }
    std::vector<uint32_t> shared;
    sharing = 0;
    for (size_t i = 0; i < again.size(); ++i) {
        if (starting[i] < 2) continue;
        shared.push_back(again[i]);
        sharing += starting[i];
    }
    return shared;
}

// Reports what loading the index met; false when the repack cannot go on.
bool acceptIndex(const IndexResult& index, const char* path, const Reporter& reporter, RepackSummary& summary) {
    Report event;
    event.file = path;
    switch (index.status) {
    case IndexStatus::ok: return true;
    case IndexStatus::damaged:
        event.kind = ReportKind::indexDamaged;
        event.count = index.recordNumber + 1;
        report(reporter, event);
        summary.indexCut = true;
        return true;
    case IndexStatus::nameTooLong:
        event.kind = ReportKind::indexNameTooLong;
        event.entry = index.name.c_str();
        event.count = ENTRY_FILENAME_LEN;
        report(reporter, event);
        summary.outcome = RepackOutcome::unreadable;
        return false;
    case IndexStatus::inflateFailed:
        event.kind = ReportKind::indexInflateFailed;
        report(reporter, event);
        summary.outcome = RepackOutcome::unreadable;
        return false;
    case IndexStatus::outOfMemory:
        event.kind = ReportKind::allocationFailed;
        event.site = index.site;
        event.count = index.bytes;
        report(reporter, event);
        summary.outcome = RepackOutcome::failed;
        return false;
    }
    return false;
}

// Reports every entry whose stored bytes cannot be read; returns how many.
// With drop, they leave the list.
uint64_t sortOutDamaged(std::vector<TableEntry>& entries, int32_t version, uint64_t size, bool drop,
                        const char* path, const Reporter& reporter) {
    uint64_t damaged = 0;
    size_t kept = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const TableEntry& entry = entries[i];
        const StoredPlace place = isDirectory(entry) ? StoredPlace::ok : checkStoredPlace(entry, version, size);
        if (place != StoredPlace::ok) {
            Report event;
            event.kind = place == StoredPlace::outside ? ReportKind::entryOutsideArchive : ReportKind::entryLengthsDamaged;
            event.file = path;
            event.entry = entry.name;
            event.count = entry.realLength;
            event.limit = storedInputLength(entry, version);
            report(reporter, event);
            ++damaged;
            if (drop) continue;
        }
        if (kept != i) entries[kept] = entries[i];
        ++kept;
    }
    entries.resize(kept);
    return damaged;
}

// A stretch of a piece that goes into one window: where it lies in the old
// file and where it goes in the window.
struct Part {
    uint64_t from = 0;
    uint32_t to = 0;
    uint32_t length = 0;
};

// Copies the pieces back to back into out from the end of the header on,
// a window at a time: its stretches are read in the order they lie in the
// old file, so that entries that lie all over it cost few reads, and the
// file's pages stay in the system's cache and out of this process. buffer
// holds the window and the staging buffer. The pieces' memory goes back to
// the system as they are copied. False once a failed read or write is
// reported.
bool copyPieces(const platform::File& source, std::vector<Piece>& pieces, platform::File& out,
                uint64_t dataEnd, uint8_t* buffer, const char* path, const Reporter& reporter) {
    uint8_t* const window = buffer;
    uint8_t* const staging = buffer + kGatherWindow;
    std::vector<Part> parts;
    uint64_t written = kHeaderSize;
    size_t next = 0;     // the piece to go on with
    uint64_t taken = 0;  // its bytes already in a window
    while (next < pieces.size()) {
        parts.clear();
        size_t fill = 0;
        while (fill < kGatherWindow && next < pieces.size()) {
            const Piece& piece = pieces[next];
            const size_t now = static_cast<size_t>(std::min<uint64_t>(piece.length - taken, kGatherWindow - fill));
            if (now > 0) {
                parts.push_back(Part{piece.from + taken, static_cast<uint32_t>(fill), static_cast<uint32_t>(now)});
            }
            fill += now;
            taken += now;
            if (taken == piece.length) {
                ++next;
                taken = 0;
            }
        }
        std::sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.from < b.from; });
        for (size_t first = 0; first < parts.size();) {
            // A run of stretches close together (entries may share or
            // overlap bytes, so a stretch may start before the run's end).
            const uint64_t start = parts[first].from;
            uint64_t end = start + parts[first].length;
            size_t last = first + 1;
            while (last < parts.size() && parts[last].from <= end + kReadAcross) {
                const uint64_t further = std::max(end, parts[last].from + parts[last].length);
                if (further - start > kStaging) break;
                end = further;
                ++last;
            }
            const bool alone = last == first + 1;  // read straight into its place
            uint8_t* const into = alone ? window + parts[first].to : staging;
            if (!source.readAt(start, into, static_cast<size_t>(end - start))) {
                reportFile(reporter, ReportKind::repackFailed, path, nullptr, source.lastError());
                return false;
            }
            for (; !alone && first < last; ++first) {
                std::memcpy(window + parts[first].to, staging + (parts[first].from - start), parts[first].length);
            }
            first = last;
        }
        for (size_t at = 0; at < fill; at += kWriteStep) {
            const size_t now = std::min(kWriteStep, fill - at);
            if (!out.writeAt(written, window + at, now)) {
                reportFile(reporter, ReportKind::repackFailed, path, nullptr, out.lastError());
                return false;
            }
            written += now;
            if (now == kWriteStep) reportProgress(reporter, 0, 0, written, dataEnd);  // counted in bytes only
        }
        platform::releasePages(pieces.data(), next * sizeof(Piece));
    }
    return true;
}

// The new version-2 index, deflated on a second thread (and in pieces on
// every core) while the data is copied: its records are known before the
// first byte is. The job takes the table whose inflated index holds the
// records: their pages go back to the system as they are deflated, and the
// rest of the table as soon as the deflate is done.
class IndexJob {
public:
    IndexJob(EntryTable table, uint8_t* records, size_t length)
        : table_(std::move(table)), records_(records), length_(length) {}
    IndexJob(const IndexJob&) = delete;
    IndexJob& operator=(const IndexJob&) = delete;
    ~IndexJob() { wait(); }

    void start() {
        try {
            thread_ = std::thread([this] { build(); });
        } catch (...) {  // no thread to be had: build it here
            build();
        }
    }
    void wait() {
        if (thread_.joinable()) thread_.join();
    }
    // After wait: the block to write, in parts, or false when zlib or
    // memory failed.
    bool result(std::vector<std::vector<uint8_t>>& block) {
        block.swap(block_);
        return ok_;
    }

private:
    void build() {
        try {
            ok_ = deflateVersion2IndexReleasing(records_, length_, block_);
        } catch (const std::bad_alloc&) {
            ok_ = false;
        }
        table_ = EntryTable();
        platform::releaseFreedMemory();
    }

    EntryTable table_;
    uint8_t* records_;
    size_t length_;
    std::thread thread_;
    std::vector<std::vector<uint8_t>> block_;
    bool ok_ = false;
};

// The block of a version-1 index, from the entries with their new offsets;
// false when memory fails.
bool buildVersion1Index(const std::vector<TableEntry>& entries, std::vector<uint8_t>& block) {
    try {
        uint64_t rawLength = 0;
        for (const TableEntry& entry : entries) rawLength += indexRecordLength(kVersion1Family, entry);
        IndexBuilder builder;
        beginIndex(builder, kVersion1Family, rawLength);
        // The index counts offsets from the end of the header.
        for (const TableEntry& entry : entries) {
            addIndexRecord(builder, entry, entry.offset - static_cast<uint32_t>(kHeaderSize));
        }
        return finishIndex(builder, block);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace

RepackSummary repackArchive(const char* path, const RepackOptions& options, const Reporter& reporter) {
    RepackSummary summary;
    // The file's exclusive lock, held from before the index is read until
    // the new file has taken its place, keeps other updaters out.
    platform::FileLock lock;
    int lockError = 0;
    switch (platform::claimForUpdate(path, lock, lockError)) {
    case platform::ClaimResult::claimed: break;
    case platform::ClaimResult::missing: break;  // reported below, as a file that cannot be read
    case platform::ClaimResult::busy:
        reportFile(reporter, ReportKind::archiveBusy, path);
        summary.outcome = RepackOutcome::busy;
        return summary;
    case platform::ClaimResult::refused:
        reportFile(reporter, ReportKind::updateOpenFailed, path, nullptr, lockError);
        summary.outcome = RepackOutcome::failed;
        return summary;
    }
    // A journal left by an interrupted in-place update is settled first:
    // the repack copies the archive as it was before that update.
    {
        platform::ReadGate gate;
        if (!settleArchive(path, lock.isLocked(), gate, reporter)) {
            summary.outcome = RepackOutcome::failed;
            return summary;
        }
    }
    platform::File source;
    if (!source.openForReading(path) || !source.size(summary.oldSize)) {
        reportFile(reporter, ReportKind::archiveNotFound, path, nullptr, source.lastError());
        summary.outcome = RepackOutcome::notOpened;
        return summary;
    }
    const uint64_t size = summary.oldSize;
    const ByteSource bytes = fileSource(source, size);
    const ArchiveKind kind = probeArchive(bytes, isPakName(path));
    if (!kind.recognised) {
        reportFile(reporter, ReportKind::notAnArchive, path);
        summary.outcome = RepackOutcome::notOpened;
        return summary;
    }
    const uint32_t family = versionFamily(static_cast<uint32_t>(kind.version));
    uint8_t head[kHeaderSize];
    if (kind.version == kPakVersion || (family != kVersion1Family && family != kVersion2Family) ||
        !readSource(bytes, 0, head, kHeaderSize)) {
        reportFile(reporter, ReportKind::repackUnsupported, path);
        summary.outcome = RepackOutcome::unsupported;
        return summary;
    }
    const GrfHeader header = parseGrfHeader(head);

    // The entries in index order; a version-2 table keeps the inflated index
    // as its names.
    EntryTable table;
    if (!acceptIndex(loadGrfIndexAsStored(bytes, header, table), path, reporter, summary)) return summary;
    std::vector<TableEntry>& entries = table.entries;
    summary.dropped = sortOutDamaged(entries, kind.version, size, options.dropDamaged, path, reporter);
    if ((summary.dropped > 0 || summary.indexCut) && !options.dropDamaged) {
        Report event;
        event.kind = ReportKind::repackRefused;
        event.file = path;
        event.count = summary.dropped;
        event.limit = summary.indexCut ? 1 : 0;
        report(reporter, event);
        summary.dropped = 0;
        summary.outcome = RepackOutcome::refused;
        return summary;
    }

    // Where every entry goes: back to back from the end of the header, in
    // index order; an entry with the same stored bytes as one placed before
    // shares its copy. A version-2 entry's record is rewritten in the
    // inflated index as soon as its place is known, and the table's memory
    // of the entries passed goes back to the system while the pieces grow.
    const bool version2 = family != kVersion1Family;
    std::vector<Piece> pieces;
    Version2RecordRewriter records;
    uint64_t position = kHeaderSize;
    try {
        size_t sharing = 0;
        const std::vector<uint32_t> shared = sharedOffsets(entries, sharing);
        PlacedCopies placed(sharing);
        pieces.reserve(entries.size());  // room that is not used is never touched
        size_t released = 0;             // entries whose memory went back
        for (size_t i = 0; i < entries.size(); ++i) {
            TableEntry& entry = entries[i];
            if (version2 && i - released >= kReleaseEntries) {
                platform::releasePages(entries.data() + released, (i - released) * sizeof(TableEntry));
                released = i;
            }
            const bool placeData = !isDirectory(entry);
            bool isNew = placeData;
            const uint64_t from = entry.offset;
            if (placeData && std::binary_search(shared.begin(), shared.end(), entry.offset)) {
                entry.offset = placed.place(entry.offset, entry.alignedLength, static_cast<uint32_t>(position), isNew);
            } else if (placeData) {
                entry.offset = static_cast<uint32_t>(position);
            }
            if (isNew) {
                if (position + entry.alignedLength >= kArchiveSizeLimit) {
                    Report event;
                    event.kind = ReportKind::archiveTooLarge;
                    event.file = path;
                    event.entry = entry.name;
                    report(reporter, event);
                    return summary;
                }
                if (!pieces.empty() && uint64_t{pieces.back().from} + pieces.back().length == from) {
                    pieces.back().length += entry.alignedLength;
                } else {
                    pieces.push_back(Piece{static_cast<uint32_t>(from), entry.alignedLength});
                }
                position += entry.alignedLength;
            }
            if (version2) records.rewrite(entry);
        }
    } catch (const std::bad_alloc&) {
        Report event;
        event.kind = ReportKind::allocationFailed;
        event.file = path;
        event.site = AllocationSite::entryTable;
        report(reporter, event);
        return summary;
    }
    const uint64_t dataEnd = position;
    summary.entries = entries.size();

    // The new index: a version-1 one made here (it is only its records); the
    // version-2 one deflated while the data is copied. The table's records
    // are done with either way.
    std::vector<std::vector<uint8_t>> block(1);  // in parts, written one after the other
    if (!version2 && !buildVersion1Index(entries, block.front())) {
        reportFile(reporter, ReportKind::indexCompressFailed, path);
        return summary;
    }
    std::vector<TableEntry>().swap(entries);
    if (!version2) table = EntryTable();
    platform::releaseFreedMemory();
    IndexJob index(std::move(table), records.records(), records.length());
    if (version2) index.start();

    platform::ReplacementFile replacement;
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kCopyBuffer]);
    if (!buffer) {
        Report event;
        event.kind = ReportKind::allocationFailed;
        event.file = path;
        event.site = AllocationSite::entryData;
        event.count = kCopyBuffer;
        report(reporter, event);
        return summary;
    }
    if (!replacement.begin(path)) {
        reportFile(reporter, ReportKind::repackFailed, path, nullptr, replacement.lastError());
        return summary;
    }
    platform::File& out = replacement.file();
    const auto writeFailed = [&]() {
        reportFile(reporter, ReportKind::repackFailed, path, nullptr, out.lastError());
        return summary;
    };

    if (!copyPieces(source, pieces, out, dataEnd, buffer.get(), path, reporter)) return summary;
    buffer.reset();
    std::vector<Piece>().swap(pieces);

    index.wait();
    if (version2 && !index.result(block)) {
        reportFile(reporter, ReportKind::indexCompressFailed, path);
        return summary;
    }
    uint64_t indexLength = 0;
    for (const std::vector<uint8_t>& part : block) indexLength += part.size();
    if (dataEnd + indexLength > kArchiveSizeLimit) {
        reportFile(reporter, ReportKind::indexBeyondLimit, path);
        return summary;
    }
    uint64_t at = dataEnd;
    for (std::vector<uint8_t>& part : block) {
        if (!out.writeAt(at, part.data(), part.size())) return writeFailed();
        at += part.size();
        std::vector<uint8_t>().swap(part);
    }
    indexHeaderFields(head + 30, family, static_cast<uint32_t>(dataEnd - kHeaderSize),
                      static_cast<uint32_t>(summary.entries), header.countBias);
    if (!out.writeAt(0, head, kHeaderSize)) return writeFailed();

    source = platform::File();  // nothing may hold the old file open when it is replaced
    if (!replacement.commit(&lock)) {
        reportFile(reporter, ReportKind::repackFailed, path, nullptr, replacement.lastError());
        return summary;
    }
    summary.newSize = dataEnd + indexLength;
    summary.outcome = RepackOutcome::repacked;
    return summary;
}
