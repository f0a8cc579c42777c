// The subtract command (-S, or -s with bit 4 of the options) on two archive
// images: the entries of the second are removed from the first, in place.
// When the removal reports that it finished, the base holds its old entries
// less the files the other archive holds with data (and, for -s, the same
// data); otherwise the base is byte for byte what it was. Bit 5 of the
// options names the base as a PAK archive, which a removal leaves alone.
#include "archive/entry_removal.h"
#include "update_harness.h"

namespace varnol {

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

bool usable(OpenResult opened) { return opened == OpenResult::opened || opened == OpenResult::damaged; }

// What the removal has to do, judged from the two archives as opened. Like
// the subtract command, it does not run on a base without entries.
struct Plan {
    bool runs = false;
    std::vector<EntryState> expected;
    bool changes = false;  // the base has a GRF index, so its index is rewritten
};

Plan planOf(ArchiveReader& base, OpenResult opened, ArchiveReader& other, int mode) {
    Plan plan;
    plan.runs = usable(opened) && base.entryCount() > 0 && smallEnough(base) && smallEnough(other);
    if (!plan.runs) return plan;
    const std::vector<EntryState> before = statesOf(base);
    plan.changes = isRewritable(base);
    plan.expected = plan.changes ? reducedStates(base, before, other, mode) : before;
    return plan;
}

struct Paths {
    std::string base;
    std::string other;
};

// The removal as the subtract command runs it, with the input's failing write.
void removeAndCheck(const Input& input, const Paths& paths, int mode) {
    ArchiveReader base;
    const OpenResult opened = base.openForUpdate(paths.base.c_str());
    ArchiveReader other;
    other.open(paths.other.c_str());
    const Plan plan = planOf(base, opened, other, mode);
    if (!plan.runs) return;
    const std::string oldBytes = readFile(paths.base);
    UpdateResult result;
    bool writeFailed = false;
    {
        const FailingWrite failing(input.failingWrite);
        result = removeEntries(base, other, mode, Reporter());
        writeFailed = failing.happened();
    }
    const std::string newBytes = readFile(paths.base);
    if (!finished(result)) {
        if (newBytes != oldBytes) fail("a removal that did not finish changed the archive");
        return;
    }
    if (writeFailed) fail("a removal that saw a write fail reported that it finished");
    if (newBytes.size() < oldBytes.size()) fail("the removal shortened the archive");
    expectSameEntries(statesOf(base), plan.expected, "the reduced table is not what the file holds");
    if (plan.changes) {
        expectArchiveHolds(paths.base, plan.expected);
    } else if (newBytes != oldBytes) {
        fail("an archive without a GRF index was changed");
    }
}

// The removal killed at the input's write, in a child process.
void killRemovalAndCheck(const Input& input, const Paths& paths, int mode) {
    Plan plan;
    {
        ArchiveReader base;
        const OpenResult opened = base.open(paths.base.c_str());
        ArchiveReader other;
        other.open(paths.other.c_str());
        plan = planOf(base, opened, other, mode);
    }
    if (!plan.runs) return;
    const std::string oldBytes = readFile(paths.base);
    const ChildEnd end = runKilledAt(input.killedAtWrite, [&] {
        ArchiveReader base;
        if (!usable(base.openForUpdate(paths.base.c_str()))) return false;
        ArchiveReader other;
        other.open(paths.other.c_str());
        return finished(removeEntries(base, other, mode, Reporter()));
    });
    expectKilledOutcome(end, paths.base, oldBytes, plan.expected, plan.changes);
}

}  // namespace

}  // namespace varnol

using namespace varnol;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static WorkFolder folder("entry_removal");
    folder.empty();
    const DescriptorWatch descriptors;
    const Input input = splitInput(data, size, true);
    const int mode = (input.options & kOptionBit4) != 0 ? 2 : 1;
    const bool pakBase = (input.options & kOptionBit5) != 0;
    const std::string baseName = pakBase ? "base.pak" : "base.grf";
    const Paths paths{folder.file(baseName.c_str()), folder.file("other.gpf")};
    writeFile(paths.base, input.first);
    writeFile(paths.other, input.second);
    if (input.killedAtWrite != 0) {
        killRemovalAndCheck(input, paths, mode);
    } else {
        removeAndCheck(input, paths, mode);
    }
    folder.expectOnly({baseName, "other.gpf"});
    return 0;
}
