// The templates of the three dialogs by id, for tests that go over all of
// them: 101 (correspondence-file patch), 102 (character viewer) and 103
// (Easy mode). Null for any other id.
#pragma once

#include "gui/dialog_template.h"

namespace varnol::dialog {

const DialogTemplate* findDialogTemplate(int id);

}  // namespace varnol::dialog
