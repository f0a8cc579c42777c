// The floor for checking a version-2 archive whose files are stored without
// the entry cipher (flags 1): THREADS threads take the records of the index
// in turn, and each reads its entry's stored bytes with one pread and
// inflates them with zlib's uncompress. Nothing is written, nothing sorted,
// no layout measured: the least work a check of every entry must do.
//
//   inflate_floor ARCHIVE THREADS
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include "bench/bench_support.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

using namespace varnol;

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ARCHIVE THREADS\n", argv[0]);
        return 2;
    }
    Bytes raw;
    if (!readVersion2Index(argv[0], argv[1], raw)) return 1;
    const std::vector<IndexRecord> records = indexRecordsOf(raw);
    const unsigned threads = static_cast<unsigned>(std::max(1, std::atoi(argv[2])));
    const int input = open(argv[1], O_RDONLY);
    if (input < 0) return 1;
    const int failed = onThreads(records.size(), threads, [&](size_t i, Bytes& stored, Bytes& data) {
        const IndexRecord& record = records[i];
        if (record.flags != 1) return true;
        uLongf length = 0;
        return readAndInflate(input, record, stored, data, length);
    });
    close(input);
    if (failed > 0) std::fprintf(stderr, "%s: %d failures\n", argv[0], failed);
    return failed > 0 ? 1 : 0;
}
