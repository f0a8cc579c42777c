// The character viewer dialog (template 102): its template and the ids of its
// controls, which the template and the dialog's code both use.
#pragma once

#include "gui/dialog_template.h"

namespace varnol::viewer_controls {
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
}  // namespace varnol::viewer_controls

namespace varnol::dialog {
extern const DialogTemplate kDialog102;
}  // namespace varnol::dialog
