#include "archive/entry_removal.h"

#include "archive/read_ahead.h"
#include "pipeline/work_pool.h"

#include <cstring>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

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
    std::vector<const TableEntry*> ours;      // mode 2: the base's entry of that name, where there is one
    std::vector<bool> oursFound;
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
        const TableEntry* self = base.findEntry(entry.name);
        found.oursFound.push_back(self != nullptr);
        if (self != nullptr) found.ours.push_back(self);
    }
    return found;
}

}  // namespace

UpdateResult removeEntries(ArchiveReader& base, ArchiveReader& other, int mode, const Reporter& reporter,
                           unsigned threads) {
    if (base.archiveCount() != 1) {
        const char* path = base.archiveCount() > 0 ? base.archive(0).path.c_str() : "";
        reportArchive(reporter, ReportKind::removalTargetNotAlone, path);
        return UpdateResult::notChanged;
    }
    if (!indexCanBeRewritten(base, reporter)) return UpdateResult::notChanged;

    // The new index in the order the walk leaves it: from the last entry to
    // the first, a removed entry's slot takes the current last one (which has
    // been examined already, so every entry is examined exactly once, and in
    // descending name order). The table itself stays as it is until the file
    // is committed.
    const size_t total = base.entryCount();
    std::vector<uint32_t> order(total);
    std::iota(order.begin(), order.end(), 0u);
    std::vector<std::string> removed;
    Comparisons compared = comparisonsOf(base, other, mode);
    const std::vector<bool> oursFound = std::move(compared.oursFound);
    const std::vector<uint32_t> positions = std::move(compared.positions);
    WorkPool pool(threadsToUse(threads) - 1);
    ReadAhead theirReads(other, std::move(compared.theirs), pool);
    ReadAhead ourReads(base, std::move(compared.ours), pool);
    EntryBuffer theirs;
    EntryBuffer ours;
    bool readFailed = false;
    size_t step = 0;  // the next comparison, in positions
    for (size_t i = total; i-- > 0;) {
        // Nothing is written yet: an interrupt or a cancel changes nothing.
        if (interruptRequested(reporter)) return UpdateResult::interrupted;
        if (cancelRequested(reporter)) return UpdateResult::notChanged;
        reportProgress(reporter, total - i, total);
        if (step == positions.size() || positions[step] != i) continue;
        const bool ourFound = mode == 2 && oursFound[step];
        ++step;
        const TableEntry& entry = base.entryAt(order[i]);
        const bool theirsRead = theirReads.take(theirs, other.reporter());
        if (!theirsRead || theirs.length == 0) {
            readFailed = readFailed || !theirsRead;  // reported by the read; the entry is kept
            if (ourFound) ourReads.skip();
            continue;
        }
        if (mode == 2) {
            if (!ourFound || !ourReads.take(ours, base.reporter())) {
                readFailed = true;
                continue;
            }
            if (!dataEquals(ours.bytes.get(), ours.length, theirs.bytes.get(), theirs.length)) continue;
        }
        removed.emplace_back(entry.name);
        order[i] = order.back();
        order.pop_back();
    }

    ArchiveUpdate update(base, reporter);
    if (!update.openForUpdate(true)) return UpdateResult::notChanged;
    update.keepOnly(std::move(order));
    if (!update.finishUpdate()) return update.wasInterrupted() ? UpdateResult::interrupted : UpdateResult::failed;
    for (const std::string& name : removed) reportEntry(reporter, ReportKind::entryRemoved, nullptr, name.c_str());
    return readFailed ? UpdateResult::entriesSkipped : UpdateResult::ok;
}
