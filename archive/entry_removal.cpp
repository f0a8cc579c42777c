#include "archive/entry_removal.h"

#include <cstring>
#include <numeric>
#include <string>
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

UpdateResult removeEntries(ArchiveReader& base, ArchiveReader& other, int mode, const Reporter& reporter) {
    if (base.archiveCount() != 1) {
        Report event;
        event.kind = ReportKind::removalTargetNotAlone;
        event.file = base.archiveCount() > 0 ? base.archive(0).path.c_str() : "";
        report(reporter, event);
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
    DescendingLookup counterparts(other);
    EntryBuffer theirs;
    EntryBuffer ours;
    bool readFailed = false;
    for (size_t i = total; i-- > 0;) {
        // Nothing is written yet: an interrupt or a cancel changes nothing.
        if (interruptRequested(reporter)) return UpdateResult::interrupted;
        if (cancelRequested(reporter)) return UpdateResult::notChanged;
        reportProgress(reporter, total - i, total);
        const TableEntry& entry = base.entryAt(order[i]);
        if (isDirectory(entry)) continue;
        const TableEntry* counterpart = counterparts.find(entry.name);
        if (counterpart == nullptr) continue;
        if (!other.readEntry(*counterpart, theirs)) {
            readFailed = true;  // reported by readEntry; the entry is kept
            continue;
        }
        if (theirs.length == 0) continue;
        if (mode == 2) {
            // By name, like any lookup (the table has not changed).
            const TableEntry* self = base.findEntry(entry.name);
            if (self == nullptr || !base.readEntry(*self, ours)) {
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
    for (const std::string& name : removed) {
        Report event;
        event.kind = ReportKind::entryRemoved;
        event.entry = name.c_str();
        report(reporter, event);
    }
    return readFailed ? UpdateResult::entriesSkipped : UpdateResult::ok;
}
