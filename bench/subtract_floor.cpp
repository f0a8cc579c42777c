// The floor of the subtract benchmark: the one thing a subtraction must do
// with a big version-2 archive whatever it removes, which is to read its
// index, inflate it, and deflate a new index of the same size at zlib's
// default level into a file. No table, no sorting, no lookups.
//
//   subtract_floor BASE OUTPUT
#include <zlib.h>

#include "bench/bench_support.h"

#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s BASE OUTPUT\n", argv[0]);
        return 2;
    }
    Bytes raw;
    if (!readVersion2Index(argv[0], argv[1], raw)) return 1;
    FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr) return 1;
    ZlibStreams zlib;
    const bool written = zlib.deflateInto(out, raw.data(), raw.size());
    return std::fclose(out) == 0 && written ? 0 : 1;
}
