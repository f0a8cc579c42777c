// The character viewer dialog (template 102): pick a player character, a
// monster or an NPC and its parts, a motion and a direction, and watch the
// animation run on a timer with the sounds its events name, or step it with
// the scroll bar. The dialog can hand over to Easy mode.
#pragma once

#include "viewer/name_lists.h"
#include "viewer/viewer_dialog_controls.h"

namespace varnol {

class ArchiveSet;

// What runViewerDialog returns.
constexpr int kViewerClosed = 0;     // the close button or the window's close box
constexpr int kViewerToEasyMode = 1; // the Easy mode button
constexpr int kViewerNotShown = -1;  // no window could be shown

// Runs the dialog over the opened archives; translate gives the display texts
// of keys (part names and the motion names "PCActName%d", "MobActName%d").
int runViewerDialog(ArchiveSet& archives, const TranslateFunction& translate);

}  // namespace varnol
