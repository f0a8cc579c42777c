// Rewriting a GRF/GPF archive compactly. Merges and removals leave replaced
// or removed data in the file as bytes no entry uses; a repack drops them:
// every entry's stored bytes are copied as they are (never recompressed, so
// the cipher and the data stay exact), in the order of the archive's index,
// from offset 46 on, and a new index of the same version follows them. The
// header keeps its version, its reserved bytes and, for version 2, its count
// bias. Entries that share the very same stored bytes still share one copy.
//
// The new index is built by archive/index_builder.h, as the writer and the
// updater build theirs; the records of a version-2 index are rewritten where
// they lie in the inflated old one, which is then deflated at zlib's default
// level in pieces, on every core at once (archive/piece_deflate.h), while the
// data is copied.
//
// The new archive is written into a temporary file beside the old one, which
// it replaces only once it is complete (platform/replacement_file.h): a
// failure at any point leaves the archive as it was.
//
// An entry whose stored bytes cannot be read (they lie beyond the end of the
// file, or its real length cannot come from them) is reported; the repack is
// then refused unless damaged entries are to be dropped. So is an index that
// cannot be read whole. What the entries' data decodes to is not checked
// here (archive/archive_check.h does that).
#pragma once

#include <cstdint>

#include "archive/reporter.h"

namespace varnol {

struct RepackOptions {
    bool dropDamaged = false;  // leave damaged entries (and an unreadable index tail) out
};

enum class RepackOutcome {
    repacked,     // the archive was replaced by its compact form
    refused,      // damaged entries or index: reported, nothing changed
    unsupported,  // not an archive this system writes (PAK, headerless, another index version): reported
    notOpened,    // not found or not an archive: reported
    busy,         // another updater holds the file's lock: reported, nothing changed
    unreadable,   // the index cannot be read at all (does not inflate, a name too long): reported
    failed,       // the lock could not be taken, or a read, write or the replacement failed: reported,
                  // nothing changed
};

struct RepackSummary {
    RepackOutcome outcome = RepackOutcome::failed;
    uint64_t entries = 0;      // records of the new index
    uint64_t dropped = 0;      // damaged entries left out
    bool indexCut = false;     // the index was damaged and only the records before the damage were kept
    uint64_t oldSize = 0;      // bytes of the archive before
    uint64_t newSize = 0;      // and after
};

RepackSummary repackArchive(const char* path, const RepackOptions& options, const Reporter& reporter);

}  // namespace varnol
