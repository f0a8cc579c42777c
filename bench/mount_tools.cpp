// Tools of the mount benchmark (bench/run_mount):
//
//   mount_tools make OUTPUT MIB      an archive of one entry, data\big.bin, of
//                                    MIB MiB of bytes that zlib packs to about half
//   mount_tools inflate ARCHIVE      the floor: reads data\big.bin's stored bytes
//                                    and inflates them once
//   mount_tools random FILE COUNT    COUNT reads of 4 KiB at random positions of FILE
//   mount_tools rss PID              the peak resident memory of PID, in KiB
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "archive/archive_set.h"
#include "bench/bench_support.h"

namespace varnol {

namespace {

int make(const char* output, uint64_t mib) {
    std::vector<uint8_t> content(mib << 20);
    Random random(5);
    for (uint8_t& byte : content) byte = static_cast<uint8_t>('a' + random.below(16));
    ArchiveSet set;
    if (!set.createArchive(output, 0x200) ||
        !set.addFile("data\\big.bin", content.data(), static_cast<uint32_t>(content.size())) || !set.finishArchive()) {
        std::fprintf(stderr, "mount_tools: cannot write %s\n", output);
        return 1;
    }
    return 0;
}

int inflateOnce(const char* archive) {
    ArchiveSet set;
    if (set.openArchive(archive) != OpenResult::opened) return 1;
    const TableEntry* entry = set.findEntry("data\\big.bin");
    EntryBuffer buffer;
    return entry != nullptr && set.readEntryInto(*entry, buffer) ? 0 : 1;
}

int randomReads(const char* path, int count) {
    const int fd = open(path, O_RDONLY);
    if (fd < 0) return 1;
    const off_t size = lseek(fd, 0, SEEK_END);
    Random random(9);
    char buffer[4096];
    for (int i = 0; i < count; ++i) {
        const off_t at = static_cast<off_t>(random.next() % static_cast<uint64_t>(size - 4096));
        if (pread(fd, buffer, sizeof buffer, at) != static_cast<ssize_t>(sizeof buffer)) return 1;
    }
    close(fd);
    return 0;
}

int peakResident(const char* pid) {
    std::ifstream status(std::string("/proc/") + pid + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            std::printf("%ld\n", std::strtol(line.c_str() + 6, nullptr, 10));
            return 0;
        }
    }
    return 1;
}

}  // namespace

}  // namespace varnol

using namespace varnol;

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "make") == 0) return make(argv[2], std::strtoull(argv[3], nullptr, 10));
    if (argc == 3 && std::strcmp(argv[1], "inflate") == 0) return inflateOnce(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "random") == 0) return randomReads(argv[2], std::atoi(argv[3]));
    if (argc == 3 && std::strcmp(argv[1], "rss") == 0) return peakResident(argv[2]);
    std::fprintf(stderr, "usage: mount_tools make OUTPUT MIB | inflate ARCHIVE | random FILE COUNT | rss PID\n");
    return 2;
}
