// The verify command (-V): every entry of every archive named is read as an
// extraction would read it, and nothing is written.
#include <cinttypes>
#include <cstdio>

#include "app/commands.h"
#include "app/console.h"
#include "app/progress.h"
#include "archive/archive_check.h"
#include "archive/archive_set.h"

namespace varnol {

namespace {

void printSummary(const char* name, const ArchiveCheck& check) {
    std::printf("%s: %" PRIu64 " entries checked, %" PRIu64 " damaged, %" PRIu64 " dead bytes, %" PRIu64
                " overlapping entries%s\n",
                name, check.entriesChecked, check.damaged, check.deadBytes, check.overlapping,
                check.indexDamaged ? "; the index is damaged." : ".");
}

}  // namespace

int runVerify(const ArchiveSet& archives, const std::vector<UnreadableArchive>& unreadable) {
    ProgressScope progress;
    const std::vector<ArchiveCheck> checks = checkArchives(archives.reader(), threadsFromEnvironment(), consoleReporter());
    progress.end();
    ArchiveCheck total;
    size_t nextUnreadable = 0;
    const auto sumUnreadableBefore = [&](size_t position) {
        for (; nextUnreadable < unreadable.size() && unreadable[nextUnreadable].openedBefore <= static_cast<int>(position);
             ++nextUnreadable) {
            ArchiveCheck check;
            check.indexDamaged = true;
            printSummary(unreadable[nextUnreadable].path.c_str(), check);
            total.indexDamaged = true;
        }
    };
    for (size_t i = 0; i <= checks.size(); ++i) {
        sumUnreadableBefore(i);
        if (i == checks.size()) break;
        const ArchiveCheck& check = checks[i];
        // An archive that could not be checked has its report instead of a
        // summary, and counts in no total.
        if (check.outOfMemory) {
            total.outOfMemory = true;
            continue;
        }
        printSummary(archives.archivePath(static_cast<int>(i)), check);
        total.entriesChecked += check.entriesChecked;
        total.damaged += check.damaged;
        total.deadBytes += check.deadBytes;
        total.overlapping += check.overlapping;
        total.indexDamaged = total.indexDamaged || check.indexDamaged;
    }
    if (checks.size() + unreadable.size() > 1) printSummary("all archives", total);
    return total.damaged > 0 || total.indexDamaged || total.outOfMemory ? 1 : 0;
}

}  // namespace varnol
