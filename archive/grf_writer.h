// Writing the GRF/GPF layout: an entry's stored bytes and its record, shared
// by the writer of new archives and the in-place updater, so both write the
// very same bytes. The index goes through archive/index_builder.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/archive_entry.h"
#include "archive/grf_format.h"
#include "archive/index_builder.h"

namespace varnol {

// Compresses an entry's bytes for an archive of the given version family.
// Version 1 data is padded to its aligned length and enciphered (leading
// blocks only for the four special extensions). False when compression fails.
bool encodeEntryData(const char* name, const uint8_t* data, uint32_t length, uint32_t family,
                     std::vector<uint8_t>& out, uint32_t& compressedLength, uint32_t& alignedLength);

// A fresh table record for data placed by a writer. A name longer than readers
// accept (110 bytes) is cut there, so the archive can be opened again.
ArchiveEntry placedEntry(const char* name, uint32_t compressedLength, uint32_t alignedLength,
                         uint32_t realLength, uint8_t flags, uint32_t offset);

// Who places an entry's data.
enum class Placement {
    newArchive,  // the writer of a new archive
    inPlace,     // the updater, into an archive that exists
};

// The flags of a file record that a writer places. A version-2 record says
// how its data is stored: 1, not enciphered, is what both writers store. A
// version-1 reader deciphers every file by its name's extension whatever its
// flags, so there they only label the record: a new archive carries 1 in
// every record, and the updater names the cipher of what it places, 3
// (mixed) or 5 (leading blocks, the four special extensions).
uint8_t placedFileFlags(uint32_t family, const char* name, Placement placement);

}  // namespace varnol
