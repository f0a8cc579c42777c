// The repack command (-R): each archive named is rewritten without the bytes
// that no entry uses, one after the other.
#include <cinttypes>
#include <cstdio>

#include "app/commands.h"
#include "app/console.h"
#include "app/progress.h"
#include "archive/archive_repack.h"

namespace varnol {

namespace {

int statusOf(const RepackSummary& summary) {
    switch (summary.outcome) {
    case RepackOutcome::repacked: return summary.dropped > 0 || summary.indexCut ? 1 : 0;
    case RepackOutcome::unreadable: return kFatalStatus;
    case RepackOutcome::refused:
    case RepackOutcome::unsupported:
    case RepackOutcome::notOpened:
    case RepackOutcome::busy:
    case RepackOutcome::failed: return 1;
    }
    return 1;
}

void printRepacked(const char* path, const RepackSummary& summary) {
    std::printf("%s is repacked: %" PRIu64 " entries", path, summary.entries);
    if (summary.dropped > 0) std::printf(", %" PRIu64 " damaged dropped", summary.dropped);
    if (summary.indexCut) std::printf(", the index cut where it is damaged");
    if (summary.newSize <= summary.oldSize) {
        std::printf(", %" PRIu64 " bytes reclaimed (%" PRIu64 " bytes now).\n", summary.oldSize - summary.newSize,
                    summary.newSize);
    } else {
        // Entries that shared part of their bytes each have their own copy
        // now, and a large index deflated in pieces takes a few bytes more.
        std::printf(", %" PRIu64 " bytes more (%" PRIu64 " bytes now).\n", summary.newSize - summary.oldSize,
                    summary.newSize);
    }
}

}  // namespace

int runRepack(const std::vector<std::string>& paths, const RepackRequest& request) {
    RepackOptions options;
    options.dropDamaged = request.dropDamaged;
    int status = 0;
    for (const std::string& path : paths) {
        ProgressScope progress;
        const RepackSummary summary = repackArchive(path.c_str(), options, consoleReporter());
        progress.end();
        if (summary.outcome == RepackOutcome::repacked) printRepacked(path.c_str(), summary);
        const int one = statusOf(summary);
        if (one == kFatalStatus || status == kFatalStatus) {
            status = kFatalStatus;
        } else if (one > status) {
            status = one;
        }
    }
    return status;
}

}  // namespace varnol
