#include <cstdio>

#include "app/commands.h"
#include "archive/archive_set.h"

int listEntries(const Options& options, const ArchiveSet& archives) {
    const int count = archives.entryCount();
    for (int i = 0; i < count; ++i) {
        const ArchiveEntry& entry = archives.entryAt(i);
        if (!matchesFilter(options, entry.name)) continue;
        std::printf("%d\t%s\n", i + 1, entry.name);
    }
    return 0;
}
