#include "archive/archive_repack.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/byte_source.h"
#include "archive/grf_format.h"
#include "archive/grf_reader.h"
#include "archive/index_builder.h"
#include "archive/update_journal.h"
#include "pipeline/background_job.h"
#include "platform/file.h"
#include "platform/file_lock.h"
#include "platform/hints.h"
#include "platform/replacement_file.h"
#include "platform/update_claim.h"

namespace varnol {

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

// A stretch of a piece that goes into one window: where it lies in the old
// file and where it goes in the window.
struct Part {
    uint64_t from = 0;
    uint32_t to = 0;
    uint32_t length = 0;
};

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
        job_.start([this] { build(); });  // with no thread to be had, built here
    }
    void wait() { job_.wait(); }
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
    std::vector<std::vector<uint8_t>> block_;
    bool ok_ = false;
    BackgroundJob job_;  // last: it ends first, before what it builds with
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

// One repack, from taking the file's lock to putting the new file in the old
// one's place: run() takes the steps in turn, each false once it has failed
// (through fail, which reports). The members are destroyed in the order the
// steps need: the copy buffer, the replacement (abandoned unless it was
// committed), the index job (joined), the table, the old file, the lock.
class Repack {
public:
    Repack(const char* path, const RepackOptions& options, const Reporter& reporter)
        : path_(path), options_(options), reporter_(reporter) {}

    RepackSummary run() {
        if (claim() && settleJournal() && openArchive() && loadIndex() && sortOutDamaged() && placeEntries() && prepareIndex() &&
            beginReplacement() && copyPieces() && writeIndexAndHeader() && replace()) {
            summary_.outcome = RepackOutcome::repacked;
        }
        return summary_;
    }

private:
    // Gives the summary the outcome of a repack that cannot go on (what
    // ended it is reported already); a replacement begun is removed, so the
    // archive stays as it was.
    bool stop(RepackOutcome outcome = RepackOutcome::failed) {
        summary_.outcome = outcome;
        replacement_.abandon();
        return false;
    }
    // Reports what ended the repack, about the archive, and stops it.
    bool fail(ReportKind kind, int error = 0, RepackOutcome outcome = RepackOutcome::failed) {
        reportArchive(reporter_, kind, path_, error);
        return stop(outcome);
    }

    // The file's exclusive lock, held from before the index is read until
    // the new file has taken its place, keeps other updaters out.
    bool claim() {
        int lockError = 0;
        switch (platform::claimForUpdate(path_, lock_, lockError)) {
        case platform::ClaimResult::claimed:
        case platform::ClaimResult::missing: break;  // a missing file is reported next, as one that cannot be read
        case platform::ClaimResult::busy: return fail(ReportKind::archiveBusy, 0, RepackOutcome::busy);
        case platform::ClaimResult::refused: return fail(ReportKind::updateOpenFailed, lockError);
        }
        return true;
    }

    // A journal left by an interrupted in-place update is settled first (it
    // reports what goes wrong): the repack copies the archive as it was
    // before that update.
    bool settleJournal() {
        platform::ReadGate gate;
        if (settleArchive(path_, lock_.isLocked(), gate, reporter_)) return true;
        summary_.outcome = RepackOutcome::failed;
        return false;
    }

    // The old file, its kind (a GRF/GPF of version 1 or 2) and its header.
    bool openArchive() {
        if (!source_.openForReading(path_) || !source_.size(summary_.oldSize)) {
            return fail(ReportKind::archiveNotFound, source_.lastError(), RepackOutcome::notOpened);
        }
        bytes_ = fileSource(source_, summary_.oldSize);
        const ArchiveKind kind = probeArchive(bytes_, isPakName(path_));
        if (!kind.recognised) return fail(ReportKind::notAnArchive, 0, RepackOutcome::notOpened);
        version_ = kind.version;
        family_ = versionFamily(static_cast<uint32_t>(kind.version));
        if (kind.version == kPakVersion || !hasGrfIndex(family_) ||
            !readSource(bytes_, 0, head_, kHeaderSize)) {
            return fail(ReportKind::repackUnsupported, 0, RepackOutcome::unsupported);
        }
        header_ = parseGrfHeader(head_);
        version2_ = family_ != kVersion1Family;
        return true;
    }

    // The entries in index order; a version-2 table keeps the inflated index
    // as its names. A damaged index is cut at the damage (and reported);
    // false when the repack cannot go on.
    bool loadIndex() {
        const IndexResult index = loadGrfIndexAsStored(bytes_, header_, table_);
        reportIndexProblem(reporter_, path_, index);
        switch (index.status) {
        case IndexStatus::ok: return true;
        case IndexStatus::damaged: summary_.indexCut = true; return true;
        case IndexStatus::nameTooLong:
        case IndexStatus::inflateFailed: return stop(RepackOutcome::unreadable);
        case IndexStatus::outOfMemory: return stop();
        }
        return false;
    }

    // Reports every entry whose stored bytes cannot be read. With
    // dropDamaged they leave the list; without it, they or a damaged index
    // refuse the repack.
    bool sortOutDamaged() {
        std::vector<TableEntry>& entries = table_.entries;
        size_t kept = 0;
        for (size_t i = 0; i < entries.size(); ++i) {
            const TableEntry& entry = entries[i];
            const StoredPlace place =
                isDirectory(entry) ? StoredPlace::ok : checkStoredPlace(entry, version_, summary_.oldSize);
            if (place != StoredPlace::ok) {
                reportDamaged(entry, place);
                ++summary_.dropped;
                if (options_.dropDamaged) continue;
            }
            if (kept != i) entries[kept] = entries[i];
            ++kept;
        }
        entries.resize(kept);
        if ((summary_.dropped == 0 && !summary_.indexCut) || options_.dropDamaged) return true;
        reportArchiveCount(reporter_, ReportKind::repackRefused, path_, summary_.dropped, summary_.indexCut ? 1 : 0);
        summary_.dropped = 0;
        return stop(RepackOutcome::refused);
    }

    void reportDamaged(const TableEntry& entry, StoredPlace place) const {
        const ReportKind kind =
            place == StoredPlace::outside ? ReportKind::entryOutsideArchive : ReportKind::entryLengthsDamaged;
        reportEntry(reporter_, kind, path_, entry.name, entry.realLength, storedInputLength(entry, version_));
    }

    // Where every entry goes: back to back from the end of the header, in
    // index order; an entry with the same stored bytes as one placed before
    // shares its copy. A version-2 entry's record is rewritten in the
    // inflated index as soon as its place is known, and the table's memory
    // of the entries passed goes back to the system while the pieces grow.
    bool placeEntries() {
        try {
            std::vector<TableEntry>& entries = table_.entries;
            size_t sharing = 0;
            const std::vector<uint32_t> shared = sharedOffsets(entries, sharing);
            PlacedCopies placed(sharing);
            pieces_.reserve(entries.size());  // room that is not used is never touched
            size_t released = 0;              // entries whose memory went back
            for (size_t i = 0; i < entries.size(); ++i) {
                if (version2_ && i - released >= kReleaseEntries) {
                    platform::releasePages(entries.data() + released, (i - released) * sizeof(TableEntry));
                    released = i;
                }
                if (!placeEntry(entries[i], shared, placed)) return false;
                if (version2_) records_.rewrite(entries[i]);
            }
        } catch (const std::bad_alloc&) {
            reportAllocationFailed(reporter_, AllocationSite::entryTable, path_, 0);
            return stop();
        }
        dataEnd_ = position_;
        summary_.entries = table_.entries.size();
        return true;
    }

    // Gives the entry its new offset; stored bytes not placed before join
    // the pieces to copy. False when they would take the archive past its
    // size limit.
    bool placeEntry(TableEntry& entry, const std::vector<uint32_t>& shared, PlacedCopies& placed) {
        const bool placeData = !isDirectory(entry);
        bool isNew = placeData;
        const uint64_t from = entry.offset;
        if (placeData && std::binary_search(shared.begin(), shared.end(), entry.offset)) {
            entry.offset = placed.place(entry.offset, entry.alignedLength, static_cast<uint32_t>(position_), isNew);
        } else if (placeData) {
            entry.offset = static_cast<uint32_t>(position_);
        }
        if (!isNew) return true;
        if (position_ + entry.alignedLength >= kArchiveSizeLimit) {
            reportEntry(reporter_, ReportKind::archiveTooLarge, path_, entry.name);
            return stop();
        }
        if (!pieces_.empty() && uint64_t{pieces_.back().from} + pieces_.back().length == from) {
            pieces_.back().length += entry.alignedLength;
        } else {
            pieces_.push_back(Piece{static_cast<uint32_t>(from), entry.alignedLength});
        }
        position_ += entry.alignedLength;
        return true;
    }

    // The new index: a version-1 one made here (it is only its records); the
    // version-2 one deflated while the data is copied. The table's records
    // are done with either way.
    bool prepareIndex() {
        block_.resize(1);
        if (!version2_ && !buildVersion1Index(table_.entries, block_.front())) {
            return fail(ReportKind::indexCompressFailed);
        }
        std::vector<TableEntry>().swap(table_.entries);
        if (!version2_) table_ = EntryTable();
        platform::releaseFreedMemory();
        index_.emplace(std::move(table_), records_.records(), records_.length());
        if (version2_) index_->start();
        return true;
    }

    // The copy buffer and the temporary file the new archive is written to.
    bool beginReplacement() {
        buffer_.reset(new (std::nothrow) uint8_t[kCopyBuffer]);
        if (!buffer_) {
            reportAllocationFailed(reporter_, AllocationSite::entryData, path_, kCopyBuffer);
            return stop();
        }
        if (!replacement_.begin(path_)) return fail(ReportKind::repackFailed, replacement_.lastError());
        return true;
    }

    // Copies the pieces back to back into the new file from the end of the
    // header on, a window at a time: its stretches are read in the order
    // they lie in the old file, so that entries that lie all over it cost
    // few reads, and the file's pages stay in the system's cache and out of
    // this process. The pieces' memory goes back to the system as they are
    // copied, the buffer and the pieces once all are.
    bool copyPieces() {
        uint64_t written = kHeaderSize;
        size_t next = 0;     // the piece to go on with
        uint64_t taken = 0;  // its bytes already in a window
        while (next < pieces_.size()) {
            const size_t fill = gatherWindow(next, taken);
            if (!readWindow() || !writeWindow(fill, written)) return false;
            platform::releasePages(pieces_.data(), next * sizeof(Piece));
        }
        buffer_.reset();
        std::vector<Piece>().swap(pieces_);
        return true;
    }

    // The stretches of the pieces, from byte taken of piece next on, that
    // fill the next window: into parts_, next and taken moved past them.
    // Returns how many bytes of the window they fill.
    size_t gatherWindow(size_t& next, uint64_t& taken) {
        parts_.clear();
        size_t fill = 0;
        while (fill < kGatherWindow && next < pieces_.size()) {
            const Piece& piece = pieces_[next];
            const size_t now = static_cast<size_t>(std::min<uint64_t>(piece.length - taken, kGatherWindow - fill));
            if (now > 0) {
                parts_.push_back(Part{piece.from + taken, static_cast<uint32_t>(fill), static_cast<uint32_t>(now)});
            }
            fill += now;
            taken += now;
            if (taken == piece.length) {
                ++next;
                taken = 0;
            }
        }
        return fill;
    }

    // Reads the window's parts, a run of them close together in the old file
    // at a time.
    bool readWindow() {
        std::sort(parts_.begin(), parts_.end(), [](const Part& a, const Part& b) { return a.from < b.from; });
        for (size_t first = 0; first < parts_.size();) {
            uint64_t end = 0;
            const size_t last = runEnd(first, end);
            if (!readRun(first, last, end)) return false;
            first = last;
        }
        return true;
    }

    // One past the last part of the run that starts at part first: parts at
    // most kReadAcross apart, within kStaging bytes of the old file, which
    // end at end (entries may share or overlap bytes, so a part may start
    // before the run's end).
    size_t runEnd(size_t first, uint64_t& end) const {
        const uint64_t start = parts_[first].from;
        end = start + parts_[first].length;
        size_t last = first + 1;
        while (last < parts_.size() && parts_[last].from <= end + kReadAcross) {
            const uint64_t further = std::max(end, parts_[last].from + parts_[last].length);
            if (further - start > kStaging) break;
            end = further;
            ++last;
        }
        return last;
    }

    // A part alone is read straight into its place in the window; a run,
    // into the staging buffer and its parts copied from there.
    bool readRun(size_t first, size_t last, uint64_t end) {
        uint8_t* const window = buffer_.get();
        uint8_t* const staging = window + kGatherWindow;
        const uint64_t start = parts_[first].from;
        const bool alone = last == first + 1;
        uint8_t* const into = alone ? window + parts_[first].to : staging;
        if (!source_.readAt(start, into, static_cast<size_t>(end - start))) {
            return fail(ReportKind::repackFailed, source_.lastError());
        }
        for (; !alone && first < last; ++first) {
            std::memcpy(window + parts_[first].to, staging + (parts_[first].from - start), parts_[first].length);
        }
        return true;
    }

    // The window's first fill bytes, a megabyte at a time, at written.
    bool writeWindow(size_t fill, uint64_t& written) {
        platform::File& out = replacement_.file();
        const uint8_t* const window = buffer_.get();
        for (size_t at = 0; at < fill; at += kWriteStep) {
            const size_t now = std::min(kWriteStep, fill - at);
            if (!out.writeAt(written, window + at, now)) return fail(ReportKind::repackFailed, out.lastError());
            written += now;
            if (now == kWriteStep) reportProgress(reporter_, 0, 0, written, dataEnd_);  // counted in bytes only
        }
        return true;
    }

    // The index after the data, then the header that points at it.
    bool writeIndexAndHeader() {
        index_->wait();
        if (version2_ && !index_->result(block_)) return fail(ReportKind::indexCompressFailed);
        for (const std::vector<uint8_t>& part : block_) indexLength_ += part.size();
        if (dataEnd_ + indexLength_ > kArchiveSizeLimit) return fail(ReportKind::indexBeyondLimit);
        platform::File& out = replacement_.file();
        uint64_t at = dataEnd_;
        for (std::vector<uint8_t>& part : block_) {
            if (!out.writeAt(at, part.data(), part.size())) return fail(ReportKind::repackFailed, out.lastError());
            at += part.size();
            std::vector<uint8_t>().swap(part);
        }
        indexHeaderFields(head_ + kIndexOffsetField, family_, static_cast<uint32_t>(dataEnd_ - kHeaderSize),
                          static_cast<uint32_t>(summary_.entries), header_.countBias);
        if (!out.writeAt(0, head_, kHeaderSize)) return fail(ReportKind::repackFailed, out.lastError());
        return true;
    }

    bool replace() {
        source_ = platform::File();  // nothing may hold the old file open when it is replaced
        if (!replacement_.commit(&lock_)) return fail(ReportKind::repackFailed, replacement_.lastError());
        summary_.newSize = dataEnd_ + indexLength_;
        return true;
    }

    const char* const path_;
    const RepackOptions& options_;
    const Reporter& reporter_;
    RepackSummary summary_;

    platform::FileLock lock_;
    platform::File source_;
    ByteSource bytes_;
    int32_t version_ = 0;
    uint32_t family_ = 0;
    bool version2_ = false;
    uint8_t head_[kHeaderSize] = {};
    GrfHeader header_;

    EntryTable table_;  // the entries in index order
    std::vector<Piece> pieces_;
    Version2RecordRewriter records_;
    uint64_t position_ = kHeaderSize;  // where the next stored bytes go
    uint64_t dataEnd_ = 0;
    std::vector<std::vector<uint8_t>> block_;  // the new index, in parts written one after the other
    uint64_t indexLength_ = 0;
    std::optional<IndexJob> index_;

    platform::ReplacementFile replacement_;
    std::unique_ptr<uint8_t[]> buffer_;  // the gather window, then the staging buffer
    std::vector<Part> parts_;            // the window's stretches
};

}  // namespace

RepackSummary repackArchive(const char* path, const RepackOptions& options, const Reporter& reporter) {
    return Repack(path, options, reporter).run();
}

}  // namespace varnol
