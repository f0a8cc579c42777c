#include "archive/archive_repack.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/byte_source.h"
#include "archive/grf_format.h"
#include "archive/grf_reader.h"
#include "archive/index_builder.h"
#include "platform/file.h"
#include "platform/file_lock.h"
#include "platform/file_view.h"
#include "platform/replacement_file.h"
#include "platform/update_claim.h"

namespace {

// Stored bytes travel through one buffer of this size: gathered into it,
// written out whenever it is full.
constexpr size_t kCopyBuffer = size_t{1} << 20;

// A stretch of the old file copied as one piece: stored bytes of entries
// that lie back to back there and are placed back to back in the new file.
struct Piece {
    uint64_t from = 0;
    uint64_t length = 0;
};

// Where the stored bytes already placed went: new position by old offset and
// length. Open addressing in one flat array, as large as twice the entries
// (a map with a node per entry costs more than the copy of small entries).
class PlacedCopies {
public:
    explicit PlacedCopies(size_t entries) {
        size_t slots = 16;
        while (slots < entries * 2) slots *= 2;
        slots_.assign(slots, Slot{});
        mask_ = slots - 1;
    }
    // The position of the copy of these bytes: the one placed before, or
    // position, now theirs. isNew tells which.
    uint32_t place(uint32_t offset, uint32_t length, uint32_t position, bool& isNew) {
        const uint64_t key = (uint64_t{offset} << 32) | length;
        uint64_t hash = key * 0x9E3779B97F4A7C15ull;
        for (size_t i = static_cast<size_t>(hash >> 32) & mask_;; i = (i + 1) & mask_) {
            Slot& slot = slots_[i];
            if (slot.position == 0) {  // positions start at the header's end: 0 marks a free slot
                slot.key = key;
                slot.position = position;
                isNew = true;
                return position;
            }
            if (slot.key == key) {
                isNew = false;
                return slot.position;
            }
        }
    }

private:
    struct Slot {
        uint64_t key = 0;
        uint32_t position = 0;
    };
    std::vector<Slot> slots_;
    size_t mask_ = 0;
};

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

// The new index, built on a second thread while the data is copied: its
// records are known before the first byte is.
class IndexJob {
public:
    IndexJob(const std::vector<TableEntry>& entries, uint32_t family) : entries_(entries), family_(family) {}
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
    // After wait: the block to write, or false when zlib or memory failed.
    bool result(std::vector<uint8_t>& block) {
        block.swap(block_);
        return ok_;
    }

private:
    void build() {
        try {
            uint64_t rawLength = 0;
            for (const TableEntry& entry : entries_) rawLength += indexRecordLength(family_, entry);
            // A version-2 index is deflated on every core the machine has.
            IndexBuilder builder;
            beginIndex(builder, family_, rawLength, IndexDeflate::pieces);
            // The entries hold their new absolute offsets; the index counts
            // from the end of the header.
            for (const TableEntry& entry : entries_) {
                addIndexRecord(builder, entry, entry.offset - static_cast<uint32_t>(kHeaderSize));
            }
            ok_ = finishIndex(builder, block_);
        } catch (const std::bad_alloc&) {
            ok_ = false;
        }
    }

    const std::vector<TableEntry>& entries_;
    uint32_t family_;
    std::thread thread_;
    std::vector<uint8_t> block_;
    bool ok_ = false;
};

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
    platform::File source;
    if (!source.openForReading(path) || !source.size(summary.oldSize)) {
        reportFile(reporter, ReportKind::archiveNotFound, path);
        summary.outcome = RepackOutcome::notOpened;
        return summary;
    }
    const uint64_t size = summary.oldSize;
    // Entries in index order lie all over the file: they are gathered from a
    // view of it (the lock taken above keeps our own updaters from shortening
    // it), or read one piece at a time where the file cannot be mapped.
    platform::FileView view;
    const uint8_t* image = view.map(source, size) ? view.data() : nullptr;
    const ByteSource bytes = image ? memorySource(image, static_cast<size_t>(size)) : fileSource(source, size);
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
    // shares its copy.
    std::vector<Piece> pieces;
    uint64_t position = kHeaderSize;
    try {
        PlacedCopies placed(entries.size());
        for (TableEntry& entry : entries) {
            if (isDirectory(entry)) continue;
            bool isNew = false;
            const uint64_t from = entry.offset;
            entry.offset = placed.place(entry.offset, entry.alignedLength, static_cast<uint32_t>(position), isNew);
            if (!isNew) continue;
            if (position + entry.alignedLength >= kArchiveSizeLimit) {
                Report event;
                event.kind = ReportKind::archiveTooLarge;
                event.file = path;
                event.entry = entry.name;
                report(reporter, event);
                return summary;
            }
            if (!pieces.empty() && pieces.back().from + pieces.back().length == from) {
                pieces.back().length += entry.alignedLength;
            } else {
                pieces.push_back(Piece{from, entry.alignedLength});
            }
            position += entry.alignedLength;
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

    IndexJob index(entries, family);
    index.start();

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

    uint64_t written = kHeaderSize;
    size_t fill = 0;
    // The view's pages read so far are let go every so often: the copy
    // never holds much of the old file at once.
    constexpr uint64_t kReleaseEvery = uint64_t{32} << 20;
    uint64_t sinceRelease = 0;
    for (const Piece& piece : pieces) {
        uint64_t from = piece.from;
        uint64_t left = piece.length;
        while (left > 0) {
            const size_t now = static_cast<size_t>(std::min<uint64_t>(left, kCopyBuffer - fill));
            if (image) {
                std::memcpy(buffer.get() + fill, image + from, now);
            } else if (!source.readAt(from, buffer.get() + fill, now)) {
                reportFile(reporter, ReportKind::repackFailed, path, nullptr, source.lastError());
                return summary;
            }
            fill += now;
            from += now;
            left -= now;
            if (fill == kCopyBuffer) {
                if (!out.writeAt(written, buffer.get(), fill)) return writeFailed();
                written += fill;
                sinceRelease += fill;
                fill = 0;
                if (image && sinceRelease >= kReleaseEvery) {
                    view.release();
                    sinceRelease = 0;
                }
                reportProgress(reporter, 0, 0, written, dataEnd);  // counted in bytes only
            }
        }
    }
    if (fill > 0 && !out.writeAt(written, buffer.get(), fill)) return writeFailed();

    index.wait();
    std::vector<uint8_t> block;
    if (!index.result(block)) {
        reportFile(reporter, ReportKind::indexCompressFailed, path);
        return summary;
    }
    if (dataEnd + block.size() > kArchiveSizeLimit) {
        reportFile(reporter, ReportKind::indexBeyondLimit, path);
        return summary;
    }
    if (!out.writeAt(dataEnd, block.data(), block.size())) return writeFailed();
    indexHeaderFields(head + 30, family, static_cast<uint32_t>(dataEnd - kHeaderSize),
                      static_cast<uint32_t>(entries.size()), header.countBias);
    if (!out.writeAt(0, head, kHeaderSize)) return writeFailed();

    view.unmap();  // nothing may hold the old file open when it is replaced
    source = platform::File();
    if (!replacement.commit(&lock)) {
        reportFile(reporter, ReportKind::repackFailed, path, nullptr, replacement.lastError());
        return summary;
    }
    summary.newSize = dataEnd + block.size();
    summary.outcome = RepackOutcome::repacked;
    return summary;
}
