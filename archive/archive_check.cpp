#include "archive/archive_check.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "archive/byte_source.h"
#include "archive/grf_format.h"
#include "archive/trailer_reader.h"
#include "common/bytes.h"
#include "platform/file.h"

namespace {

// Entries handed to a thread at a time.
constexpr size_t kChunk = 32;
// Below this many entries, or this many stored bytes, one thread does it all.
constexpr size_t kThreadedEntries = 256;
constexpr uint64_t kThreadedBytes = uint64_t{4} << 20;

// What the read of one entry reported when it failed.
struct Damage {
    size_t job = 0;  // position in the list of jobs
    ReportKind cause = ReportKind::entryReadFailed;
    int error = 0;
    uint64_t count = 0;
    uint64_t limit = 0;
};

struct Job {
    uint32_t position;  // in the reader's table
};

// One reading thread: its own handles on the archives, its own buffers, and
// the failures it met.
class Worker {
public:
    Worker(const ArchiveReader& reader, const std::vector<Job>& jobs, std::atomic<size_t>& next)
        : reader_(reader), jobs_(jobs), next_(next), files_(static_cast<size_t>(reader.archiveCount())),
          opened_(files_.size(), false) {}

    void run() {
        Reporter capture;
        capture.context = &last_;
        capture.report = [](void* context, const Report& event) {
            Damage& damage = *static_cast<Damage*>(context);
            damage.cause = event.kind;
            damage.error = event.error;
            damage.count = event.count;
            damage.limit = event.limit;
        };
        for (;;) {
            const size_t first = next_.fetch_add(kChunk);
            if (first >= jobs_.size()) break;
            const size_t end = std::min(first + kChunk, jobs_.size());
            for (size_t i = first; i < end; ++i) {
                if (!read(jobs_[i], capture)) {
                    last_.job = i;
                    damages_.push_back(last_);
                }
            }
        }
    }

    std::vector<Damage>& damages() { return damages_; }

private:
    bool read(const Job& job, const Reporter& capture) {
        const ArchiveEntry& entry = reader_.entryAt(job.position);
        const OpenedArchive& archive = reader_.archive(entry.archiveIndex);
        platform::File& file = files_[entry.archiveIndex];
        if (!opened_[entry.archiveIndex]) {
            opened_[entry.archiveIndex] = true;
            file.openForReading(archive.path);
        }
        last_ = Damage();
        if (!file.isOpen()) {
            last_.cause = ReportKind::entryReadFailed;
            last_.error = file.lastError();
            return false;
        }
        const ByteSource source = fileSource(file, archive.size);
        return readEntryFrom(source, archive.version, entry, buffer_, stored_, capture, archive.path.c_str());
    }

    const ArchiveReader& reader_;
    const std::vector<Job>& jobs_;
    std::atomic<size_t>& next_;
    std::vector<platform::File> files_;
    std::vector<bool> opened_;
    EntryBuffer buffer_;
    std::vector<uint8_t> stored_;
    Damage last_;
    std::vector<Damage> damages_;
};

// Reads every job on up to threads threads (the calling one among them);
// the failures in job order.
std::vector<Damage> readAll(const ArchiveReader& reader, const std::vector<Job>& jobs, unsigned threads) {
    std::atomic<size_t> next{0};
    std::vector<std::unique_ptr<Worker>> workers;
    for (unsigned i = 0; i < threads; ++i) workers.push_back(std::make_unique<Worker>(reader, jobs, next));
    std::vector<std::thread> running;
    for (unsigned i = 1; i < threads; ++i) {
        try {
            running.emplace_back([worker = workers[i].get()] { worker->run(); });
        } catch (...) {
            break;  // fewer threads than asked: the others take their share
        }
    }
    workers[0]->run();
    for (std::thread& thread : running) thread.join();
    std::vector<Damage> all;
    for (const auto& worker : workers) all.insert(all.end(), worker->damages().begin(), worker->damages().end());
    std::sort(all.begin(), all.end(), [](const Damage& a, const Damage& b) { return a.job < b.job; });
    return all;
}

unsigned threadsFor(unsigned asked, size_t entries, uint64_t storedBytes) {
    if (asked == 0) {
        if (entries < kThreadedEntries || storedBytes < kThreadedBytes) return 1;
        asked = std::max(1u, std::thread::hardware_concurrency());
    }
    const size_t chunks = (entries + kChunk - 1) / kChunk;
    return static_cast<unsigned>(std::max<size_t>(1, std::min<size_t>(asked, chunks)));
}

}  // namespace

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
    const uint64_t indexStart = kHeaderSize + uint64_t{readLe32(head + 30)};
    if (family == kVersion1Family) {
        spans.push_back(FileSpan{indexStart, size});
    } else if (family == kVersion2Family) {
        uint8_t lengths[4];
        uint64_t end = size;
        if (readSource(source, indexStart, lengths, 4)) end = std::min<uint64_t>(size, indexStart + 8 + readLe32(lengths));
        spans.push_back(FileSpan{indexStart, end});
    } else {
        spans.push_back(FileSpan{kHeaderSize, size});  // no index is read: nothing here is known to be unused
    }
    return spans;
}

uint64_t uncoveredBytes(std::vector<FileSpan> spans, uint64_t size) {
    std::sort(spans.begin(), spans.end(), [](const FileSpan& a, const FileSpan& b) { return a.start < b.start; });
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

uint64_t overlappingSpans(std::vector<FileSpan> spans) {
    spans.erase(std::remove_if(spans.begin(), spans.end(), [](const FileSpan& s) { return s.end <= s.start; }),
                spans.end());
    std::sort(spans.begin(), spans.end(), [](const FileSpan& a, const FileSpan& b) {
        return a.start != b.start ? a.start < b.start : a.end < b.end;
    });
    // A span overlaps an earlier one exactly when it starts before the
    // furthest end so far; the span that reaches furthest overlaps it too.
    std::vector<bool> overlaps(spans.size(), false);
    size_t furthest = 0;
    for (size_t i = 1; i < spans.size(); ++i) {
        if (spans[i].start < spans[furthest].end) {
            overlaps[i] = true;
            overlaps[furthest] = true;
        }
        if (spans[i].end > spans[furthest].end) furthest = i;
    }
    return static_cast<uint64_t>(std::count(overlaps.begin(), overlaps.end(), true));
}

std::vector<ArchiveCheck> checkArchives(const ArchiveReader& reader, unsigned threads, const Reporter& reporter) {
    const size_t archives = static_cast<size_t>(reader.archiveCount());
    std::vector<ArchiveCheck> checks(archives);
    std::vector<std::vector<FileSpan>> spans(archives);

    // Jobs archive by archive, in name order within each.
    std::vector<std::vector<uint32_t>> positions(archives);
    uint64_t storedBytes = 0;
    for (size_t i = 0; i < reader.entryCount(); ++i) {
        const ArchiveEntry& entry = reader.entryAt(i);
        if (isDirectory(entry) || entry.archiveIndex >= archives) continue;
        positions[entry.archiveIndex].push_back(static_cast<uint32_t>(i));
        spans[entry.archiveIndex].push_back(FileSpan{entry.offset, uint64_t{entry.offset} + entry.alignedLength});
        storedBytes += entry.alignedLength;
    }
    std::vector<Job> jobs;
    jobs.reserve(reader.entryCount());
    for (const std::vector<uint32_t>& list : positions) {
        for (const uint32_t position : list) jobs.push_back(Job{position});
    }

    for (size_t a = 0; a < archives; ++a) {
        const OpenedArchive& archive = reader.archive(static_cast<int>(a));
        ArchiveCheck& check = checks[a];
        check.entriesChecked = positions[a].size();
        check.indexDamaged = archive.indexDamaged;
        check.overlapping = overlappingSpans(spans[a]);
        std::vector<FileSpan> used = structureOf(fileSource(archive.file, archive.size), archive.version);
        used.insert(used.end(), spans[a].begin(), spans[a].end());
        check.deadBytes = uncoveredBytes(std::move(used), archive.size);
    }

    const std::vector<Damage> damages = readAll(reader, jobs, threadsFor(threads, jobs.size(), storedBytes));
    for (const Damage& damage : damages) {
        const ArchiveEntry& entry = reader.entryAt(jobs[damage.job].position);
        ++checks[entry.archiveIndex].damaged;
        Report event;
        event.kind = ReportKind::entryDamaged;
        event.file = reader.archive(entry.archiveIndex).path.c_str();
        event.entry = entry.name;
        event.cause = damage.cause;
        event.error = damage.error;
        event.count = damage.count;
        event.limit = damage.limit;
        report(reporter, event);
    }
    return checks;
}
