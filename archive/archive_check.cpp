#include "archive/archive_check.h"

#include <algorithm>
#include <new>

#include "archive/byte_source.h"
#include "archive/grf_format.h"
#include "archive/stored_runs.h"
#include "archive/trailer_reader.h"
#include "common/bytes.h"
#include "pipeline/ordered_window.h"
#include "pipeline/work_pool.h"
#include "platform/file.h"

namespace varnol {

namespace {

// Entries handed to a thread at a time.
constexpr size_t kChunk = 32;
// Below this many entries, or this many stored bytes, one thread does it all.
constexpr size_t kThreadedEntries = 256;
constexpr uint64_t kThreadedBytes = uint64_t{4} << 20;
// Chunks that may be read ahead of the next one to report, per thread: what
// waits to be reported stays this small however many entries are damaged.
constexpr size_t kAheadPerThread = 4;

void (*beforeReadsHook)(void* context, int archive) = nullptr;
void* beforeReadsContext = nullptr;

// What the read of one entry reported when it failed.
struct Damage {
    uint32_t position = 0;  // in the reader's table
    ReportKind cause = ReportKind::entryReadFailed;
    int error = 0;
    uint64_t count = 0;
    uint64_t limit = 0;
};

// The failures of one chunk of entries: room for all of them, so reading
// threads never allocate for what they find.
struct ChunkResult {
    bool done = false;
    size_t count = 0;
    Damage damages[kChunk];
};

// What one reading thread reads with: the entry's data and stored bytes.
struct Scratch {
    EntryBuffer buffer;
    std::vector<uint8_t> stored;
    std::vector<FileSpan> spans;
    StoredRuns runs;  // a chunk's stored bytes, read in runs
};

// The reads of one archive's entries, in chunks taken in order by the
// workers of a pool and by the calling thread, which hands on every chunk's
// failures in chunk order as soon as the chunks before it are done; no chunk
// is read too far ahead of that.
class ChunkedReads {
public:
    ChunkedReads(const ArchiveReader& reader, const OpenedArchive& archive, const std::vector<uint32_t>& jobs,
                 unsigned threads)
        : reader_(reader),
          archive_(archive),
          jobs_(jobs),
          chunks_((jobs.size() + kChunk - 1) / kChunk),
          limits_(windowLimits(threads)),
          slots_(OrderedWindow::slotsFor(chunks_, limits_)),
          pool_(std::max(1u, threads) - 1, std::max(1u, threads)),
          scratch_(pool_.workers() + 1),
          window_(pool_, chunks_, limits_,
                  [this](size_t chunk, size_t slot, unsigned lane) { read(chunk, scratch_[lane], slots_[slot]); }) {}

    // Gives every failure to take, in order; handed hears of each chunk once
    // its failures are taken. The helpers stop however this ends.
    template <typename Take, typename Handed>
    void drive(Take take, Handed handed) {
        struct Stop {
            OrderedWindow& window;
            ~Stop() { window.stop(); }
        } stop{window_};
        window_.start();
        size_t slot = 0;
        for (size_t chunk = 0; window_.next(slot); ++chunk) {
            const ChunkResult& result = slots_[slot];
            for (size_t i = 0; i < result.count; ++i) take(result.damages[i]);
            handed(chunk);
            window_.release();
        }
    }

private:
    static WindowLimits windowLimits(unsigned threads) {
        WindowLimits limits;
        limits.items = std::max(1u, threads) * kAheadPerThread;
        limits.eager = true;  // a chunk is a good share of work: a free worker starts at once
        return limits;
    }

    void read(size_t chunk, Scratch& scratch, ChunkResult& result) {
        Damage last;
        Reporter capture;
        capture.context = &last;
        capture.report = [](void* context, const Report& event) {
            Damage& damage = *static_cast<Damage*>(context);
            damage.cause = event.kind;
            damage.error = event.error;
            damage.count = event.count;
            damage.limit = event.limit;
        };
        result.count = 0;
        const size_t end = std::min(jobs_.size(), (chunk + 1) * kChunk);
        // The chunk's neighbouring stored bytes are read together, the
        // entries then one by one in the chunk's order.
        scratch.spans.clear();
        try {
            for (size_t i = chunk * kChunk; i < end; ++i) {
                const TableEntry& entry = reader_.entryAt(jobs_[i]);
                scratch.spans.push_back(FileSpan{entry.offset, uint64_t{entry.offset} + entry.alignedLength});
            }
        } catch (const std::bad_alloc&) {
            scratch.spans.clear();  // no room to plan: each entry is read alone
        }
        scratch.runs.gather(fileSource(archive_.file, archive_.size), scratch.spans);
        const ByteSource source = scratch.runs.source();
        for (size_t i = chunk * kChunk; i < end; ++i) {
            last = Damage();
            const TableEntry& entry = reader_.entryAt(jobs_[i]);
            bool read = false;
            try {
                read = readEntryFrom(source, archive_.version, entry, scratch.buffer, scratch.stored, capture,
                                     archive_.path.c_str());
            } catch (const std::bad_alloc&) {
                // The read's own buffers are asked for without throwing;
                // should anything else run out, it still stays this entry's
                // report, not the end of the thread.
                last.cause = ReportKind::allocationFailed;
                last.count = entry.realLength;
            }
            if (!read) {
                last.position = jobs_[i];
                result.damages[result.count++] = last;
            }
        }
    }

    const ArchiveReader& reader_;
    const OpenedArchive& archive_;
    const std::vector<uint32_t>& jobs_;
    const size_t chunks_;
    const WindowLimits limits_;
    std::vector<ChunkResult> slots_;  // chunk k is filed in slot k % the window's slots
    WorkPool pool_;                   // the helpers; the calling thread reads too
    std::vector<Scratch> scratch_;    // one per lane of the window
    OrderedWindow window_;
};

unsigned threadsFor(unsigned asked, size_t entries, uint64_t storedBytes) {
    if (asked == 0) {
        if (entries < kThreadedEntries || storedBytes < kThreadedBytes) return 1;
        asked = threadsToUse(0);
    }
    const size_t chunks = (entries + kChunk - 1) / kChunk;
    return static_cast<unsigned>(std::max<size_t>(1, std::min<size_t>(asked, chunks)));
}

void sortSpans(std::vector<FileSpan>& spans) {
    std::sort(spans.begin(), spans.end(), [](const FileSpan& a, const FileSpan& b) {
        return a.start != b.start ? a.start < b.start : a.end < b.end;
    });
}

// uncoveredBytes of spans sorted by start.
uint64_t uncoveredInSorted(const std::vector<FileSpan>& spans, uint64_t size) {
    uint64_t covered = 0;
    uint64_t reached = 0;  // every byte before this is counted
    for (const FileSpan& span : spans) {
        const uint64_t start = std::max(span.start, reached);
        const uint64_t end = std::min(span.end, size);
        if (end > start) {
            covered += end - start;
            reached = end;
        }
    }
    return size - covered;
}

// overlappingSpans of spans sorted by start, then end.
uint64_t overlappingInSorted(const std::vector<FileSpan>& spans) {
    // A span overlaps an earlier one exactly when it starts before the
    // furthest end so far; the span that reaches furthest overlaps it too.
    std::vector<bool> overlaps(spans.size(), false);
    constexpr size_t kNone = SIZE_MAX;
    size_t furthest = kNone;
    for (size_t i = 0; i < spans.size(); ++i) {
        if (spans[i].end <= spans[i].start) continue;  // empty: overlaps nothing
        if (furthest != kNone && spans[i].start < spans[furthest].end) {
            overlaps[i] = true;
            overlaps[furthest] = true;
        }
        if (furthest == kNone || spans[i].end > spans[furthest].end) furthest = i;
    }
    return static_cast<uint64_t>(std::count(overlaps.begin(), overlaps.end(), true));
}

// Measures the layout of one archive whose file entries are at positions of
// the table. False when there is no memory for it.
bool measureLayout(const ArchiveReader& reader, const OpenedArchive& archive, const std::vector<uint32_t>& positions,
                   ArchiveCheck& check) {
    try {
        const std::vector<FileSpan> structure = structureOf(fileSource(archive.file, archive.size), archive.version);
        std::vector<FileSpan> spans;
        spans.reserve(positions.size() + structure.size());
        for (const uint32_t position : positions) {
            const TableEntry& entry = reader.entryAt(position);
            spans.push_back(FileSpan{entry.offset, uint64_t{entry.offset} + entry.alignedLength});
        }
        sortSpans(spans);
        check.overlapping = overlappingInSorted(spans);
        for (const FileSpan& span : structure) {
            const auto at = std::upper_bound(spans.begin(), spans.end(), span.start,
                                             [](uint64_t start, const FileSpan& s) { return start < s.start; });
            spans.insert(at, span);
        }
        check.deadBytes = uncoveredInSorted(spans, archive.size);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// How far the check of all archives has come, for the reporter's progress.
struct CheckProgress {
    uint64_t done = 0;
    uint64_t total = 0;
    uint64_t bytesDone = 0;
    uint64_t bytesTotal = 0;
};

// Reads every entry at positions, reporting the damaged ones in order.
void readEntries(const ArchiveReader& reader, int index, const std::vector<uint32_t>& positions, unsigned threads,
                 const Reporter& reporter, ArchiveCheck& check, CheckProgress& progress) {
    const OpenedArchive& archive = reader.archive(index);
    uint64_t storedBytes = 0;
    for (const uint32_t position : positions) storedBytes += reader.entryAt(position).alignedLength;
    const unsigned count = threadsFor(threads, positions.size(), storedBytes);
    ChunkedReads reads(reader, archive, positions, count);
    reads.drive([&](const Damage& damage) {
        const TableEntry& entry = reader.entryAt(damage.position);
        ++check.damaged;
        reportEntryDamaged(reporter, archive.path.c_str(), entry.name, damage.cause, damage.error, damage.count,
                           damage.limit);
    }, [&](size_t chunk) {
        const size_t end = std::min(positions.size(), (chunk + 1) * kChunk);
        for (size_t i = chunk * kChunk; i < end; ++i) progress.bytesDone += reader.entryAt(positions[i]).alignedLength;
        progress.done += end - chunk * kChunk;
        reportProgress(reporter, progress.done, progress.total, progress.bytesDone, progress.bytesTotal);
    });
}

}  // namespace

void setBeforeReadsHook(void (*hook)(void* context, int archive), void* context) {
    beforeReadsHook = hook;
    beforeReadsContext = context;
}

std::vector<FileSpan> structureOf(const ByteSource& source, int32_t version) {
    const uint64_t size = source.size;
    std::vector<FileSpan> spans;
    uint8_t head[kHeaderSize];
    const bool hasHeader = version != kPakVersion && size >= kHeaderSize && readSource(source, 0, head, kHeaderSize) &&
                           hasArchiveMagic(head, kHeaderSize);
    if (hasHeader) spans.push_back(FileSpan{0, kHeaderSize});
    const uint32_t family = versionFamily(static_cast<uint32_t>(version));
    if (version == kPakVersion || family == 0) {
        // The index runs from where the trailer says up to the end, trailer included.
        uint8_t offset[4];
        uint64_t start = 0;
        if (size >= kTrailerSize && readSource(source, size - kTrailerSize, offset, 4)) {
            start = std::min<uint64_t>(readLe32(offset), size - kTrailerSize);
        }
        spans.push_back(FileSpan{start, size});
        return spans;
    }
    if (!hasHeader) {
        spans.push_back(FileSpan{0, size});
        return spans;
    }
    const uint64_t indexStart = kHeaderSize + uint64_t{parseGrfHeader(head).indexOffset};
    if (family == kVersion1Family) {
        spans.push_back(FileSpan{indexStart, size});
    } else if (family == kVersion2Family) {
        uint8_t lengths[4];
        uint64_t end = size;
        if (readSource(source, indexStart, lengths, 4)) end = std::min<uint64_t>(size, version2IndexEnd(indexStart, readLe32(lengths)));
        spans.push_back(FileSpan{indexStart, end});
    } else {
        spans.push_back(FileSpan{kHeaderSize, size});  // no index is read: nothing here is known to be unused
    }
    return spans;
}

uint64_t uncoveredBytes(std::vector<FileSpan> spans, uint64_t size) {
    sortSpans(spans);
    return uncoveredInSorted(spans, size);
}

uint64_t overlappingSpans(std::vector<FileSpan> spans) {
    sortSpans(spans);
    return overlappingInSorted(spans);
}

std::vector<ArchiveCheck> checkArchives(const ArchiveReader& reader, unsigned threads, const Reporter& reporter) {
    const size_t archives = static_cast<size_t>(reader.archiveCount());
    std::vector<ArchiveCheck> checks(archives);
    for (size_t a = 0; a < archives; ++a) checks[a].indexDamaged = reader.archive(static_cast<int>(a)).indexDamaged;

    // The positions of each archive's file entries, in name order, in lists
    // sized once.
    std::vector<size_t> counts(archives, 0);
    const auto included = [archives](const TableEntry& entry) {
        return !isDirectory(entry) && entry.archiveIndex < archives;
    };
    for (const TableEntry& entry : reader.entries()) {
        if (included(entry)) ++counts[entry.archiveIndex];
    }
    std::vector<std::vector<uint32_t>> positions(archives);
    std::vector<bool> noRoom(archives, false);
    for (size_t a = 0; a < archives; ++a) {
        try {
            positions[a].reserve(counts[a]);
        } catch (const std::bad_alloc&) {
            noRoom[a] = true;
        }
    }
    for (size_t i = 0; i < reader.entryCount(); ++i) {
        const TableEntry& entry = reader.entryAt(i);
        if (included(entry) && !noRoom[entry.archiveIndex]) {
            positions[entry.archiveIndex].push_back(static_cast<uint32_t>(i));
        }
    }

    CheckProgress progress;
    for (size_t a = 0; a < archives; ++a) progress.total += positions[a].size();
    for (size_t a = 0; a < archives; ++a) {
        for (const uint32_t position : positions[a]) progress.bytesTotal += reader.entryAt(position).alignedLength;
    }
    for (size_t a = 0; a < archives; ++a) {
        const OpenedArchive& archive = reader.archive(static_cast<int>(a));
        ArchiveCheck& check = checks[a];
        if (noRoom[a] || !measureLayout(reader, archive, positions[a], check)) {
            check.outOfMemory = true;
            reportAllocationFailed(reporter, AllocationSite::archiveCheck, archive.path.c_str(),
                                   counts[a] * sizeof(FileSpan));
            continue;
        }
        check.entriesChecked = positions[a].size();
        if (beforeReadsHook != nullptr) beforeReadsHook(beforeReadsContext, static_cast<int>(a));
        try {
            readEntries(reader, static_cast<int>(a), positions[a], threads, reporter, check, progress);
        } catch (const std::bad_alloc&) {
            // No room for the reads' few chunks: what was reported stands.
            check.outOfMemory = true;
            reportAllocationFailed(reporter, AllocationSite::archiveCheck, archive.path.c_str(), 0);
        }
        std::vector<uint32_t>().swap(positions[a]);
    }
    return checks;
}

}  // namespace varnol
