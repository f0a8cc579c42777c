// Entry removal: the file entries of a reader's one archive that another
// reader holds too are removed from the archive, in place, and its index is
// rewritten. The removed entries' bytes stay in the file, unreferenced.
#pragma once

#include <cstdint>

#include "archive/archive_reader.h"
#include "archive/archive_update.h"
#include "archive/reporter.h"

namespace varnol {

// True when the lengths are equal and so is every byte.
bool dataEquals(const uint8_t* a, uint32_t aLength, const uint8_t* b, uint32_t bLength);

// Mode 1 removes every file entry whose name the other reader holds with
// data; mode 2 only those whose contents are identical too. The table is
// walked from its last entry to its first; a removed entry's slot takes the
// last entry of the table, and the new index is written in that order. Each
// removed entry is reported (entryRemoved) once the file is committed. The
// reporter also hears progress (one step per entry examined) and may cancel
// the walk, which then changes nothing; an interrupt it tells of stops the
// removal, until the end of the index rewrite, with the archive as it was
// (UpdateResult::interrupted). The entries the walk compares are read,
// deciphered and inflated ahead on `threads` threads (0: one per core), their
// reports told in the walk's order.
UpdateResult removeEntries(ArchiveReader& base, ArchiveReader& other, int mode, const Reporter& reporter,
                           unsigned threads = 0);

}  // namespace varnol
