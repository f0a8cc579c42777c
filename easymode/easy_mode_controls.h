// The Easy mode dialog (template 103): its template and the ids of its
// controls, which the template and the dialog's code both use.
#pragma once

#include "gui/dialog_template.h"

namespace varnol::easy_mode_controls {
constexpr int kCloseButton = 8;
constexpr int kTree = 1044;
constexpr int kExtractButton = 1039;
constexpr int kPatch1Button = 1046;
constexpr int kPatch2Button = 1047;
constexpr int kViewerButton = 1048;
constexpr int kOpenButton = 1049;
// The search field above the tree and the preview on the right.
constexpr int kSearchField = 1050;
constexpr int kPreviewPicture = 1051;
constexpr int kPreviewPlay = 1052;
constexpr int kPreviewText = 1053;
}  // namespace varnol::easy_mode_controls

namespace varnol::dialog {
extern const DialogTemplate kDialog103;
}  // namespace varnol::dialog
