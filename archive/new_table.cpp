/*
 * Applies planned changes to the reader's table: put collects records in maps without touching the
 * reader, and commitTo later hands it the replacements and additions, or the positions to erase.
 */
#include "archive/new_table.h"

namespace varnol {

std::optional<DataSpan> MergedTable::put(const ArchiveEntry& record) {
    // The record this one replaces, wherever it is kept: a table entry gets a
    // replacement record of its own the first time.
    ArchiveEntry* replaced = nullptr;
    const int64_t position = reader_->findPosition(record.name);
    if (position >= 0) {
        const uint32_t at = static_cast<uint32_t>(position);
        // A second put of the same name finds the record stored by the first, so the span it frees
        // is that earlier put's.
        replaced = &replaced_.try_emplace(at, toArchiveEntry(reader_->entryAt(at))).first->second;
    } else if (const auto hit = added_.find(record.name); hit != added_.end()) {
        replaced = &hit->second;
    }
    if (replaced == nullptr) {
        ArchiveEntry entry = record;
        entry.archiveIndex = 0;
        added_.emplace(entry.name, entry);
        return std::nullopt;
    }
    std::optional<DataSpan> freed;
    // Taken before the assignment below overwrites the old offset and length.
    if (!isDirectory(*replaced)) freed = DataSpan{replaced->offset, replaced->alignedLength};
    const uint8_t archiveIndex = replaced->archiveIndex;
    *replaced = record;
    replaced->archiveIndex = archiveIndex;
    return freed;
}

void MergedTable::commitTo(ArchiveReader& reader) const {
    // Replacements go first because their positions count in the table as it was before names are
    // inserted.
    for (const auto& [position, entry] : replaced_) reader.replaceEntry(position, entry);
    std::vector<ArchiveEntry> added;
    added.reserve(added_.size());
    for (const auto& [name, entry] : added_) added.push_back(entry);
    reader.insertEntries(added);
}

void KeptTable::commitTo(ArchiveReader& reader) const {
    // With five entries and kept positions 3 and 1, gone becomes 0, 2, 4.
    std::vector<bool> keep(reader.entryCount(), false);
    for (const uint32_t position : kept_) keep[position] = true;
    std::vector<uint32_t> gone;
    for (uint32_t i = 0; i < keep.size(); ++i) {
        if (!keep[i]) gone.push_back(i);
    }
    reader.eraseEntries(gone);
}

}  // namespace varnol
