// Removing from an archive, in place, the entries that other archives hold
// too, and rewriting its index from the reduced table. Removed data stays in
// the file as unreferenced bytes.
#include <cstring>

#include "archive/archive_set.h"

bool ArchiveSet::dataEquals(const uint8_t* a, uint32_t aLength, const uint8_t* b, uint32_t bLength) {
    if (aLength != bLength) return false;
    return aLength == 0 || std::memcmp(a, b, aLength) == 0;
}

UpdateResult ArchiveSet::removeEntries(const char* path, ArchiveSet& other, int mode) {
    if (archives_.size() != 1 || updating_) {
        std::printf("can not remove entries from %s: it must be the only archive of its set. "
                    "Nothing is changed.\n", path);
        return UpdateResult::notChanged;
    }
    if (archives_[0].indexDamaged) {
        std::printf("the index of %s is damaged: it is not rewritten. Nothing is changed.\n", path);
        return UpdateResult::notChanged;
    }
    settleAddedEntries();
    freeSpace_.reset();

    // From the last entry to the first: the entry moved into a freed slot has
    // been examined already, so every entry is examined exactly once.
    bool readFailed = false;
    for (size_t i = table_.size(); i-- > 0;) {
        const ArchiveEntry& entry = table_[i];
        if (isDirectory(entry)) continue;
        if (other.findEntry(entry.name) == nullptr) continue;
        if (!other.readEntry(entry.name)) {
            readFailed = true;  // reported by readEntry; the entry is kept
            continue;
        }
        if (other.entryDataLength() == 0) continue;
        if (mode == 2) {
            // By name, like any lookup: the part of the table not yet walked
            // is still sorted, and everything behind it sorts after this name.
            if (!readEntry(entry.name)) {
                readFailed = true;
                continue;
            }
            if (!dataEquals(entryData(), entryDataLength(), other.entryData(), other.entryDataLength())) continue;
        }
        std::printf("%s is deleted.\n", entry.name);
        table_[i] = table_.back();
        table_.pop_back();
    }

    appendAtEnd_ = true;
    if (!beginUpdate(path)) return UpdateResult::notChanged;
    if (!finishUpdate()) return UpdateResult::failed;
    return readFailed ? UpdateResult::entriesSkipped : UpdateResult::ok;
}
