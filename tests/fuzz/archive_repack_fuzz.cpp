// The repack (-R; bit 4 of the options drops damaged entries) of one archive
// image. When the repack reports that it replaced the archive, the new one
// opens whole and reads as the old one did: every entry, or with damaged
// entries dropped, every entry whose stored bytes lie in the file and can
// hold its real length. Otherwise the archive is byte for byte what it was.
#include "archive/archive_repack.h"
#include "update_harness.h"

namespace varnol {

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

// What the repack has to keep, judged from the archive as opened.
struct Plan {
    bool runs = false;      // small enough for a run (or not an archive one can read)
    bool readable = false;  // it opens, whole or with a damaged index
    bool indexDamaged = false;
    uint64_t dropped = 0;
    std::vector<EntryState> expected;
};

Plan planOf(const std::string& path, bool dropDamaged) {
    Plan plan;
    ArchiveReader reader;
    const OpenResult opened = reader.open(path.c_str());
    plan.readable = opened == OpenResult::opened || opened == OpenResult::damaged;
    plan.runs = !plan.readable || smallEnough(reader);
    if (!plan.runs || !plan.readable) return plan;
    plan.indexDamaged = opened == OpenResult::damaged;
    plan.expected = keptStates(reader, statesOf(reader), dropDamaged, plan.dropped);
    return plan;
}

// The repack as the program runs it, with the input's failing write.
void repackAndCheck(const Input& input, const std::string& path, const RepackOptions& options) {
    const Plan plan = planOf(path, options.dropDamaged);
    if (!plan.runs) return;
    const std::string oldBytes = readFile(path);
    RepackSummary summary;
    bool writeFailed = false;
    {
        const FailingWrite failing(input.failingWrite);
        summary = repackArchive(path.c_str(), options, Reporter());
        writeFailed = failing.happened();
    }
    const std::string newBytes = readFile(path);
    if (summary.outcome != RepackOutcome::repacked) {
        if (newBytes != oldBytes) fail("a repack that did not replace the archive changed it");
        return;
    }
    if (writeFailed) fail("a repack that saw a write fail replaced the archive");
    if (!plan.readable) fail("an archive that cannot be read was repacked");
    if (plan.indexDamaged && !options.dropDamaged) fail("an archive with a damaged index was repacked");
    if (summary.entries != plan.expected.size() || summary.dropped != plan.dropped) {
        fail("the summary's counts are wrong");
    }
    if (summary.oldSize != oldBytes.size() || summary.newSize != newBytes.size()) fail("the summary's sizes are wrong");
    expectArchiveHolds(path, plan.expected);
}

// The repack killed at the input's write, in a child process.
void killRepackAndCheck(const Input& input, const std::string& path, const RepackOptions& options) {
    const Plan plan = planOf(path, options.dropDamaged);
    if (!plan.runs) return;
    const std::string oldBytes = readFile(path);
    const ChildEnd end = runKilledAt(input.killedAtWrite, [&] {
        return repackArchive(path.c_str(), options, Reporter()).outcome == RepackOutcome::repacked;
    });
    expectKilledOutcome(end, path, oldBytes, plan.expected, plan.readable);
}

}  // namespace

}  // namespace varnol

using namespace varnol;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static WorkFolder folder("archive_repack");
    folder.empty();
    const DescriptorWatch descriptors;
    const Input input = splitInput(data, size, false);
    RepackOptions options;
    options.dropDamaged = (input.options & kOptionBit4) != 0;
    const std::string path = folder.file("archive.grf");
    writeFile(path, input.first);
    if (input.killedAtWrite != 0) {
        killRepackAndCheck(input, path, options);
    } else {
        repackAndCheck(input, path, options);
    }
    folder.expectOnly({"archive.grf"});
    return 0;
}
