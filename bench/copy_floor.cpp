// The floor for repacking an archive: copy its bytes, with the same I/O the
// repack uses (platform::File reads and writes at positions through one
// 1 MiB buffer, then the flush that makes the copy durable), into a new file
// beside the output name, which it then replaces. No index is read or built.
//
// With --index, also the index work no repack of a version-2 archive can
// skip: the archive's index is read and inflated, then deflated whole at
// zlib's default level on this one thread and written behind the copy.
//
//   copy_floor [--index] ARCHIVE OUTPUT
#include <zlib.h>

#include "bench/bench_support.h"

#include <cstdio>
#include <memory>
#include <string>

#include "platform/file.h"
#include "platform/replacement_file.h"

using namespace varnol;

int main(int argc, char* argv[]) {
    const bool withIndex = argc == 4 && std::string(argv[1]) == "--index";
    if (withIndex) {
        argv[1] = argv[0];
        ++argv;
        --argc;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s [--index] ARCHIVE OUTPUT\n", argv[0]);
        return 2;
    }
    constexpr size_t kBuffer = size_t{1} << 20;
    platform::File in;
    uint64_t size = 0;
    if (!in.openForReading(argv[1]) || !in.size(size)) {
        std::fprintf(stderr, "%s: can not read %s\n", argv[0], argv[1]);
        return 1;
    }
    platform::ReplacementFile out;
    if (!out.begin(argv[2])) {
        std::fprintf(stderr, "%s: can not create a file beside %s\n", argv[0], argv[2]);
        return 1;
    }
    const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(kBuffer);
    for (uint64_t at = 0; at < size;) {
        const size_t now = static_cast<size_t>(size - at < kBuffer ? size - at : kBuffer);
        if (!in.readAt(at, buffer.get(), now) || !out.file().writeAt(at, buffer.get(), now)) {
            std::fprintf(stderr, "%s: copy failed\n", argv[0]);
            return 1;
        }
        at += now;
    }
    if (withIndex) {
        Bytes raw;
        if (!readVersion2Index(argv[0], argv[1], raw)) return 1;
        uLongf length = compressBound(static_cast<uLong>(raw.size()));
        Bytes deflated;
        deflated.resize(length);
        if (compress(deflated.data(), &length, raw.data(), static_cast<uLong>(raw.size())) != Z_OK ||
            !out.file().writeAt(size, deflated.data(), length)) {
            std::fprintf(stderr, "%s: index work failed\n", argv[0]);
            return 1;
        }
    }
    in = platform::File();
    if (!out.commit()) {
        std::fprintf(stderr, "%s: can not replace %s\n", argv[0], argv[2]);
        return 1;
    }
    return 0;
}
