// The floor of the subtract benchmark: reading the base archive's index (open
// it: read, inflate and sort the table) and writing a new index of the same
// size (every record, deflated, into a file).
//
//   subtract_floor BASE OUTPUT
#include <zlib.h>

#include <cstdio>
#include <vector>

#include "archive/archive_set.h"
#include "archive/grf_format.h"
#include "archive/grf_writer.h"
#include "common/bytes.h"

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s BASE OUTPUT\n", argv[0]);
        return 2;
    }
    ArchiveSet base;
    if (base.openArchive(argv[1]) != OpenResult::opened) return 1;
    std::vector<uint8_t> raw;
    for (int i = 0; i < base.entryCount(); ++i) {
        const ArchiveEntry& entry = base.entryAt(i);
        appendVersion2IndexRecord(raw, entry, entry.offset - static_cast<uint32_t>(kHeaderSize));
    }
    uLongf length = compressBound(raw.size());
    std::vector<uint8_t> block(8 + length);
    if (compress(block.data() + 8, &length, raw.data(), raw.size()) != Z_OK) return 1;
    writeLe32(block.data(), static_cast<uint32_t>(length));
    writeLe32(block.data() + 4, static_cast<uint32_t>(raw.size()));
    FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr) return 1;
    const bool written = std::fwrite(block.data(), 1, 8 + length, out) == 8 + length;
    return std::fclose(out) == 0 && written ? 0 : 1;
}
