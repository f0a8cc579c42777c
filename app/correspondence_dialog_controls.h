// The correspondence-file patch dialog (template 101): its template and the
// ids of its controls, which the template and the dialog's code both use.
#pragma once

#include "gui/dialog_template.h"

namespace varnol::correspondence_controls {
constexpr int kVersion1Radio = 1001;
constexpr int kVersion2Radio = 1002;
constexpr int kTaioField = 1003;
constexpr int kTaioBrowse = 1004;
constexpr int kCheckButton = 1005;
constexpr int kBuildButton = 1006;
constexpr int kListField = 1007;
constexpr int kListBrowse = 1009;
constexpr int kResultField = 1010;
constexpr int kCloseButton = 8;
}  // namespace varnol::correspondence_controls

namespace varnol::dialog {
extern const DialogTemplate kDialog101;
}  // namespace varnol::dialog
