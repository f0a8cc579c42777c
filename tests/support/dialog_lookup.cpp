/*
 * Finds a dialog template by comparing the id with each of three constant templates, and returns a
 * pointer the caller must not free.
 */
#include "support/dialog_lookup.h"

#include "app/correspondence_dialog_controls.h"
#include "easymode/easy_mode_controls.h"
#include "viewer/viewer_dialog_controls.h"

namespace varnol::dialog {

const DialogTemplate* findDialogTemplate(int id) {
    for (const DialogTemplate* dialog : {&kDialog101, &kDialog102, &kDialog103}) {
        if (dialog->id == id) return dialog;
    }
    return nullptr;
}

}  // namespace varnol::dialog
