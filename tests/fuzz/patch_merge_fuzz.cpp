// The patch merge (-a) of one archive image into another, in place. When the
// merge reports that it finished, the target holds its old entries with
// every readable file of the patch put in (the patch winning); otherwise the
// target is byte for byte what it was. Bit 5 of the options names the target
// as a PAK archive, which a merge leaves alone.
#include <map>

#include "archive/patch_merge.h"
#include "update_harness.h"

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

}  // namespace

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
    {
        ArchiveReader target;
        const OpenResult opened = target.openForUpdate(targetPath.c_str());
        ArchiveReader patch;
        const OpenResult patchOpened = patch.open(patchPath.c_str());
        const bool canRun = opened == OpenResult::opened || opened == OpenResult::damaged;
        if (canRun && smallEnough(target) && smallEnough(patch)) {
            const std::vector<EntryState> before = statesOf(target);
            const bool patchUsable = patchOpened == OpenResult::opened || patchOpened == OpenResult::damaged;
            const std::vector<EntryState> expected =
                isRewritable(target) && patchUsable && patch.entryCount() > 0 ? mergedStates(target, before, patch)
                                                                             : before;
            const std::string oldBytes = readFile(targetPath);
            UpdateResult result;
            bool writeFailed = false;
            {
                const FailingWrite failing(input.failingWrite);
                result = mergePatch(target, patchPath.c_str(), Reporter());
                writeFailed = failing.happened();
            }
            const std::string newBytes = readFile(targetPath);
            if (finished(result)) {
                if (writeFailed) fail("a merge that saw a write fail reported that it finished");
                if (newBytes.size() < oldBytes.size()) fail("the merge shortened the archive");
                expectSameEntries(statesOf(target), expected, "the merged table is not what the file holds");
                if (isRewritable(target)) expectArchiveHolds(targetPath, expected);
                if (expected == before && patch.entryCount() == 0 && newBytes != oldBytes) {
                    fail("an empty patch changed the archive");
                }
                if (!isRewritable(target) && newBytes != oldBytes) fail("an archive without a GRF index was changed");
            } else if (newBytes != oldBytes) {
                fail("a merge that did not finish changed the archive");
            }
        }
    }
    folder.expectOnly({targetName, "patch.gpf"});
    return 0;
}
