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

namespace {

struct Record {
    uint32_t alignedLength;
    uint32_t realLength;
    uint8_t flags;
    uint32_t offset;  // relative to the end of the 46-byte header
};

std::vector<Record> recordsOf(const Bytes& raw) {
    std::vector<Record> records;
    size_t position = 0;
    while (position < raw.size()) {
        const char* name = reinterpret_cast<const char*>(raw.data() + position);
        const void* end = std::memchr(name, '\0', raw.size() - position);
        if (end == nullptr) break;
        const size_t tail = static_cast<size_t>(static_cast<const char*>(end) - name) + 1;
        if (raw.size() - position - tail < 17) break;
        const uint8_t* fields = raw.data() + position + tail;
        records.push_back(Record{readLe32(fields + 4), readLe32(fields + 8), fields[12], readLe32(fields + 13)});
        position += tail + 17;
    }
    return records;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ARCHIVE THREADS\n", argv[0]);
        return 2;
    }
    Bytes raw;
    if (!readVersion2Index(argv[0], argv[1], raw)) return 1;
    const std::vector<Record> records = recordsOf(raw);
    const unsigned threads = static_cast<unsigned>(std::max(1, std::atoi(argv[2])));
    const int input = open(argv[1], O_RDONLY);
    if (input < 0) return 1;
    std::atomic<size_t> next{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            Bytes stored;
            Bytes data;
            for (size_t i = next++; i < records.size(); i = next++) {
                const Record& record = records[i];
                if (record.flags != 1) continue;
                stored.resize(record.alignedLength);
                data.resize(record.realLength + 1);
                uLongf length = record.realLength;
                if (pread(input, stored.data(), stored.size(), 46 + static_cast<off_t>(record.offset)) !=
                        static_cast<ssize_t>(stored.size()) ||
                    uncompress(data.data(), &length, stored.data(), record.alignedLength) != Z_OK ||
                    length != record.realLength) {
                    ++failed;
                }
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    close(input);
    if (failed > 0) std::fprintf(stderr, "%s: %d failures\n", argv[0], failed.load());
    return failed > 0 ? 1 : 0;
}
