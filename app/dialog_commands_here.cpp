// The dialogs in the program that has the window libraries: they run here,
// over the archives the command line opened.
#include "app/commands.h"
#include "app/console.h"
#include "app/easy_mode_console.h"
#include "archive/archive_set.h"
#include "easymode/easy_mode.h"
#include "viewer/viewer_dialog.h"

namespace varnol {

bool dialogsRunHere() { return true; }

int runDialogCommand(DialogRequest& request, ArchiveSet& archives) {
    if (request.mode == DialogMode::correspondence) return runCorrespondenceDialog();
    // The two dialog modes hand over to each other until one ends the run.
    while (true) {
        if (request.mode == DialogMode::easyMode) {
            const easymode::TreeFilter filter{request.filter.active, request.filter.text};
            // While a dialog waits for the user, every line reaches the console at once.
            const Reporter console = archives.reporter();
            archives.setReporter(dialogConsoleReporter());
            const int result = easymode::runEasyMode(archives, filter, easyModeConsole());
            archives.setReporter(console);
            if (result != easymode::kToViewer) return result == easymode::kNotShown ? 1 : 0;
            request.mode = DialogMode::viewer;
        } else {
            const int result = runViewerCommand(archives);
            if (result != kViewerToEasyMode) return result < 0 ? 1 : 0;
            request.mode = DialogMode::easyMode;
        }
    }
}

}  // namespace varnol
