// Rewrites the index of a version-2 archive with its records in a shuffled
// order, as archives written by other tools may hold them: the same records
// (names, lengths, offsets), no data moved. The new index is deflated with
// zlib's compress and goes where the old one starts when it ends the file or
// fits in its place, else behind the file's end; the header then names it.
//
//   shuffle_index ARCHIVE SEED
//
// The same archive and SEED always give the same file.
#include <zlib.h>

#include "bench/bench_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

using namespace varnol;

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ARCHIVE SEED\n", argv[0]);
        return 2;
    }
    Bytes raw;
    if (!readVersion2Index(argv[0], argv[1], raw)) return 1;
    struct Span {
        size_t start;
        size_t length;
    };
    std::vector<Span> records;
    size_t position = 0;
    if (walkVersion2Records(raw, [&](const char* name, const uint8_t* fields) {
            const size_t start = static_cast<size_t>(reinterpret_cast<const uint8_t*>(name) - raw.data());
            const size_t end = static_cast<size_t>(fields - raw.data()) + 17;
            records.push_back({start, end - start});
            position = end;
        }) < 0 ||
        position != raw.size()) {
        std::fprintf(stderr, "%s: the index of %s is cut short\n", argv[0], argv[1]);
        return 1;
    }
    Random random(std::strtoull(argv[2], nullptr, 10));
    for (size_t i = records.size(); i > 1; --i) std::swap(records[i - 1], records[random.below(static_cast<uint32_t>(i))]);
    std::vector<uint8_t> shuffled;
    shuffled.reserve(raw.size());
    for (const Span& record : records) {
        shuffled.insert(shuffled.end(), raw.data() + record.start, raw.data() + record.start + record.length);
    }
    uLongf length = compressBound(static_cast<uLong>(shuffled.size()));
    std::vector<uint8_t> block(8 + length);
    if (compress(block.data() + 8, &length, shuffled.data(), static_cast<uLong>(shuffled.size())) != Z_OK) {
        std::fprintf(stderr, "%s: can not deflate the index\n", argv[0]);
        return 1;
    }
    block.resize(8 + length);
    writeLe32(block.data(), static_cast<uint32_t>(length));
    writeLe32(block.data() + 4, static_cast<uint32_t>(shuffled.size()));

    FILE* file = std::fopen(argv[1], "r+b");
    uint8_t header[46];
    uint8_t sizes[8];
    if (file == nullptr || std::fread(header, 1, sizeof header, file) != sizeof header ||
        std::fseek(file, 46L + static_cast<long>(readLe32(header + 30)), SEEK_SET) != 0 ||
        std::fread(sizes, 1, sizeof sizes, file) != sizeof sizes || std::fseek(file, 0, SEEK_END) != 0) {
        std::fprintf(stderr, "%s: can not read %s\n", argv[0], argv[1]);
        return 1;
    }
    const long fileSize = std::ftell(file);
    const long oldStart = 46L + static_cast<long>(readLe32(header + 30));
    const long oldEnd = oldStart + 8 + static_cast<long>(readLe32(sizes));
    const bool endsFile = oldEnd == fileSize;
    const long newStart = endsFile || static_cast<long>(block.size()) <= oldEnd - oldStart ? oldStart : fileSize;
    writeLe32(header + 30, static_cast<uint32_t>(newStart - 46));
    const bool written = std::fseek(file, newStart, SEEK_SET) == 0 &&
                         std::fwrite(block.data(), 1, block.size(), file) == block.size() &&
                         std::fseek(file, 0, SEEK_SET) == 0 && std::fwrite(header, 1, sizeof header, file) == sizeof header;
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "%s: can not write %s\n", argv[0], argv[1]);
        return 1;
    }
    const long newEnd = newStart + static_cast<long>(block.size());
    std::error_code error;
    if (endsFile && newEnd < fileSize) std::filesystem::resize_file(argv[1], static_cast<uintmax_t>(newEnd), error);
    if (error) {
        std::fprintf(stderr, "%s: can not shorten %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
