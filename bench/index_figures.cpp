// Prints, for each version-2 archive given, the length of its inflated index
// and the real length of its largest entry, as "RAW LARGEST" on one line:
// the sizes the memory targets of bench/run are set against.
//
//   index_figures ARCHIVE...
#include "bench/bench_support.h"

#include <cstdint>
#include <cstdio>

using namespace varnol;

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s ARCHIVE...\n", argv[0]);
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        Bytes raw;
        if (!readVersion2Index(argv[0], argv[i], raw)) return 1;
        uint32_t largest = 0;
        if (walkVersion2Records(raw, [&largest](const char*, const uint8_t* fields) {
                const uint32_t realLength = readLe32(fields + 8);
                if (fields[12] != 2 && realLength > largest) largest = realLength;
            }) < 0) {
            std::fprintf(stderr, "%s: the index of %s is cut short\n", argv[0], argv[i]);
            return 1;
        }
        std::printf("%zu %u\n", raw.size(), largest);
    }
    return 0;
}
