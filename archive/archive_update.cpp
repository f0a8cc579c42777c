#include "archive/archive_update.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "archive/free_space.h"
#include "archive/grf_format.h"
#include "archive/grf_writer.h"
#include "archive/index_builder.h"
#include "archive/journaled_file.h"
#include "archive/new_table.h"
#include "common/bytes.h"
#include "pipeline/work_pool.h"
#include "platform/allocation_faults.h"
#include "platform/hints.h"
#include "platform/replacement_file.h"

namespace varnol {

bool indexCanBeRewritten(const ArchiveReader& target, const Reporter& reporter) {
    if (!target.archive(0).indexDamaged) return true;
    reportArchive(reporter, ReportKind::targetIndexDamaged, target.archive(0).path.c_str());
    return false;
}

namespace {

// A version-2 index of at least this many bytes inflated puts its stream in
// a scratch file while it is deflated, rather than beside the table and the
// free space in memory, and is copied from there to its place at the end.
constexpr uint64_t kSpillFrom = uint64_t{4} << 20;
// The pieces it is copied in.
constexpr size_t kCopyPiece = size_t{1} << 20;

// The new index while its records are added, and how far they have come.
struct IndexDraft {
    IndexBuilder builder;
    TableCursor settled;  // the records behind it are in builder
};

// A large version-2 index's stream while it is deflated: a temporary file
// beside the archive, removed at the end. Every start of the index uses the
// same one.
struct IndexScratch {
    std::unique_ptr<platform::ReplacementFile> file;
    uint64_t length = 0;
    int error = 0;  // a write into it failed
};

}  // namespace

struct ArchiveUpdate::Session {
    Session(const ArchiveReader& target, const Reporter& reporter, bool appendAtEnd)
        : file(reporter), table(target), appendAtEnd(appendAtEnd) {}

    std::string path;  // as the reader names it, for the reports
    uint32_t family = 0;
    JournaledFile file;
    NewTable table;
    bool appendAtEnd;                           // data that finds no gap goes to the end of the file
    uint64_t oldIndexStart = 0;                 // where the index named by the header starts
    uint32_t countBias = 0;                     // the header's, kept by version-2 indexes
    std::unique_ptr<FreeSpaceIndex> freeSpace;  // built at the first placement
    IndexScratch scratch;
    // The new index, built as its records become final.
    std::unique_ptr<IndexDraft> index;
    bool rebuildIndex = false;         // a name below the settled ones changed: build the index again
    std::vector<uint64_t> indexSpans;  // sorted spans for the index's place, prepared while it deflates
    std::vector<uint8_t> encoded;      // the entry being placed
};

struct ArchiveUpdate::BuiltIndex {
    std::vector<uint8_t> block;  // what is written where the index goes first
    uint32_t count = 0;
    bool spilled = false;  // the stream is in the scratch file, behind the block's two lengths
    uint64_t length = 0;   // of the whole index
};

ArchiveUpdate::ArchiveUpdate(ArchiveReader& target, const Reporter& reporter) : target_(target), reporter_(reporter) {}

ArchiveUpdate::~ArchiveUpdate() { abandon(); }

void ArchiveUpdate::abandon() {
    if (!session_) return;
    session_->index.reset();
    session_->scratch.file.reset();
    session_->file.rollBack();
    interrupted_ = session_->file.interrupted();
    session_.reset();
}

bool ArchiveUpdate::stopIfInterrupted() {
    if (!session_ || !session_->file.interruptedNow()) return false;
    abandon();
    return true;
}

bool ArchiveUpdate::fail(int error) {
    reportArchive(reporter_, ReportKind::updateWriteFailed, session_->path.c_str(), error);
    abandon();
    return false;
}

bool ArchiveUpdate::stop() {
    abandon();
    return false;
}

bool ArchiveUpdate::checkEntriesAgainstIndex(uint64_t indexEnd) const {
    const Session& s = *session_;
    for (const TableEntry& entry : target_.entries()) {
        if (isDirectory(entry)) continue;
        const uint64_t start = entry.offset;
        const uint64_t end = start + entry.alignedLength;
        if (end > s.file.end() || (start < indexEnd && end > s.oldIndexStart)) {
            reportEntry(reporter_, ReportKind::targetEntryOutside, s.path.c_str(), entry.name);
            return false;
        }
    }
    return true;
}

bool ArchiveUpdate::readHeader() {
    Session& s = *session_;
    uint8_t header[kHeaderSize];
    if (!s.file.read(0, header, sizeof header)) {
        reportArchive(reporter_, ReportKind::updateReadFailed, session_->path.c_str(), s.file.lastError());
        return false;
    }
    const GrfHeader fields = parseGrfHeader(header);
    s.oldIndexStart = kHeaderSize + static_cast<uint64_t>(fields.indexOffset);
    s.countBias = fields.countBias;
    // A version-1 index runs to the end of the file; a version-2 one is its
    // two lengths and the compressed records.
    uint64_t indexEnd = s.file.end();
    if (s.family == kVersion2Family) {
        uint8_t sizes[kVersion2IndexHead];
        if (s.oldIndexStart + sizeof sizes > s.file.end() || !s.file.read(s.oldIndexStart, sizes, sizeof sizes)) {
            reportArchive(reporter_, ReportKind::updateReadFailed, session_->path.c_str(), s.file.lastError());
            return false;
        }
        indexEnd = version2IndexEnd(s.oldIndexStart, readLe32(sizes));
    }
    return checkEntriesAgainstIndex(indexEnd);
}

bool ArchiveUpdate::openForUpdate(bool appendAtEnd) {
    abandon();
    const OpenedArchive& archive = target_.archive(0);
    session_ = std::make_unique<Session>(target_, reporter_, appendAtEnd);
    session_->path = archive.path;
    session_->family = versionFamily(static_cast<uint32_t>(archive.version));
    // Nothing is ever written into an archive without a GRF index.
    if (!hasGrfIndex(session_->family)) return true;
    if (session_->file.begin(session_->path) && readHeader()) return true;
    session_.reset();  // nothing was written
    return false;
}

std::vector<uint64_t> ArchiveUpdate::finalSpans() const {
    const NewTable& table = session_->table;
    std::vector<uint64_t> spans;
    spans.reserve(table.sizeBound());
    table.forEach([&spans](const TableEntry& entry) {
        if (!isDirectory(entry)) spans.push_back(FreeSpaceIndex::key(entry.offset, entry.alignedLength));
    });
    return spans;
}

uint32_t ArchiveUpdate::findFreeSpace(uint32_t size) {
    Session& s = *session_;
    if (!s.freeSpace) {
        platform::checkAllocation();
        s.freeSpace = std::make_unique<FreeSpaceIndex>(finalSpans());
        platform::releaseFreedMemory();
    }
    return s.freeSpace->find(size);
}

uint32_t ArchiveUpdate::findIndexSpace(uint32_t size) const {
    // Without placements before it (an entry removal), the index's is the
    // only request: one pass over the spans sorted while it deflated answers it.
    const Session& s = *session_;
    return s.freeSpace ? s.freeSpace->find(size) : findFreeSpaceInSorted(s.indexSpans, size);
}

bool ArchiveUpdate::encode(const char* name, const uint8_t* data, uint32_t length, uint32_t& compressedLength,
                           uint32_t& alignedLength) {
    Session& s = *session_;
    bool encoded = false;
    try {
        platform::checkAllocation();
        encoded = encodeEntryData(name, data, length, s.family, s.encoded, compressedLength, alignedLength);
    } catch (const std::bad_alloc&) {
        encoded = false;  // no memory for the compressed bytes
    }
    if (encoded) return true;
    reportEntry(reporter_, ReportKind::entryCompressFailed, s.path.c_str(), name);
    return stop();
}

bool ArchiveUpdate::placeData(const char* name, uint32_t alignedLength, uint64_t& position) {
    Session& s = *session_;
    // The entry this one replaces still counts as used here.
    try {
        position = findFreeSpace(alignedLength);
    } catch (const std::bad_alloc&) {
        return fail(ENOMEM);  // no memory for the free space's index
    }
    if (position == 0) {
        position = s.appendAtEnd ? s.file.end() : s.oldIndexStart;
        s.appendAtEnd = true;
    }
    if (position + alignedLength <= kArchiveSizeLimit) return true;
    reportEntry(reporter_, ReportKind::archiveTooLarge, s.path.c_str(), name);
    return stop();
}

bool ArchiveUpdate::recordPlaced(const ArchiveEntry& record) {
    Session& s = *session_;
    try {
        // A record the new index holds already changes: it is built again at the end.
        if (s.index && std::strcmp(record.name, s.index->settled.name.c_str()) < 0) s.rebuildIndex = true;
        const std::optional<DataSpan> freed = s.table.put(record);
        if (s.freeSpace) {
            // The old place becomes free only now, after the new one was chosen.
            if (freed) s.freeSpace->erase(freed->offset, freed->length);
            if (!isDirectory(record)) s.freeSpace->insert(record.offset, record.alignedLength);
        }
    } catch (const std::bad_alloc&) {
        return fail(ENOMEM);  // no memory for the entry's record
    }
    return true;
}

bool ArchiveUpdate::putEntryData(const char* name, const uint8_t* data, uint32_t length) {
    if (!session_) return false;
    if (!hasGrfIndex(session_->family)) return true;
    uint32_t compressedLength = 0;
    uint32_t alignedLength = 0;
    uint64_t position = 0;
    if (!encode(name, data, length, compressedLength, alignedLength) || !placeData(name, alignedLength, position)) {
        return false;
    }
    Session& s = *session_;
    if (!s.file.write(position, s.encoded.data(), alignedLength)) return stop();
    const uint8_t flags = placedFileFlags(s.family, name, Placement::inPlace);
    return recordPlaced(
        placedEntry(name, compressedLength, alignedLength, length, flags, static_cast<uint32_t>(position)));
}

void ArchiveUpdate::keepOnly(std::vector<uint32_t> positions) {
    if (!session_) return;
    Session& s = *session_;
    if (s.index) s.rebuildIndex = true;
    s.table.keepOnly(target_, std::move(positions));
    s.freeSpace.reset();
}

void ArchiveUpdate::spillToScratch() {
    Session& s = *session_;
    IndexScratch& scratch = s.scratch;
    if (!scratch.file) {
        // Without a scratch file the stream stays in memory.
        scratch.file = std::make_unique<platform::ReplacementFile>();
        if (!scratch.file->begin(s.path)) {
            scratch.file.reset();
            return;
        }
    }
    s.index->builder.spill = [&scratch](const uint8_t* bytes, size_t length) {
        if (!scratch.file->file().writeAt(scratch.length, bytes, length)) {
            scratch.error = scratch.file->file().lastError();
            return false;
        }
        scratch.length += length;
        return true;
    };
}

bool ArchiveUpdate::startIndex() {
    Session& s = *session_;
    if (s.index) return true;
    uint64_t rawLength = 0;
    s.table.forEach([&](const TableEntry& entry) { rawLength += indexRecordLength(s.family, entry); });
    s.index = std::make_unique<IndexDraft>();
    s.scratch.length = 0;
    if (s.family == kVersion2Family && rawLength >= kSpillFrom) spillToScratch();
    beginIndex(s.index->builder, s.family, rawLength, IndexDeflate::oneStreamAside);
    return !s.index->builder.failed;
}

void ArchiveUpdate::addRecords(const char* below) {
    IndexDraft& index = *session_->index;
    IndexBuilder& builder = index.builder;
    // The table holds absolute offsets; the index counts from the end of the header.
    session_->table.walk(index.settled, below, [&builder](const TableEntry& entry) {
        addIndexRecord(builder, entry, entry.offset - static_cast<uint32_t>(kHeaderSize));
    });
}

void ArchiveUpdate::settleBelow(const char* name) {
    if (!session_) return;
    Session& s = *session_;
    if (!s.table.isInNameOrder() || s.rebuildIndex || !hasGrfIndex(s.family)) return;
    if (s.index && std::strcmp(name, s.index->settled.name.c_str()) <= 0) return;
    try {
        platform::checkAllocation();
        if (!startIndex()) {
            s.rebuildIndex = true;  // built again at the end, where a failure is reported
            return;
        }
        addRecords(name);
    } catch (const std::bad_alloc&) {
        s.rebuildIndex = true;
    }
}

bool ArchiveUpdate::sortIndexSpans() {
    Session& s = *session_;
    try {
        s.indexSpans = finalSpans();
        sortSpanKeys(s.indexSpans);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void ArchiveUpdate::addLastRecords() {
    // Without placements (an entry removal) the index's place is chosen from
    // the sorted spans: sorted here while the records are added and deflated.
    const bool wantSpans = !session_->freeSpace && session_->family == kVersion2Family;
    bool spansSorted = true;
    {
        WorkPool spans(wantSpans && threadsToUse(0) > 1 ? 1 : 0, 1);
        if (wantSpans) spans.submit([this, &spansSorted] { spansSorted = sortIndexSpans(); });
        addRecords(nullptr);
    }
    if (!spansSorted) throw std::bad_alloc();
}

bool ArchiveUpdate::buildIndex(BuiltIndex& built) {
    Session& s = *session_;
    if (s.rebuildIndex) s.index.reset();
    bool done = false;
    try {
        platform::checkAllocation();
        if (startIndex()) {
            addLastRecords();
            done = finishIndex(s.index->builder, built.block);
            built.count = s.index->builder.count;
            built.spilled = static_cast<bool>(s.index->builder.spill);
        }
    } catch (const std::bad_alloc&) {
        done = false;  // no memory for the index
    }
    s.index.reset();
    if (s.scratch.error != 0) return fail(s.scratch.error);
    if (!done) {
        reportArchive(reporter_, ReportKind::indexCompressFailed, session_->path.c_str());
        return stop();
    }
    built.length = built.block.size() + (built.spilled ? s.scratch.length : 0);
    return true;
}

uint64_t ArchiveUpdate::version1IndexPlace(uint64_t length) const {
    // A version-1 index must end the file.
    const Session& s = *session_;
    if (s.appendAtEnd) return s.file.end();
    // A shorter index is moved so that it still ends the file.
    const int64_t signedLength = static_cast<int64_t>(length);
    const int64_t end = static_cast<int64_t>(s.file.end());
    const int64_t oldStart = static_cast<int64_t>(s.oldIndexStart);
    return signedLength < end - oldStart ? static_cast<uint64_t>(end - signedLength) : s.oldIndexStart;
}

bool ArchiveUpdate::placeIndex(const BuiltIndex& index, uint64_t& position) {
    Session& s = *session_;
    if (s.family == kVersion1Family) {
        position = version1IndexPlace(index.length);
    } else {
        position = index.length > UINT32_MAX ? 0 : findIndexSpace(static_cast<uint32_t>(index.length));
        if (position == 0) position = s.file.end();
    }
    if (position >= kHeaderSize && position - kHeaderSize <= UINT32_MAX) return true;
    reportArchive(reporter_, ReportKind::indexBeyondLimit, session_->path.c_str());
    return stop();
}

bool ArchiveUpdate::copyScratch(uint64_t position) {
    Session& s = *session_;
    IndexScratch& scratch = s.scratch;
    std::vector<uint8_t> piece;
    try {
        platform::checkAllocation();
        piece.resize(static_cast<size_t>(std::min<uint64_t>(kCopyPiece, scratch.length)));
    } catch (const std::bad_alloc&) {
        return fail(ENOMEM);
    }
    for (uint64_t at = 0; at < scratch.length;) {
        const size_t now = static_cast<size_t>(std::min<uint64_t>(piece.size(), scratch.length - at));
        if (!scratch.file->file().readAt(at, piece.data(), now)) {
            const int error = scratch.file->file().lastError();
            return fail(error != 0 ? error : EIO);
        }
        if (!s.file.write(position + at, piece.data(), now)) return stop();
        at += now;
    }
    return true;
}

bool ArchiveUpdate::writeIndexAndCommit(const BuiltIndex& index, uint64_t position) {
    Session& s = *session_;
    uint8_t fields[kIndexFieldsLength];
    indexHeaderFields(fields, s.family, static_cast<uint32_t>(position - kHeaderSize), index.count, s.countBias);
    if (!s.file.write(position, index.block.data(), index.block.size())) return stop();
    if (index.spilled && !copyScratch(position + index.block.size())) return false;
    s.scratch.file.reset();
    // The header's index fields are the last write: they make the new index the archive's.
    if (!s.file.commit(kIndexOffsetField, fields, sizeof fields)) return stop();
    const uint64_t end = s.file.end();
    s.freeSpace.reset();
    s.table.commitTo(target_);
    target_.setArchiveSize(0, end);
    session_.reset();
    return true;
}

bool ArchiveUpdate::finishUpdate() {
    if (!session_) return true;
    if (!hasGrfIndex(session_->family)) {
        session_.reset();
        return true;
    }
    // The batch of writes goes out first: its bytes are not held beside the
    // new index.
    if (!session_->file.writeBatch()) return stop();
    platform::releaseFreedMemory();
    BuiltIndex index;
    uint64_t position = 0;
    return buildIndex(index) && placeIndex(index, position) && writeIndexAndCommit(index, position);
}

}  // namespace varnol
