// The patch merge (-a) of one archive image into another, in place. When the
// merge reports that it finished, the target holds its old entries with
// every readable file of the patch put in (the patch winning); otherwise the
// target is byte for byte what it was. Bit 5 of the options names the target
// as a PAK archive, which a merge leaves alone.
#include <map>

#include "archive/patch_merge.h"
#include "update_harness.h"

namespace varnol {

using namespace update_harness;

namespace {

// The target's entries once the patch is in: a patch file replaces the
// target's first entry of its name (a directory too) or comes in as a new
// one; a patch file that cannot be read is left out. With a name twice in
// the patch, the first file's data is read for both (a directory of the
// name has none).
const TableEntry* firstFileNamed(const ArchiveReader& patch, const std::string& name) {
    for (const TableEntry& entry : patch.entries()) {
        if (!isDirectory(entry) && entry.name == name) return &entry;
    }
    return nullptr;
}

std::vector<EntryState> mergedStates(const ArchiveReader& target, const std::vector<EntryState>& before,
                                     ArchiveReader& patch) {
    std::vector<EntryState> table = before;
    std::map<std::string, EntryState> added;
    for (size_t i = 0; i < patch.entryCount(); ++i) {
        const TableEntry& entry = patch.entryAt(i);
        if (isDirectory(entry)) continue;
        EntryState put = stateOf(patch, *firstFileNamed(patch, entry.name));
        if (!put.readable) continue;
        const int64_t position = target.findPosition(entry.name);
        if (position >= 0) {
            table[static_cast<size_t>(position)] = put;
        } else {
            added[put.name] = put;
        }
    }
    for (const auto& [name, state] : added) table.push_back(state);
    return table;
}

bool finished(UpdateResult result) { return result == UpdateResult::ok || result == UpdateResult::entriesSkipped; }

bool usable(OpenResult opened) { return opened == OpenResult::opened || opened == OpenResult::damaged; }

// What the merge has to do, judged from the two archives as opened.
struct Plan {
    bool runs = false;  // both can be read, and are small enough for a run
    std::vector<EntryState> before;
    std::vector<EntryState> expected;
    bool changes = false;  // the archive may change: it has a GRF index and the patch entries
};

Plan planOf(ArchiveReader& target, OpenResult opened, ArchiveReader& patch, OpenResult patchOpened) {
    Plan plan;
    plan.runs = usable(opened) && smallEnough(target) && smallEnough(patch);
    if (!plan.runs) return plan;
    plan.before = statesOf(target);
    plan.changes = isRewritable(target) && usable(patchOpened) && patch.entryCount() > 0;
    plan.expected = plan.changes ? mergedStates(target, plan.before, patch) : plan.before;
    return plan;
}

// The merge as the program runs it, with the input's failing write.
void mergeAndCheck(const Input& input, const std::string& targetPath, const std::string& patchPath) {
    ArchiveReader target;
    const OpenResult opened = target.openForUpdate(targetPath.c_str());
    ArchiveReader patch;
    const OpenResult patchOpened = patch.open(patchPath.c_str());
    const Plan plan = planOf(target, opened, patch, patchOpened);
    if (!plan.runs) return;
    const std::string oldBytes = readFile(targetPath);
    UpdateResult result;
    bool writeFailed = false;
    {
        const FailingWrite failing(input.failingWrite);
        result = mergePatch(target, patchPath.c_str(), Reporter());
        writeFailed = failing.happened();
    }
    const std::string newBytes = readFile(targetPath);
    if (!finished(result)) {
        if (newBytes != oldBytes) fail("a merge that did not finish changed the archive");
        return;
    }
    if (writeFailed) fail("a merge that saw a write fail reported that it finished");
    if (newBytes.size() < oldBytes.size()) fail("the merge shortened the archive");
    expectSameEntries(statesOf(target), plan.expected, "the merged table is not what the file holds");
    if (plan.changes) {
        expectArchiveHolds(targetPath, plan.expected);
    } else if (newBytes != oldBytes) {
        fail("a merge that had nothing to change changed the archive");
    }
}

// The merge killed at the input's write, in a child process.
void killMergeAndCheck(const Input& input, const std::string& targetPath, const std::string& patchPath) {
    Plan plan;
    {
        ArchiveReader target;
        const OpenResult opened = target.open(targetPath.c_str());
        ArchiveReader patch;
        const OpenResult patchOpened = patch.open(patchPath.c_str());
        plan = planOf(target, opened, patch, patchOpened);
    }
    if (!plan.runs) return;
    const std::string oldBytes = readFile(targetPath);
    const ChildEnd end = runKilledAt(input.killedAtWrite, [&] {
        ArchiveReader target;
        if (!usable(target.openForUpdate(targetPath.c_str()))) return false;
        return finished(mergePatch(target, patchPath.c_str(), Reporter()));
    });
    expectKilledOutcome(end, targetPath, oldBytes, plan.expected, plan.changes);
}

}  // namespace

}  // namespace varnol

using namespace varnol;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static WorkFolder folder("patch_merge");
    folder.empty();
    const DescriptorWatch descriptors;
    const Input input = splitInput(data, size, true);
    const bool pakTarget = (input.options & kOptionBit5) != 0;
    const std::string targetName = pakTarget ? "target.pak" : "target.grf";
    const std::string targetPath = folder.file(targetName.c_str());
    const std::string patchPath = folder.file("patch.gpf");
    writeFile(targetPath, input.first);
    writeFile(patchPath, input.second);
    if (input.killedAtWrite != 0) {
        killMergeAndCheck(input, targetPath, patchPath);
    } else {
        mergeAndCheck(input, targetPath, patchPath);
    }
    folder.expectOnly({targetName, "patch.gpf"});
    return 0;
}
