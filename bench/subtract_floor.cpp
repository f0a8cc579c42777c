// The floor of the subtract benchmarks: the least a subtraction must do with
// a version-2 archive whatever it removes, which is to read its index,
// inflate it, and deflate a new index of the same size at zlib's default
// level into a file. No table, no sorting, no lookups.
//
// Given the other archive too, also what the comparison of its entries
// costs at least: between the two index steps, THREADS threads read (one
// pread each) and inflate with zlib's uncompress every file entry of OTHER
// whose name the base holds, and with --contents the base's entry of that
// name as well (the names are matched through a hash table built while the
// index is walked; nothing is compared).
//
//   subtract_floor BASE OUTPUT [OTHER THREADS [--contents]]
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include "bench/bench_support.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace varnol {

namespace {

// One read and inflate of the comparison: an entry and the file it lies in.
struct Read {
    int descriptor;
    IndexRecord record;
};

// The reads that comparing OTHER's entries with the base's takes.
bool readsOf(const char* program, const Bytes& baseIndex, const char* otherPath, int baseFile, int otherFile,
             bool contents, std::vector<Read>& reads) {
    Bytes otherIndex;
    if (!readVersion2Index(program, otherPath, otherIndex)) return false;
    std::unordered_map<std::string_view, IndexRecord> base;
    for (const IndexRecord& record : indexRecordsOf(baseIndex)) base.emplace(record.name, record);
    for (const IndexRecord& record : indexRecordsOf(otherIndex)) {
        if (record.flags != 1) continue;
        const auto found = base.find(record.name);
        if (found == base.end()) continue;
        reads.push_back(Read{otherFile, record});
        if (contents && found->second.flags == 1) reads.push_back(Read{baseFile, found->second});
    }
    return true;
}

// Runs the reads on that many threads; false when one fails.
bool runReads(const std::vector<Read>& reads, unsigned threads) {
    const int failed = onThreads(reads.size(), threads, [&](size_t i, Bytes& stored, Bytes& data) {
        uLongf length = 0;
        return readAndInflate(reads[i].descriptor, reads[i].record, stored, data, length);
    });
    return failed == 0;
}

}  // namespace

}  // namespace varnol

using namespace varnol;

int main(int argc, char* argv[]) {
    const bool withOther = argc == 5 || (argc == 6 && std::strcmp(argv[5], "--contents") == 0);
    if (argc != 3 && !withOther) {
        std::fprintf(stderr, "usage: %s BASE OUTPUT [OTHER THREADS [--contents]]\n", argv[0]);
        return 2;
    }
    Bytes raw;
    if (!readVersion2Index(argv[0], argv[1], raw)) return 1;
    if (withOther) {
        const int baseFile = open(argv[1], O_RDONLY);
        const int otherFile = open(argv[3], O_RDONLY);
        std::vector<Read> reads;
        const unsigned threads = static_cast<unsigned>(std::max(1, std::atoi(argv[4])));
        const bool read = baseFile >= 0 && otherFile >= 0 &&
                          readsOf(argv[0], raw, argv[3], baseFile, otherFile, argc == 6, reads) &&
                          runReads(reads, threads);
        if (baseFile >= 0) close(baseFile);
        if (otherFile >= 0) close(otherFile);
        if (!read) {
            std::fprintf(stderr, "%s: can not read the entries to compare\n", argv[0]);
            return 1;
        }
    }
    FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr) return 1;
    ZlibStreams zlib;
    const bool written = zlib.deflateInto(out, raw.data(), raw.size());
    return std::fclose(out) == 0 && written ? 0 : 1;
}
