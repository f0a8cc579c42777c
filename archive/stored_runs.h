// The stored bytes of a few entries read ahead in runs: the spans are sorted
// by where they lie, neighbours (touching, or with a small gap between them)
// are joined, and each run is read with one read. The source it gives then
// serves every read that lies wholly inside a run from memory, and any other
// from the file, so what a read of an entry finds is exactly what reading
// the file would have found. A run whose read fails is dropped: its entries
// are read from the file one by one, and fail there as they would have.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/archive_check.h"
#include "archive/byte_source.h"

namespace varnol {

class StoredRuns {
public:
    // Entries of at least this many stored bytes are left to single reads.
    static constexpr uint64_t kLargestSpan = uint64_t{256} << 10;
    // Neighbours this close are joined (the bytes between are read too).
    static constexpr uint64_t kLargestGap = uint64_t{4} << 10;
    // No run is longer than this.
    static constexpr uint64_t kLongestRun = uint64_t{1} << 20;

    // Reads the runs of the spans (any order; spans outside the file, empty
    // or large ones are left out, and spans is left sorted and without
    // them). The file outlives this object. False when there was no memory
    // for the runs (then every read goes to the file).
    bool gather(const ByteSource& file, std::vector<FileSpan>& spans);
    // Reads served from the runs where they lie wholly inside one; this
    // object outlives the source and is not gathered again while it is used.
    ByteSource source() const;
    // How many runs are held (each read with one read).
    size_t runs() const { return runs_.size(); }

private:
    struct Run {
        uint64_t start = 0;
        uint64_t end = 0;
        size_t at = 0;  // where its bytes are in bytes_
    };
    static bool readAt(const void* context, uint64_t position, void* buffer, size_t length);

    ByteSource file_;
    std::vector<Run> runs_;
    std::vector<uint8_t> bytes_;
};

}  // namespace varnol
