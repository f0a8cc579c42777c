// Reading the GRF/GPF layout: an archive's index into the entry table, and an
// entry's stored bytes back into its contents. Every length read from the
// file is checked against the bytes present before it is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/byte_source.h"
#include "archive/entry_table.h"
#include "archive/grf_format.h"
#include "archive/index_result.h"

namespace varnol {

// Walks a version-1 index (every byte from the index start to the end of the
// file), appending one entry per record with its absolute offset and its
// decoded name copied into the table's names. Stops at the first bad record.
IndexResult walkVersion1Index(const uint8_t* index, size_t length, uint8_t archiveIndex, EntryTable& table);

// Loads the index of a GRF/GPF archive (the source starts with the header,
// already parsed) and appends its entries to the table. A version-2 index is
// inflated and appended in name order, and the table keeps the inflated
// index, reduced to the names, as their store; other families contribute nothing.
// On outOfMemory the table's entries are left as they were.
IndexResult loadGrfIndex(const ByteSource& source, const GrfHeader& header, uint8_t archiveIndex, EntryTable& table);
// The same with the entries appended in the order the index stores them
// (archiveIndex 0).
IndexResult loadGrfIndexAsStored(const ByteSource& source, const GrfHeader& header, EntryTable& table);

// Neither decompressor can produce more than this from its input: deflate
// no more than largestInflatedLength, the LZSS at most 17 bytes per 2 (with
// one flag byte for every 8 items). A larger real length is a damaged index.
inline uint64_t largestPossibleOutput(uint64_t inputLength, bool lzss) {
    return lzss ? inputLength * 9 + 64 : largestInflatedLength(inputLength);
}

// Deciphers the entry's storedLength stored bytes in place when they are
// enciphered, then inflates them into out (realLength bytes). zlib's result:
// Z_OK only when exactly realLength bytes came out.
int decodeGrfEntryData(uint8_t* stored, size_t storedLength, const TableEntry& entry, int32_t version,
                       uint8_t* out);

}  // namespace varnol
