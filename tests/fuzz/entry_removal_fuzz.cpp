// The subtract command (-S, or -s with bit 4 of the options) on two archive
// images: the entries of the second are removed from the first, in place.
// When the removal reports that it finished, the base holds its old entries
// less the files the other archive holds with data (and, for -s, the same
// data); otherwise the base is byte for byte what it was. Bit 5 of the
// options names the base as a PAK archive, which a removal leaves alone.
#include "archive/entry_removal.h"
#include "update_harness.h"

using namespace update_harness;

namespace {

// Whether the base's files of this name go: the other archive's entry of
// the name reads to some data, and for mode 2 the base's entry of the name
// reads to the same.
bool removes(ArchiveReader& base, ArchiveReader& other, const std::string& name, int mode) {
    const TableEntry* counterpart = other.findEntry(name.c_str());
    if (counterpart == nullptr) return false;
    const EntryState theirs = stateOf(other, *counterpart);
    if (!theirs.readable || theirs.bytes.empty()) return false;
    if (mode == 1) return true;
    const EntryState ours = stateOf(base, *base.findEntry(name.c_str()));
    return ours.readable && ours.bytes == theirs.bytes;
}

std::vector<EntryState> reducedStates(ArchiveReader& base, const std::vector<EntryState>& before,
                                      ArchiveReader& other, int mode) {
    std::vector<EntryState> kept;
    for (const EntryState& state : before) {
        if (state.directory || !removes(base, other, state.name, mode)) kept.push_back(state);
    }
    return kept;
}

bool finished(UpdateResult result) { return result == UpdateResult::ok || result == UpdateResult::entriesSkipped; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static WorkFolder folder("entry_removal");
    folder.empty();
    const DescriptorWatch descriptors;
    const Input input = splitInput(data, size, true);
    const int mode = (input.options & kOptionBit4) != 0 ? 2 : 1;
    const bool pakBase = (input.options & kOptionBit5) != 0;
    const std::string baseName = pakBase ? "base.pak" : "base.grf";
    const std::string basePath = folder.file(baseName.c_str());
    const std::string otherPath = folder.file("other.gpf");
    writeFile(basePath, input.first);
    writeFile(otherPath, input.second);
    {
        ArchiveReader base;
        const OpenResult opened = base.openForUpdate(basePath.c_str());
        ArchiveReader other;
        other.open(otherPath.c_str());
        const bool canRun = opened == OpenResult::opened || opened == OpenResult::damaged;
        if (canRun && base.entryCount() > 0 && smallEnough(base) && smallEnough(other)) {
            const std::vector<EntryState> before = statesOf(base);
            const std::vector<EntryState> expected =
                isRewritable(base) ? reducedStates(base, before, other, mode) : before;
            const std::string oldBytes = readFile(basePath);
            UpdateResult result;
            bool writeFailed = false;
            {
                const FailingWrite failing(input.failingWrite);
                result = removeEntries(base, other, mode, Reporter());
                writeFailed = failing.happened();
            }
            const std::string newBytes = readFile(basePath);
            if (finished(result)) {
                if (writeFailed) fail("a removal that saw a write fail reported that it finished");
                if (newBytes.size() < oldBytes.size()) fail("the removal shortened the archive");
                expectSameEntries(statesOf(base), expected, "the reduced table is not what the file holds");
                if (isRewritable(base)) expectArchiveHolds(basePath, expected);
                if (!isRewritable(base) && newBytes != oldBytes) fail("an archive without a GRF index was changed");
            } else if (newBytes != oldBytes) {
                fail("a removal that did not finish changed the archive");
            }
        }
    }
    folder.expectOnly({baseName, "other.gpf"});
    return 0;
}
