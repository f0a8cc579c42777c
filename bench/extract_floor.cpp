// The floor for extracting a version-2 archive whose files are stored without
// the entry cipher (flags 1, as our writer stores them): for every record of
// the index, in index order, read the entry's bytes, inflate them with zlib's
// uncompress and write them with plain stdio (fopen, fwrite, fclose) below
// OUTDIR, recreating the directory path; each directory is created once.
//
// Like `varnol`, it prints "Now extract %d/%d\n" per entry into a 64 KiB
// fully buffered stdout, and it names files by their raw EUC-KR bytes. It
// does not sort, does not look entries up by name and does not test whether
// a file exists before writing it.
//
//   extract_floor ARCHIVE OUTDIR
#include <sys/stat.h>
#include <zlib.h>

#include "bench/bench_support.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

struct Record {
    const char* name;
    uint32_t alignedLength;
    uint32_t realLength;
    uint8_t flags;
    uint32_t offset;  // relative to the end of the 46-byte header
};

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ARCHIVE OUTDIR\n", argv[0]);
        return 2;
    }
    static char outputBuffer[1 << 16];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);

    Bytes raw;
    if (!readVersion2Index(argv[0], argv[1], raw)) return 1;
    const size_t rawLength = raw.size();
    FILE* file = std::fopen(argv[1], "rb");
    if (file == nullptr) return 1;

    std::vector<Record> records;
    size_t position = 0;
    while (position < rawLength) {
        const char* name = reinterpret_cast<const char*>(raw.data() + position);
        const void* end = std::memchr(name, '\0', rawLength - position);
        if (end == nullptr) break;
        const size_t tail = static_cast<size_t>(static_cast<const char*>(end) - name) + 1;
        if (rawLength - position - tail < 17) break;
        const uint8_t* fields = raw.data() + position + tail;
        records.push_back(Record{name, readLe32(fields + 4), readLe32(fields + 8), fields[12], readLe32(fields + 13)});
        position += tail + 17;
    }

    const std::string base = argv[2];
    std::unordered_set<std::string> made;
    Bytes stored;
    Bytes data;
    const int count = static_cast<int>(records.size());
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        const Record& record = records[static_cast<size_t>(i)];
        if (record.flags == 2) continue;  // a directory has no data
        if (record.flags != 1) {
            std::fprintf(stderr, "%s: %s is enciphered; this floor only reads plain entries\n", argv[0],
                         record.name);
            return 1;
        }
        std::printf("Now extract %d/%d\n", i + 1, count);

        stored.resize(record.alignedLength);
        data.resize(record.realLength + 1);
        if (std::fseek(file, 46L + static_cast<long>(record.offset), SEEK_SET) != 0 ||
            std::fread(stored.data(), 1, stored.size(), file) != stored.size()) {
            ++failures;
            continue;
        }
        uLongf length = record.realLength;
        if (uncompress(data.data(), &length, stored.data(), record.alignedLength) != Z_OK) {
            ++failures;
            continue;
        }

        // Each backslash ends a directory component.
        std::string path = base;
        const char* component = record.name;
        for (const char* c = record.name; *c != '\0'; ++c) {
            if (*c != '\\') continue;
            path += '/';
            path.append(component, static_cast<size_t>(c - component));
            component = c + 1;
            if (made.insert(path).second && mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) ++failures;
        }
        path += '/';
        path += component;
        FILE* out = std::fopen(path.c_str(), "wb");
        if (out == nullptr) {
            ++failures;
            continue;
        }
        if (std::fwrite(data.data(), 1, length, out) != length) ++failures;
        if (std::fclose(out) != 0) ++failures;
    }
    std::fclose(file);
    std::fflush(stdout);
    if (failures > 0) std::fprintf(stderr, "%s: %d failures\n", argv[0], failures);
    return failures > 0 ? 1 : 0;
}
