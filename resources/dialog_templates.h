// The three dialog templates, for the files that define and look them up.
#pragma once

#include "resources/dialog_template.h"

namespace dialog {

extern const DialogTemplate kDialog101;  // correspondence-file patch
extern const DialogTemplate kDialog102;  // character viewer
extern const DialogTemplate kDialog103;  // Easy mode

}  // namespace dialog
