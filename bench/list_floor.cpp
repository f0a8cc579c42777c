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

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s ARCHIVE\n", argv[0]);
        return 2;
    }
    static char outputBuffer[1 << 16];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);

    FILE* file = std::fopen(argv[1], "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "%s: can not open %s\n", argv[0], argv[1]);
        return 1;
    }
    // 46-byte header: magic, reserved bytes, then index offset, count bias,
    // count field and version at 30, 34, 38 and 42.
    uint8_t header[46];
    if (std::fread(header, 1, sizeof header, file) != sizeof header ||
        std::memcmp(header, "Master of Magic", 15) != 0 || (le32(header + 42) & 0xFF00) != 0x0200) {
        std::fprintf(stderr, "%s: %s is not a version-2 archive\n", argv[0], argv[1]);
        return 1;
    }
    // The index starts 46 bytes after the header's index offset: two lengths,
    // then the zlib stream.
    uint8_t sizes[8];
    if (std::fseek(file, 46L + static_cast<long>(le32(header + 30)), SEEK_SET) != 0 ||
        std::fread(sizes, 1, sizeof sizes, file) != sizeof sizes) {
        std::fprintf(stderr, "%s: can not read the index of %s\n", argv[0], argv[1]);
        return 1;
    }
    const uint32_t compressedLength = le32(sizes);
    const uint32_t rawLength = le32(sizes + 4);
    std::vector<uint8_t> compressed(compressedLength);
    std::vector<uint8_t> raw(rawLength);
    if (std::fread(compressed.data(), 1, compressedLength, file) != compressedLength) {
        std::fprintf(stderr, "%s: can not read the index of %s\n", argv[0], argv[1]);
        return 1;
    }
    std::fclose(file);
    uLongf produced = rawLength;
    if (uncompress(raw.data(), &produced, compressed.data(), compressedLength) != Z_OK ||
        produced != rawLength) {
        std::fprintf(stderr, "%s: the index of %s does not inflate\n", argv[0], argv[1]);
        return 1;
    }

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
        totalLength += le32(raw.data() + position + tail + 8);
        std::printf("%d\t%s\n", ++number, name);
        position += tail + 17;
    }
    std::fflush(stdout);
    std::fprintf(stderr, "%d entries, %llu bytes\n", number, static_cast<unsigned long long>(totalLength));
    return 0;
}
