// --stdout NAME: one entry's data on standard output, byte for byte.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/commands.h"
#include "app/console.h"
#include "archive/archive_set.h"
#include "platform/terminal.h"

namespace varnol {

namespace {

// The entry of that name, as typed or with its slashes read as backslashes.
const TableEntry* typedEntry(const ArchiveSet& archives, const std::string& typedName) {
    std::string name = typedToEucKr(typedName);
    if (const TableEntry* entry = archives.findEntry(name.c_str())) return entry;
    std::replace(name.begin(), name.end(), '/', '\\');
    return archives.findEntry(name.c_str());
}

}  // namespace

int writeEntryToStandardOutput(ArchiveSet& archives, const std::string& typedName) {
    const TableEntry* entry = typedEntry(archives, typedName);
    if (entry == nullptr || isDirectory(*entry)) {
        std::fprintf(stderr, "varnol: %s: %s in the archives.\n", typedName.c_str(),
                     entry == nullptr ? "no such entry" : "a directory, not a file,");
        return 1;
    }
    EntryBuffer data;
    if (!archives.readEntryInto(*entry, data)) return 1;  // the reader has said why
    platform::useBinaryStandardOutput();
    const size_t written = std::fwrite(data.bytes.get(), 1, data.length, stdout);
    if (written != data.length || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "varnol: can not write %s to standard output: %s.\n", typedName.c_str(),
                     std::strerror(errno));
        return 1;
    }
    return 0;
}

}  // namespace varnol
