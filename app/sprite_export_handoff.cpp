// -X as varnol runs it on Linux: the export needs Mesa's off-screen GL,
// which cannot share a program with the window system's GL of the dialogs,
// so varnol_sprites beside it, the same program built with it, takes over
// the process with the whole command line.
#include "app/command_handoff.h"
#include "app/commands.h"

namespace varnol {

bool spriteExportRunsHere() { return false; }

int runSpriteExport(ArchiveSet&, const SpriteExportRequest& request) {
    return runCommandBeside(request.handOff, "varnol_sprites");
}

}  // namespace varnol
