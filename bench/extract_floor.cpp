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
// With THREADS, the directories are made first on one thread, then THREADS
// threads take the records in turn, each reading, inflating, creating and
// writing its file (pread, uncompress, open, write, close), into the same
// folders at once; the lines are printed first, in order.
//
//   extract_floor ARCHIVE OUTDIR [THREADS]
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "bench/bench_support.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace varnol {

namespace {


// The file of each record, its directories made once, on this thread.
std::vector<std::string> makeDirectories(const std::vector<IndexRecord>& records, const std::string& base,
                                         int& failures) {
    std::unordered_set<std::string> made;
    std::vector<std::string> paths;
    for (const IndexRecord& record : records) {
        std::string path = base;
        const char* component = record.name;
        for (const char* c = record.name; *c != '\0'; ++c) {
            if (*c != '\\') continue;
            path += '/';
            path.append(component, static_cast<size_t>(c - component));
            component = c + 1;
            if (made.insert(path).second && mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) ++failures;
        }
        paths.push_back(path + "/" + component);
    }
    return paths;
}

// THREADS threads at once, each doing whole records.
int extractOnThreads(const char* archive, const std::vector<IndexRecord>& records, const std::string& base,
                     unsigned threads) {
    int failures = 0;
    const int count = static_cast<int>(records.size());
    for (int i = 0; i < count; ++i) {
        if (records[static_cast<size_t>(i)].flags == 1) std::printf("Now extract %d/%d\n", i + 1, count);
    }
    const std::vector<std::string> paths = makeDirectories(records, base, failures);
    const int input = open(archive, O_RDONLY);
    if (input < 0) return 1;
    const int failed = onThreads(records.size(), threads, [&](size_t i, Bytes& stored, Bytes& data) {
        const IndexRecord& record = records[i];
        if (record.flags != 1) return true;
        uLongf length = 0;
        if (!readAndInflate(input, record, stored, data, length)) return false;
        const int out = open(paths[i].c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (out < 0) return false;
        const bool written = write(out, data.data(), length) == static_cast<ssize_t>(length);
        return close(out) == 0 && written;
    });
    close(input);
    std::fflush(stdout);
    failures += failed;
    if (failures > 0) std::fprintf(stderr, "extract_floor: %d failures\n", failures);
    return failures > 0 ? 1 : 0;
}

}  // namespace

}  // namespace varnol

using namespace varnol;

int main(int argc, char* argv[]) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s ARCHIVE OUTDIR [THREADS]\n", argv[0]);
        return 2;
    }
    static char outputBuffer[1 << 16];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);

    Bytes raw;
    if (!readVersion2Index(argv[0], argv[1], raw)) return 1;
    FILE* file = std::fopen(argv[1], "rb");
    if (file == nullptr) return 1;

    const std::vector<IndexRecord> records = indexRecordsOf(raw);

    const std::string base = argv[2];
    if (argc == 4) {
        std::fclose(file);
        return extractOnThreads(argv[1], records, base, static_cast<unsigned>(std::max(1, std::atoi(argv[3]))));
    }
    std::unordered_set<std::string> made;
    Bytes stored;
    Bytes data;
    const int count = static_cast<int>(records.size());
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        const IndexRecord& record = records[static_cast<size_t>(i)];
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
