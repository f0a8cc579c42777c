// The Easy mode dialog (template 103): its template and the ids of its
// controls, which the template and the dialog's code both use.
#pragma once

#include "gui/dialog_template.h"

namespace easy_mode_controls {
constexpr int kCloseButton = 8;
constexpr int kTree = 1044;
constexpr int kExtractButton = 1039;
constexpr int kPatch1Button = 1046;
constexpr int kPatch2Button = 1047;
constexpr int kViewerButton = 1048;
constexpr int kOpenButton = 1049;
}  // namespace easy_mode_controls

namespace dialog {
extern const DialogTemplate kDialog103;
}  // namespace dialog
