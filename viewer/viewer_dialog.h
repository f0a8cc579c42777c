// The character viewer dialog (template 102): pick a player character, a
// monster or an NPC and its parts, a motion and a direction, and watch the
// animation run on a timer with the sounds its events name, or step it with
// the scroll bar. The dialog can hand over to Easy mode.
#pragma once

#include "viewer/name_lists.h"

class ArchiveSet;

// Control ids of template 102.
namespace viewer_controls {
constexpr int kClose = 8;
constexpr int kPicture = 1008;
constexpr int kBody = 1011;  // PC body, monster or NPC
constexpr int kMotion = 1012;
constexpr int kFirstDirection = 1013;  // 1013 + direction, directions 0 to 7
constexpr int kLastDirection = 1020;
constexpr int kKindPc = 1021;
constexpr int kKindMob = 1022;
constexpr int kKindNpc = 1023;
constexpr int kMaleButton = 1024;
constexpr int kFemaleButton = 1025;
constexpr int kHead = 1026;
constexpr int kAccessory1 = 1027;  // to 1029
constexpr int kShield = 1030;
constexpr int kWeapon = 1031;
constexpr int kSexGroup = 1032;
constexpr int kAuto = 1034;
constexpr int kStop = 1035;
constexpr int kFrameBar = 1038;
constexpr int kEasyMode = 1040;
constexpr int kResetView = 1041;
constexpr int kCounter = 1042;
constexpr int kBackground = 1050;

constexpr int kAnimationTimer = 100;
}  // namespace viewer_controls

// What runViewerDialog returns.
constexpr int kViewerClosed = 0;     // the close button or the window's close box
constexpr int kViewerToEasyMode = 1; // the Easy mode button
constexpr int kViewerNotShown = -1;  // no window could be shown

// Runs the dialog over the opened archives; translate gives the display texts
// of keys (part names and the motion names "PCActName%d", "MobActName%d").
int runViewerDialog(ArchiveSet& archives, const TranslateFunction& translate);
