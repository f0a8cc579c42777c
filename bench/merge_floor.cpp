// The floor of the merge benchmark: what a merge must do at least to give the
// exact bytes of the result. Every file entry of the patch is read, inflated
// and deflated again at zlib's default level (the stored form of a patch entry
// need not be the one the archive gets), and the big archive's index is read,
// inflated and deflated again as a whole; all of it is written into one file.
// No table, no sorting, no lookups, no free-space search.
//
// The patch's entries are stored without the entry cipher (flags 1), as our
// writer stores them.
//
//   merge_floor PATCH BASE OUTPUT
#include <zlib.h>

#include "bench/bench_support.h"

#include <cstdio>

using namespace varnol;

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s PATCH BASE OUTPUT\n", argv[0]);
        return 2;
    }
    Bytes patchIndex;
    if (!readVersion2Index(argv[0], argv[1], patchIndex)) return 1;
    FILE* patch = std::fopen(argv[1], "rb");
    FILE* out = std::fopen(argv[3], "wb");
    if (patch == nullptr || out == nullptr) return 1;

    Bytes stored;
    Bytes data;
    ZlibStreams zlib;
    bool ok = true;
    const long records = walkVersion2Records(patchIndex, [&](const char* name, const uint8_t* fields) {
        const uint32_t alignedLength = readLe32(fields + 4);
        const uint32_t realLength = readLe32(fields + 8);
        const uint8_t flags = fields[12];
        if (!ok || flags == 2) return;  // a directory has no data
        if (flags != 1) {
            std::fprintf(stderr, "%s: %s is enciphered; this floor only reads plain entries\n", argv[0], name);
            ok = false;
            return;
        }
        stored.resize(alignedLength);
        data.resize(realLength + 1);
        ok = std::fseek(patch, 46L + static_cast<long>(readLe32(fields + 13)), SEEK_SET) == 0 &&
             std::fread(stored.data(), 1, alignedLength, patch) == alignedLength &&
             zlib.inflateExactly(stored.data(), alignedLength, data.data(), realLength) &&
             zlib.deflateInto(out, data.data(), realLength);
    });
    std::fclose(patch);

    Bytes baseIndex;
    ok = ok && records >= 0 && readVersion2Index(argv[0], argv[2], baseIndex) &&
         zlib.deflateInto(out, baseIndex.data(), baseIndex.size());
    return std::fclose(out) == 0 && ok ? 0 : 1;
}
