// Writes the inputs of the merge and subtract benchmarks through the archive
// writer, from a base archive made by make_bench_archive:
//
//   make_merge_inputs BASE PATCH SUBTRACT COUNT SEED
//
// BASE is changed in place first: its index is rewritten in name order (its
// data stays where it is), as any update by this system leaves an archive. So
// the index that a merge or a subtraction deflates again is, but for the
// entries they change, the one the floors inflate and deflate.
// PATCH: COUNT files, seven in ten replacing a base entry of the same name and
// the rest new, with contents of 8 to 64 KiB that deflate to about a half, as
// sprites and textures do. SUBTRACT: COUNT entries of the base with their own
// contents. The same arguments always give the same files.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/archive_set.h"
#include "bench/bench_support.h"

namespace varnol {

namespace {

// Runs of one byte value alternating with noise: deflates to about a half.
void makeContents(Random& random, std::vector<uint8_t>& out) {
    out.resize(8192 + random.below(57345));
    size_t i = 0;
    while (i < out.size()) {
        const size_t run = 1 + random.below(64);
        const bool flat = random.below(2) == 0;
        const uint8_t value = static_cast<uint8_t>(random.next());
        for (size_t k = 0; k < run && i < out.size(); ++k, ++i) {
            out[i] = flat ? value : static_cast<uint8_t>(random.next());
        }
    }
}

bool fail(const char* what, const char* path) {
    std::fprintf(stderr, "make_merge_inputs: can not %s %s\n", what, path);
    return false;
}

}  // namespace

}  // namespace varnol

using namespace varnol;

int main(int argc, char* argv[]) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s BASE PATCH SUBTRACT COUNT SEED\n", argv[0]);
        return 2;
    }
    const long count = std::strtol(argv[4], nullptr, 10);
    Random random(std::strtoull(argv[5], nullptr, 10));
    {
        ArchiveSet unordered;
        ArchiveSet none;
        if (unordered.openArchive(argv[1]) != OpenResult::opened ||
            unordered.removeEntries(none, 1) != UpdateResult::ok) {
            return fail("rewrite the index of", argv[1]) ? 0 : 1;
        }
    }
    ArchiveSet base;
    if (base.openArchive(argv[1]) != OpenResult::opened || base.entryCount() < count) {
        return fail("use", argv[1]) ? 0 : 1;
    }

    ArchiveSet patch;
    if (!patch.createArchive(argv[2], 0x200)) return fail("create", argv[2]) ? 0 : 1;
    std::vector<uint8_t> contents;
    for (long i = 0; i < count; ++i) {
        std::string name;
        if (random.below(10) < 7) {
            name = base.entryAt(static_cast<int>(random.below(static_cast<uint32_t>(base.entryCount())))).name;
        } else {
            char added[64];
            std::snprintf(added, sizeof added, "data\\texture\\patch\\added%05ld.bmp", i);
            name = added;
        }
        makeContents(random, contents);
        if (!patch.addFile(name.c_str(), contents.data(), static_cast<uint32_t>(contents.size()))) {
            return fail("write", argv[2]) ? 0 : 1;
        }
    }
    if (!patch.finishArchive()) return fail("finish", argv[2]) ? 0 : 1;

    ArchiveSet subtract;
    if (!subtract.createArchive(argv[3], 0x200)) return fail("create", argv[3]) ? 0 : 1;
    const uint32_t step = static_cast<uint32_t>(base.entryCount() / count);
    for (long i = 0; i < count; ++i) {
        const TableEntry& entry = base.entryAt(static_cast<int>(i * step + random.below(step)));
        if (!base.readEntry(entry.name) ||
            !subtract.addFile(entry.name, base.entryData(), base.entryDataLength())) {
            return fail("copy an entry into", argv[3]) ? 0 : 1;
        }
    }
    if (!subtract.finishArchive()) return fail("finish", argv[3]) ? 0 : 1;
    return 0;
}
