// Reading PAK and headerless archives: a 9-byte trailer at the end of the
// file points to an index of name records; entry data is LZSS (codecs/lzss.h)
// without a cipher. This system never writes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/entry_table.h"
#include "archive/byte_source.h"
#include "archive/index_result.h"

namespace varnol {

constexpr size_t kTrailerSize = 9;
// The last byte of a headerless archive.
constexpr uint8_t kHeaderlessTag = 0x12;

// The number of entries the trailer's count word claims: PAK archives store
// the count less one, headerless ones the same in the upper 16 bits.
uint64_t trailerEntryCount(uint32_t countWord, bool isPak);

// Walks a trailer index: PAK names are stored as they are, headerless names
// with the two nibbles of every byte swapped. Offsets are absolute already.
// A name too long for the table is left out (listed in skippedNames) and the
// walk goes on.
IndexResult walkTrailerIndex(const uint8_t* index, size_t length, bool swapNibbles, uint8_t archiveIndex,
                             EntryTable& table);

// Loads the trailer index of the archive in source and appends its entries.
// On outOfMemory the table is left as it was.
IndexResult loadTrailerIndex(const ByteSource& source, bool isPak, uint8_t archiveIndex,
                             EntryTable& table);

}  // namespace varnol
