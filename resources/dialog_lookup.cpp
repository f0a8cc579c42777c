/*
 * Finds a dialog by its id, and a control by its id within a dialog, by linear search; nullptr
 * means no match.
 */
#include "resources/dialog_templates.h"

namespace dialog {

const DialogTemplate* findDialogTemplate(int id) {
    for (const DialogTemplate* dialog : {&kDialog101, &kDialog102, &kDialog103}) {
        if (dialog->id == id) return dialog;
    }
    return nullptr;
}

const ControlTemplate* findControl(const DialogTemplate& dialog, int id) {
    // Negative ids are shared by several labels, so they identify no single control.
    if (id < 0) return nullptr;
    for (const ControlTemplate& control : dialog.controls) {
        if (control.id == id) return &control;
    }
    return nullptr;
}

}  // namespace dialog
