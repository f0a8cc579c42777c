#include "archive/entry_removal.h"

#include "archive/byte_source.h"
#include "archive/read_ahead.h"
#include "pipeline/work_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <numeric>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace varnol {

namespace {

// Looks up, in another reader, the names of a walk down a table in name
// order: one pass down the other's table in step with the walk instead of a
// search for every name. Hits are few; for them the reader's own lookup picks
// the winner among equal names.
class DescendingLookup {
public:
    explicit DescendingLookup(const ArchiveReader& other) : other_(other), next_(other.entryCount()) {}

    // name is no greater than any name asked before.
    const TableEntry* find(const char* name) {
        while (next_ > 0) {
            const int order = std::strcmp(other_.entryAt(next_ - 1).name, name);
            if (order < 0) return nullptr;
            if (order == 0) return other_.findEntry(name);
            --next_;
        }
        return nullptr;
    }

private:
    const ArchiveReader& other_;
    size_t next_;  // the other's entries from here on are greater than the names asked
};

}  // namespace

bool dataEquals(const uint8_t* a, uint32_t aLength, const uint8_t* b, uint32_t bLength) {
    if (aLength != bLength) return false;
    return aLength == 0 || std::memcmp(a, b, aLength) == 0;
}

namespace {

// The entries of the base that have a counterpart in the other archive, in
// the walk's order (from the last to the first: the walk examines the base's
// entry at each position in turn, whatever it removes), with the reads the
// comparison of each will take.
struct Comparisons {
    std::vector<uint32_t> positions;          // of the base's entries compared
    std::vector<const TableEntry*> theirs;    // each one's counterpart
    std::vector<const TableEntry*> ours;      // mode 2: the base's entry of that name, or null
};

Comparisons comparisonsOf(const ArchiveReader& base, const ArchiveReader& other, int mode) {
    Comparisons found;
    DescendingLookup counterparts(other);
    for (size_t i = base.entryCount(); i-- > 0;) {
        const TableEntry& entry = base.entryAt(i);
        if (isDirectory(entry)) continue;
        const TableEntry* counterpart = counterparts.find(entry.name);
        if (counterpart == nullptr) continue;
        found.positions.push_back(static_cast<uint32_t>(i));
        found.theirs.push_back(counterpart);
        if (mode != 2) continue;
        // By name, like any lookup (the table has not changed).
        found.ours.push_back(base.findEntry(entry.name));
    }
    return found;
}

// An entry's stored bytes as they lie in its archive, undeciphered. False
// when they cannot be read or do not lie inside the archive.
bool readStoredBytes(const ArchiveReader& reader, const TableEntry& entry, std::vector<uint8_t>& into) {
    if (entry.archiveIndex >= reader.archiveCount()) return false;
    const OpenedArchive& archive = reader.archive(entry.archiveIndex);
    if (!archive.file.isOpen() || checkStoredPlace(entry, archive.version, archive.size) != StoredPlace::ok) {
        return false;
    }
    into.resize(entry.alignedLength);
    return readSource(fileSource(archive.file, archive.size), entry.offset, into.data(), entry.alignedLength);
}

// True when two entries of the same name are stored alike: in archives of
// the same version, with the same lengths and flags and the same stored
// bytes. Reading either then gives the same outcome, byte for byte, so once
// one has been read the other need not be.
bool storedAlike(const ArchiveReader& oneReader, const TableEntry& one, const ArchiveReader& otherReader,
                 const TableEntry& other, std::vector<uint8_t>& oneBytes, std::vector<uint8_t>& otherBytes) {
    if (one.compressedLength != other.compressedLength || one.alignedLength != other.alignedLength ||
        one.realLength != other.realLength || one.flags != other.flags ||
        one.archiveIndex >= oneReader.archiveCount() || other.archiveIndex >= otherReader.archiveCount() ||
        oneReader.archive(one.archiveIndex).version != otherReader.archive(other.archiveIndex).version) {
        return false;
    }
    return readStoredBytes(oneReader, one, oneBytes) && readStoredBytes(otherReader, other, otherBytes) &&
           std::memcmp(oneBytes.data(), otherBytes.data(), one.alignedLength) == 0;
}

// Mode 2: which comparisons have their two entries stored alike, judged on
// the pool's workers and this thread together.
std::vector<uint8_t> comparisonsStoredAlike(const ArchiveReader& base, const ArchiveReader& other,
                                            const Comparisons& compared, WorkPool& pool) {
    const size_t count = compared.ours.size();
    std::vector<uint8_t> alike(count, 0);
    std::atomic<size_t> next{0};
    const auto judge = [&] {
        std::vector<uint8_t> ourBytes;
        std::vector<uint8_t> theirBytes;
        for (size_t k = next++; k < count; k = next++) {
            const TableEntry* ours = compared.ours[k];
            alike[k] = ours != nullptr && storedAlike(base, *ours, other, *compared.theirs[k], ourBytes, theirBytes);
        }
    };
    std::mutex mutex;
    std::condition_variable ended;
    unsigned running = 0;
    const unsigned helpers = static_cast<unsigned>(std::min<size_t>(pool.workers(), count / 8));
    for (unsigned i = 0; i < helpers; ++i) {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            ++running;
        }
        try {
            pool.submit([&] {
                judge();
                const std::lock_guard<std::mutex> lock(mutex);
                --running;
                ended.notify_all();
            });
        } catch (...) {
            // No room for the task: this thread judges what is left.
            const std::lock_guard<std::mutex> lock(mutex);
            --running;
            break;
        }
    }
    judge();
    std::unique_lock<std::mutex> lock(mutex);
    ended.wait(lock, [&] { return running == 0; });
    return alike;
}

// The base must be a single archive whose index can be rewritten.
bool canRemoveFrom(ArchiveReader& base, const Reporter& reporter) {
    if (base.archiveCount() != 1) {
        const char* path = base.archiveCount() > 0 ? base.archive(0).path.c_str() : "";
        reportArchive(reporter, ReportKind::removalTargetNotAlone, path);
        return false;
    }
    return indexCanBeRewritten(base, reporter);
}

// Mode 2: an entry stored exactly as its counterpart has its contents too;
// only the others are read from the base as well.
std::vector<const TableEntry*> oursToRead(const std::vector<const TableEntry*>& ours,
                                          const std::vector<uint8_t>& alike) {
    std::vector<const TableEntry*> toRead;
    for (size_t k = 0; k < ours.size(); ++k) {
        if (ours[k] != nullptr && !alike[k]) toRead.push_back(ours[k]);
    }
    return toRead;
}

// The walk down the base's table that picks the entries to remove. The new
// index is left in the order the walk leaves it: from the last entry to the
// first, a removed entry's slot takes the current last one (which has been
// examined already, so every entry is examined exactly once, and in
// descending name order). The table itself stays as it is until the file
// is committed.
class RemovalWalk {
public:
    RemovalWalk(const ArchiveReader& base, ArchiveReader& other, int mode, const Reporter& reporter,
                Comparisons&& compared, std::vector<uint8_t>&& alike, WorkPool& pool)
        : base_(base),
          other_(other),
          mode_(mode),
          reporter_(reporter),
          positions_(std::move(compared.positions)),
          ourEntries_(std::move(compared.ours)),
          alike_(std::move(alike)),
          theirReads_(other, std::move(compared.theirs), pool),
          ourReads_(base, oursToRead(ourEntries_, alike_), pool) {}

    // Walks the whole table; a result when an interrupt or a cancel stops it.
    std::optional<UpdateResult> run(std::vector<uint32_t>& order, std::vector<std::string>& removed) {
        const size_t total = base_.entryCount();
        for (size_t i = total; i-- > 0;) {
            // Nothing is written yet: an interrupt or a cancel changes nothing.
            if (interruptRequested(reporter_)) return UpdateResult::interrupted;
            if (cancelRequested(reporter_)) return UpdateResult::notChanged;
            reportProgress(reporter_, total - i, total);
            if (step_ == positions_.size() || positions_[step_] != i) continue;
            if (!comparesEqual()) continue;
            removed.emplace_back(base_.entryAt(order[i]).name);
            order[i] = order.back();
            order.pop_back();
        }
        return std::nullopt;
    }

    bool readFailed() const { return readFailed_; }

private:
    // Compares the entry of the next comparison with its counterpart: true
    // when it is to be removed.
    bool comparesEqual() {
        const bool ourFound = mode_ == 2 && ourEntries_[step_] != nullptr;
        const bool ourAlike = mode_ == 2 && alike_[step_] != 0;
        ++step_;
        const bool theirsRead = theirReads_.take(theirs_, other_.reporter());
        if (!theirsRead || theirs_.length == 0) {
            readFailed_ = readFailed_ || !theirsRead;  // reported by the read; the entry is kept
            if (ourFound && !ourAlike) ourReads_.skip();
            return false;
        }
        if (mode_ != 2 || ourAlike) return true;
        if (!ourFound || !ourReads_.take(ours_, base_.reporter())) {
            readFailed_ = true;
            return false;
        }
        return dataEquals(ours_.bytes.get(), ours_.length, theirs_.bytes.get(), theirs_.length);
    }

    const ArchiveReader& base_;
    ArchiveReader& other_;
    const int mode_;
    const Reporter& reporter_;
    const std::vector<uint32_t> positions_;
    const std::vector<const TableEntry*> ourEntries_;
    const std::vector<uint8_t> alike_;
    ReadAhead theirReads_;
    ReadAhead ourReads_;
    EntryBuffer theirs_;
    EntryBuffer ours_;
    bool readFailed_ = false;
    size_t step_ = 0;  // the next comparison, in positions_
};

UpdateResult commitRemoval(ArchiveReader& base, const Reporter& reporter, std::vector<uint32_t>&& order,
                           const std::vector<std::string>& removed, bool readFailed) {
    ArchiveUpdate update(base, reporter);
    if (!update.openForUpdate(true)) return UpdateResult::notChanged;
    update.keepOnly(std::move(order));
    if (!update.finishUpdate()) return update.wasInterrupted() ? UpdateResult::interrupted : UpdateResult::failed;
    for (const std::string& name : removed) reportEntry(reporter, ReportKind::entryRemoved, nullptr, name.c_str());
    return readFailed ? UpdateResult::entriesSkipped : UpdateResult::ok;
}

}  // namespace

UpdateResult removeEntries(ArchiveReader& base, ArchiveReader& other, int mode, const Reporter& reporter,
                           unsigned threads) {
    if (!canRemoveFrom(base, reporter)) return UpdateResult::notChanged;
    std::vector<uint32_t> order(base.entryCount());
    std::iota(order.begin(), order.end(), 0u);
    std::vector<std::string> removed;
    Comparisons compared = comparisonsOf(base, other, mode);
    WorkPool pool(threadsToUse(threads) - 1);
    std::vector<uint8_t> alike =
        mode == 2 ? comparisonsStoredAlike(base, other, compared, pool) : std::vector<uint8_t>();
    RemovalWalk walk(base, other, mode, reporter, std::move(compared), std::move(alike), pool);
    if (const std::optional<UpdateResult> stopped = walk.run(order, removed)) return *stopped;
    return commitRemoval(base, reporter, std::move(order), removed, walk.readFailed());
}

}  // namespace varnol
