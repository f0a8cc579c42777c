// -X in a build without an off-screen GL context (Windows): one line, status 1.
#include <cstdio>

#include "app/commands.h"

bool spriteExportRunsHere() { return false; }

int runSpriteExport(ArchiveSet&, const Options&) {
    std::printf("-X is not available in this build: it needs an off-screen GL context.\n");
    return 1;
}
