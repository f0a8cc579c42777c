// The floor for listing a version-2 archive: the least work any lister must do.
// It reads the header, reads the compressed index, inflates it and walks its
// records, printing one "%d\t%s\n" line per record.
//
// It does the same output work as `varnol -t` (one printf of that format per
// entry, into a 64 KiB fully buffered stdout as varnol uses), so the ratio of
// the two measures only what varnol adds on top: building and sorting the
// entry table. It prints in index order and keeps no table.
//
//   list_floor ARCHIVE
#include <zlib.h>

#include "bench/bench_support.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

using namespace varnol;

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s ARCHIVE\n", argv[0]);
        return 2;
    }
    static char outputBuffer[1 << 16];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);

    Bytes raw;
    if (!readVersion2Index(argv[0], argv[1], raw)) return 1;
    const size_t rawLength = raw.size();

    // Records: name and its zero, compressed, aligned and real length, flags,
    // offset. The sum of the real lengths keeps the walk from being optimised
    // away and is reported on stderr.
    uint64_t totalLength = 0;
    int number = 0;
    size_t position = 0;
    while (position < rawLength) {
        const char* name = reinterpret_cast<const char*>(raw.data() + position);
        const void* end = std::memchr(name, '\0', rawLength - position);
        if (end == nullptr) break;
        const size_t tail = static_cast<size_t>(static_cast<const char*>(end) - name) + 1;
        if (rawLength - position - tail < 17) break;
        totalLength += readLe32(raw.data() + position + tail + 8);
        std::printf("%d\t%s\n", ++number, name);
        position += tail + 17;
    }
    std::fflush(stdout);
    std::fprintf(stderr, "%d entries, %llu bytes\n", number, static_cast<unsigned long long>(totalLength));
    return 0;
}
