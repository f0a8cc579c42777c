// Checking archives without changing them: every file entry of every
// archive of a reader is read as an extraction reads it (its place and
// lengths checked, deciphered, inflated or LZSS-decoded to exactly its real
// length), and the layout of each archive is measured: bytes that neither
// the header, the index nor any entry uses, and entries whose stored bytes
// overlap another entry's.
//
// An archive's reads are shared out among several threads, all reading
// through the handle the reader opened (so a file replaced meanwhile under
// the same name is not what they read). Reports come from the calling
// thread as the reads go, archive by archive and in name order within an
// archive; the failures waiting to be reported never take more than a few
// chunks of room, however many entries are damaged.
#pragma once

#include <cstdint>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/reporter.h"

namespace varnol {

struct ArchiveCheck {
    uint64_t entriesChecked = 0;  // file entries read (directories have no data)
    uint64_t damaged = 0;         // file entries that cannot be read
    uint64_t deadBytes = 0;       // bytes of the file that nothing uses
    uint64_t overlapping = 0;     // file entries whose stored bytes overlap another entry's
    bool indexDamaged = false;    // the index could not be read whole when the archive was opened
    bool outOfMemory = false;     // not checked: no memory for its lists (reported as allocationFailed)
};

// One record per archive of the reader, in its order. Each damaged entry is
// reported as entryDamaged, with what its read reported as the cause.
// threads: how many threads read (0: one per core of the machine); small
// jobs are done on the calling thread alone.
// An archive for whose lists there is no memory is reported
// (allocationFailed, site archiveCheck) and marked outOfMemory; the others
// are checked all the same.
std::vector<ArchiveCheck> checkArchives(const ArchiveReader& reader, unsigned threads, const Reporter& reporter);

// For tests: hook(context, archive) is called on the calling thread just
// before the entries of each archive are read (null: nothing is called).
void setBeforeReadsHook(void (*hook)(void* context, int archive), void* context);

// A stretch of a file, [start, end).
struct FileSpan {
    uint64_t start = 0;
    uint64_t end = 0;
};

// The bytes of an archive's own structure (header, index, trailer) in the
// file of source, whose kind probeArchive found (version as it gives it).
// An archive of a kind that contributes no entries is all structure.
std::vector<FileSpan> structureOf(const ByteSource& source, int32_t version);

// Bytes of [0, size) that no span covers (spans may overlap each other or
// reach beyond size).
uint64_t uncoveredBytes(std::vector<FileSpan> spans, uint64_t size);

// How many of the spans overlap at least one other span. Empty spans overlap
// nothing.
uint64_t overlappingSpans(std::vector<FileSpan> spans);

}  // namespace varnol
