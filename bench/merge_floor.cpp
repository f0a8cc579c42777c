// The floor of the merge benchmark: the least a merge must do with the patch
// itself. It reads every entry of the patch and compresses and writes the same
// entries, with our writer, into a new archive.
//
//   merge_floor PATCH OUTPUT
#include <cstdio>

#include "archive/archive_set.h"

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PATCH OUTPUT\n", argv[0]);
        return 2;
    }
    ArchiveSet patch;
    ArchiveSet output;
    if (patch.openArchive(argv[1]) != OpenResult::opened || !output.createArchive(argv[2], 0x200)) return 1;
    for (int i = 0; i < patch.entryCount(); ++i) {
        const ArchiveEntry& entry = patch.entryAt(i);
        if (isDirectory(entry)) continue;
        if (!patch.readEntry(entry.name) ||
            !output.addFile(entry.name, patch.entryData(), patch.entryDataLength())) {
            return 1;
        }
    }
    return output.finishArchive() ? 0 : 1;
}
