// The repack (-R; bit 4 of the options drops damaged entries) of one archive
// image. When the repack reports that it replaced the archive, the new one
// opens whole and reads as the old one did: every entry, or with damaged
// entries dropped, every entry whose stored bytes lie in the file and can
// hold its real length. Otherwise the archive is byte for byte what it was.
#include "archive/archive_repack.h"
#include "update_harness.h"

using namespace update_harness;

namespace {

// The entries a repack keeps: all of them, or those that are not damaged.
std::vector<EntryState> keptStates(const ArchiveReader& reader, const std::vector<EntryState>& before,
                                   bool dropDamaged, uint64_t& dropped) {
    std::vector<EntryState> kept;
    dropped = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        const TableEntry& entry = reader.entryAt(i);
        const bool damaged = !isDirectory(entry) && checkStoredPlace(entry, reader.archive(0).version,
                                                                      reader.archive(0).size) != StoredPlace::ok;
        if (dropDamaged && damaged) {
            ++dropped;
        } else {
            kept.push_back(before[i]);
        }
    }
    return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static WorkFolder folder("archive_repack");
    folder.empty();
    const DescriptorWatch descriptors;
    const Input input = splitInput(data, size, false);
    const bool dropDamaged = (input.options & kOptionBit4) != 0;
    const std::string path = folder.file("archive.grf");
    writeFile(path, input.first);
    {
        bool readable = false;
        bool indexDamaged = false;
        uint64_t dropped = 0;
        std::vector<EntryState> expected;
        {
            ArchiveReader reader;
            const OpenResult opened = reader.open(path.c_str());
            readable = opened == OpenResult::opened || opened == OpenResult::damaged;
            if (readable && !smallEnough(reader)) {
                folder.expectOnly({"archive.grf"});
                return 0;
            }
            indexDamaged = opened == OpenResult::damaged;
            if (readable) expected = keptStates(reader, statesOf(reader), dropDamaged, dropped);
        }
        const std::string oldBytes = readFile(path);
        RepackOptions options;
        options.dropDamaged = dropDamaged;
        RepackSummary summary;
        bool writeFailed = false;
        {
            const FailingWrite failing(input.failingWrite);
            summary = repackArchive(path.c_str(), options, Reporter());
            writeFailed = failing.happened();
        }
        const std::string newBytes = readFile(path);
        if (summary.outcome == RepackOutcome::repacked) {
            if (writeFailed) fail("a repack that saw a write fail replaced the archive");
            if (!readable) fail("an archive that cannot be read was repacked");
            if (indexDamaged && !dropDamaged) fail("an archive with a damaged index was repacked");
            if (summary.entries != expected.size() || summary.dropped != dropped) fail("the summary's counts are wrong");
            if (summary.oldSize != oldBytes.size() || summary.newSize != newBytes.size()) {
                fail("the summary's sizes are wrong");
            }
            expectArchiveHolds(path, expected);
        } else if (newBytes != oldBytes) {
            fail("a repack that did not replace the archive changed it");
        }
    }
    folder.expectOnly({"archive.grf"});
    return 0;
}
