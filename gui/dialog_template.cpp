/*
 * Looks up a control in a dialog template by its id.
 */
#include "gui/dialog_template.h"

namespace varnol::dialog {

const ControlTemplate* findControl(const DialogTemplate& dialog, int id) {
    // Controls never addressed share -1, so a negative id matches none.
    if (id < 0) return nullptr;
    for (const ControlTemplate& control : dialog.controls) {
        if (control.id == id) return &control;
    }
    return nullptr;
}

}  // namespace varnol::dialog
