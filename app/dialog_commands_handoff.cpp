// The dialogs as varnol runs them on Linux: varnol links no window, GL or
// sound library, so that a listing, an extraction or an update does not load
// them all as it starts; for a dialog, varnol_dialogs beside it, the same
// program built with its windows, takes over the process with the whole
// command line.
#include "app/command_handoff.h"
#include "app/commands.h"

namespace varnol {

bool dialogsRunHere() { return false; }

int runDialogCommand(DialogRequest& request, ArchiveSet&) {
    return runCommandBeside(request.handOff, "varnol_dialogs");
}

}  // namespace varnol
