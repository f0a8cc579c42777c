/*
 * Turns table records into full ones, reserves table room and stores names at addresses that stay
 * fixed. NameStore::copy packs names into malloc blocks and passes each new block to keep, which
 * owns it from then on; when the block list grows, only pointers move, not the names.
 */
#include "archive/entry_table.h"

#include <cstring>
#include <new>
#include <stdexcept>

#include "common/buffer_size.h"
#include "platform/hints.h"

namespace varnol {

ArchiveEntry toArchiveEntry(const TableEntry& entry) {
    ArchiveEntry full;
    const size_t length = strnlen(entry.name, ENTRY_FILENAME_LEN);
    std::memcpy(full.name, entry.name, length);
    std::memset(full.name + length, 0, ENTRY_FILENAME_LEN - length);
    full.compressedLength = entry.compressedLength;
    full.alignedLength = entry.alignedLength;
    full.realLength = entry.realLength;
    full.flags = entry.flags;
    full.offset = entry.offset;
    full.archiveIndex = entry.archiveIndex;
    return full;
}

bool reserveEntries(std::vector<TableEntry>& table, uint64_t count) {
    size_t bytes = 0;
    if (!bufferSize(count, sizeof(ArchiveEntry), 0, bytes)) return false;
    try {
        table.reserve(bytes / sizeof(TableEntry));
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    platform::adviseLargeBuffer(table.data(), table.capacity() * sizeof(TableEntry));
    return true;
}

const char* NameStore::copy(const char* name, size_t length) {
    if (length + 1 > kBlock) return nullptr;
    // used_ starts at kBlock, so the first call allocates too. With used_ at 65500, 36 bytes are
    // left: a 99-byte name needs 100, so it opens a new block and those 36 stay unused.
    if (kBlock - used_ < length + 1) {
        MallocBytes block(static_cast<uint8_t*>(std::malloc(kBlock)));
        if (!block) return nullptr;
        // Read before the move empties block; current_ and used_ change only after keep succeeds,
        // so a failure leaves the earlier block usable.
        uint8_t* start = block.get();
        if (!keep(std::move(block))) return nullptr;
        current_ = start;
        used_ = 0;
    }
    char* out = reinterpret_cast<char*>(current_ + used_);
    std::memcpy(out, name, length);
    out[length] = '\0';
    used_ += length + 1;
    return out;
}

bool NameStore::keep(MallocBytes buffer) {
    try {
        blocks_.push_back(std::move(buffer));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace varnol
