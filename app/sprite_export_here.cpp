// -X in a program that draws off-screen (varnol_sprites on Linux, varnol.exe
// on Windows): the export runs here, over the archives the command line
// opened.
#include "app/commands.h"
#include "app/sprite_export.h"

namespace varnol {

bool spriteExportRunsHere() { return true; }

int runSpriteExport(ArchiveSet& archives, const SpriteExportRequest& request) {
    return exportSprites(archives, request);
}

}  // namespace varnol
