// -X as varnol runs it on Linux: the export needs Mesa's off-screen GL,
// which cannot share a program with the window system's GL of the dialogs,
// so varnol hands the command line to varnol_sprites, the same program built
// with it, and returns its status.
#include "app/command_handoff.h"
#include "app/commands.h"

bool spriteExportRunsHere() { return false; }

int runSpriteExport(ArchiveSet&, const Options& options) { return runCommandBeside(options, "varnol_sprites"); }
