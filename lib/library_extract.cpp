// Extracting entries into a folder by the program's rules for output paths.
#include <cerrno>
#include <string>
#include <unordered_set>
#include <vector>

#include "extraction/output_paths.h"
#include "lib/include/varnol.h"
#include "lib/library_handles.h"
#include "platform/file_create.h"
#include "platform/file_system.h"

namespace varnol {

namespace {

// State shared by all entries of one extract call. The data buffer is separate from the set's own,
// so a pointer handed out by varnol_set_read_owned isn't overwritten by extracting.
struct Extraction {
    varnol_set& set;
    std::string folder;
    bool overwrite = false;
    std::unordered_set<std::string> knownDirectories;
    EntryBuffer data;
    size_t failed = 0;
};

// Works out the output path, reads the entry, then writes it. False means the entry counts as
// failed; true also covers a file that was already there and was kept.
bool extractOne(Extraction& work, const TableEntry& entry) {
    LibraryReporter& messages = work.set.messages;
    std::string path;
    std::string fileName;
    // What the path rules report is the set's messages.
    if (!prepareEntryPath(work.folder, entry.name, OutputPathRules(), work.knownDirectories, path, fileName,
                          messages.reporter())) {
        return false;
    }
    if (!work.set.archives.readEntryInto(entry, work.data)) return false;  // reported by the read
    int error = 0;
    if (platform::writeWholeFile(path, work.overwrite, work.data.bytes.get(), work.data.length, error) ==
        platform::WholeFileWrite::written) {
        return true;
    }
    // An existing file is a normal outcome only while overwriting is off. With overwrite on, the
    // same error number falls through to the failure message below.
    if (error == EEXIST && !work.overwrite) {
        messages.message(std::string(entry.name) + " is exist.");
        return true;  // kept, as the program keeps it without -f
    }
    messages.message("can not create " + std::string(entry.name) + ".");
    return false;
}

// The winning entries to extract: the named ones, or every file entry.
bool selectEntries(varnol_set& set, const char* const* names, size_t count, std::vector<const TableEntry*>& chosen) {
    if (names == nullptr) {
        const ArchiveReader& reader = set.archives.reader();
        for (size_t i = 0; i < reader.entryCount(); ++i) {
            const TableEntry& entry = reader.entryAt(i);
            if (isDirectory(entry)) continue;
            // Several archives may hold the same name, and findEntry settles which one counts.
            // Comparing addresses keeps that entry alone: if "a" stands at positions 0 and 5 and
            // findEntry gives 5, position 0 is passed over and "a" is written once.
            const TableEntry* winner = reader.findEntry(entry.name);
            if (winner == &entry) chosen.push_back(winner);
        }
        return true;
    }
    // One unknown name, null name or directory refuses the whole request. Selection ends before
    // the first write, so nothing has been extracted by then. A non-null list with a count of 0
    // chooses nothing and succeeds.
    for (size_t i = 0; i < count; ++i) {
        const TableEntry* found = names[i] == nullptr ? nullptr : set.archives.findEntry(names[i]);
        if (found == nullptr || isDirectory(*found)) {
            set.messages.message(std::string(names[i] == nullptr ? "" : names[i]) + " is not in the archives.");
            return false;
        }
        chosen.push_back(found);
    }
    return true;
}

}  // namespace

}  // namespace varnol

using namespace varnol;

extern "C" varnol_status varnol_set_extract(varnol_set* set, const char* folder, const char* const* names,
                                            size_t count, int overwrite) {
    if (set == nullptr || folder == nullptr || (names == nullptr && count != 0)) return VARNOL_ERROR_ARGUMENT;
    return guarded([&] {
        // Clears the cancel flag too, so a cancel from an earlier call doesn't stop this one.
        set->messages.forget();
        if (!platform::isDirectory(folder)) {
            set->messages.message(std::string("Can not found directory ") + folder);
            return VARNOL_ERROR_NOT_FOUND;
        }
        std::vector<const TableEntry*> chosen;
        if (!selectEntries(*set, names, count, chosen)) return VARNOL_ERROR_NOT_FOUND;
        // Filled by position, so the values must follow the order of Extraction's fields.
        Extraction work{*set, folder, overwrite != 0, {}, EntryBuffer(), 0};
        Reporter reporter = set->messages.reporter();
        for (size_t i = 0; i < chosen.size(); ++i) {
            // Asked before each entry only: files already written stay, and a cancel that arrives
            // after the last entry doesn't change the result.
            if (cancelRequested(reporter)) return VARNOL_ERROR_CANCELLED;
            // A failed entry is counted and the loop goes on, so 1 failure among 10 entries still
            // tries the other 9 and ends as partial.
            if (!extractOne(work, *chosen[i])) ++work.failed;
            reportProgress(reporter, i + 1, chosen.size());
        }
        return work.failed == 0 ? VARNOL_OK : VARNOL_ERROR_PARTIAL;
    });
}
