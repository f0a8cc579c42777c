/*
 * Forwards reads and new archives to a reader and a writer, while updates and free-space queries
 * work on the reader's entries alone.
 */
#include "archive/archive_set.h"

#include "archive/entry_removal.h"
#include "archive/patch_merge.h"

namespace varnol {

ArchiveSet::ArchiveSet() = default;

ArchiveSet::ArchiveSet(const Reporter& reporter) : reader_(reporter), writer_(reporter) {}

ArchiveSet::~ArchiveSet() = default;

void ArchiveSet::setReporter(const Reporter& reporter) {
    reader_.setReporter(reporter);
    writer_.setReporter(reporter);
}

bool ArchiveSet::readEntry(const char* name) {
    // Cleared first, so a name that isn't found leaves a length of 0 rather than the previous
    // entry's.
    data_.length = 0;
    const TableEntry* entry = reader_.findEntry(name);
    return entry != nullptr && reader_.readEntry(*entry, data_);
}

bool ArchiveSet::readEntry(const TableEntry& entry) { return reader_.readEntry(entry, data_); }

std::vector<UsedRange> ArchiveSet::usedRanges() const { return usedRangesOf(spanKeysOf(reader_.entries())); }

// The span keys are collected again on each call, so the cost grows with the entry count.
uint32_t ArchiveSet::findFreeSpace(uint32_t size) const {
    return findFreeSpaceOnce(spanKeysOf(reader_.entries()), size);
}

UpdateResult ArchiveSet::mergePatch(const char* patchPath) {
    // The qualified name is needed: the member mergePatch hides the namespace's function.
    return ::varnol::mergePatch(reader_, patchPath, reader_.reporter());
}

UpdateResult ArchiveSet::removeEntries(ArchiveSet& other, int mode, unsigned threads) {
    return ::varnol::removeEntries(reader_, other.reader_, mode, reader_.reporter(), threads);
}

bool ArchiveSet::dataEquals(const uint8_t* a, uint32_t aLength, const uint8_t* b, uint32_t bLength) {
    return ::varnol::dataEquals(a, aLength, b, bLength);
}

}  // namespace varnol
