// What loading an archive's index gave: entries appended to the table, and
// the first problem met, for the reader to report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "archive/reporter.h"

namespace varnol {

enum class IndexStatus {
    ok,
    damaged,        // a record runs past the end of the index or lacks its name's terminator;
                    // the entries before it were appended
    nameTooLong,    // a name of 111 bytes or more: the run cannot go on
    inflateFailed,  // a version-2 index that does not inflate: the run cannot go on
    outOfMemory,    // a buffer (see site) could not be had; nothing was appended
};

struct IndexResult {
    IndexStatus status = IndexStatus::ok;
    size_t recordNumber = 0;  // damaged, nameTooLong: the 0-based record where the walk stopped
    std::string name;         // nameTooLong: the offending name
    AllocationSite site = AllocationSite::entryTable;  // outOfMemory
    uint64_t bytes = 0;  // outOfMemory: the size asked for; inflateFailed: the bytes the file lacks
                         // (0: they are all there and do not inflate)
    bool inNameOrder = false;  // the appended entries are sorted by name already
    // Names too long for the table that were left out while the walk went on
    // (trailer indexes only).
    std::vector<std::string> skippedNames;
};

// The result of a walk that stopped at a record (damaged, nameTooLong, or a
// version-2 index that does not inflate).
inline IndexResult indexStoppedAt(IndexStatus status, size_t record, std::string name = std::string()) {
    IndexResult result;
    result.status = status;
    result.recordNumber = record;
    result.name = std::move(name);
    return result;
}

// The result of a load that could not have a buffer of bytes at site.
inline IndexResult indexOutOfMemory(AllocationSite site, uint64_t bytes) {
    IndexResult result;
    result.status = IndexStatus::outOfMemory;
    result.site = site;
    result.bytes = bytes;
    return result;
}

// Reports what stopped the load of path's index (nothing when it is ok), the
// same way for every reader of an index.
void reportIndexProblem(const Reporter& reporter, const char* path, const IndexResult& result);

}  // namespace varnol
