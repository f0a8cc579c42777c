// -C: the character viewer, with the catalogue's display names.
#include <cstdio>
#include <string>

#include "app/commands.h"
#include "names/catalogue.h"
#include "names/shown_name.h"
#include "gui/dialog.h"
#include "viewer/viewer_dialog.h"

namespace varnol {

int runViewerCommand(ArchiveSet& archives) {
    std::string reason;
    if (!dialog::windowsAvailable(reason)) {
        std::printf("The character viewer (-C) needs a display: %s.\n", reason.c_str());
        return kViewerNotShown;
    }
    // A key without a translation shows as itself, made readable as Easy
    // mode's labels are (EUC-KR converted to UTF-8).
    const TranslateFunction translate = [](const std::string& key) {
        bool found = false;
        const char* text = catalogue::lookup(key.c_str(), &found);
        return found ? std::string(text) : names::displayText(key);
    };
    const int result = runViewerDialog(archives, translate);
    if (result == kViewerNotShown) std::printf("The character viewer (-C) could not open its window.\n");
    return result;
}

}  // namespace varnol
