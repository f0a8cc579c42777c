// Dialog 102: the character viewer. Its radio buttons are plain: the dialog
// checks them itself. The accessory lists are filled in name order with
// "nothing" first, so they are not sorted by the list itself: an accessory
// whose name sorts before "nothing" would otherwise take position 0, which
// means no accessory.
#include "viewer/viewer_dialog_controls.h"

namespace varnol::dialog {
namespace {

using namespace style;
using namespace viewer_controls;

// The eight direction buttons stand round a centre dot, numbered clockwise from the bottom: 0
// bottom, 1 bottom left, 2 left, 3 top left, 4 top, 5 top right, 6 right and 7 bottom right. Rows
// with id -1 are labels and a frame that the code never addresses, whereas the sex frame has an id
// because resetKind enables and disables it. Head, accessory and motion lists must stay unsorted,
// since their position is used as the value; body, shield and weapon are read by text and may be
// sorted. The picture's size here gives way to 300 x 300 pixels at init.
constexpr ControlTemplate kControls[] = {
    {kClose, ControlKind::defaultPushButton, "見飽きたら押す", 279, 7, 55, 14, tabStop},
    {kPicture, ControlKind::picture, "", 81, 31, 171, 184, none},
    {kFirstDirection + 3, ControlKind::pushButton, "＼", 279, 136, 9, 10, tabStop},
    {kFirstDirection + 4, ControlKind::pushButton, "｜", 290, 136, 9, 10, tabStop},
    {kFirstDirection + 5, ControlKind::pushButton, "／", 301, 136, 9, 10, tabStop},
    {kFirstDirection + 1, ControlKind::pushButton, "／", 279, 158, 9, 10, tabStop},
    {kFirstDirection, ControlKind::pushButton, "｜", 290, 158, 9, 10, tabStop},
    {kLastDirection, ControlKind::pushButton, "＼", 301, 158, 9, 10, tabStop},
    {kFirstDirection + 2, ControlKind::pushButton, "－", 279, 147, 9, 10, tabStop},
    {kFirstDirection + 6, ControlKind::pushButton, "－", 301, 147, 9, 10, tabStop},
    {-1, ControlKind::staticText, "向き", 288, 123, 15, 8, none},
    {kBody, ControlKind::dropDownList, "", 7, 73, 70, 12, sorted | verticalScroll | tabStop},
    {kMotion, ControlKind::dropDownList, "", 274, 103, 48, 30, verticalScroll | tabStop},
    {-1, ControlKind::staticText, "･", 292, 149, 8, 8, none},
    {-1, ControlKind::groupBox, "種類", 7, 7, 95, 23, none},
    {kKindPc, ControlKind::radioButton, "PC", 15, 17, 23, 9, group | tabStop},
    {kKindMob, ControlKind::radioButton, "Mob", 40, 17, 29, 9, none},
    {kKindNpc, ControlKind::radioButton, "NPC", 68, 17, 30, 10, none},
    {kSexGroup, ControlKind::groupBox, "性別", 7, 34, 60, 23, none},
    {kMaleButton, ControlKind::radioButton, "男", 14, 44, 23, 10, group | tabStop},
    {kFemaleButton, ControlKind::radioButton, "女", 41, 44, 23, 10, none},
    {-1, ControlKind::staticText, "胴体", 7, 63, 16, 8, none},
    {-1, ControlKind::staticText, "頭", 7, 96, 8, 8, none},
    {kHead, ControlKind::dropDownList, "", 7, 106, 71, 14, verticalScroll | tabStop},
    {-1, ControlKind::staticText, "装飾1", 7, 128, 20, 8, none},
    {kAccessory1, ControlKind::dropDownList, "", 7, 138, 70, 13, verticalScroll | tabStop},
    {-1, ControlKind::staticText, "装飾2", 7, 154, 20, 8, none},
    {kAccessory1 + 1, ControlKind::dropDownList, "", 7, 164, 70, 13, verticalScroll | tabStop},
    {-1, ControlKind::staticText, "装飾3", 7, 180, 20, 8, none},
    {kAccessory1 + 2, ControlKind::dropDownList, "", 7, 191, 70, 13, verticalScroll | tabStop},
    {-1, ControlKind::staticText, "盾", 265, 30, 20, 8, none},
    {kShield, ControlKind::dropDownList, "", 264, 40, 70, 13, sorted | verticalScroll | tabStop},
    {-1, ControlKind::staticText, "武器", 265, 61, 20, 8, none},
    {kWeapon, ControlKind::dropDownList, "", 264, 71, 70, 13, sorted | verticalScroll | tabStop},
    {-1, ControlKind::staticText, "動作", 275, 92, 20, 8, none},
    {kAuto, ControlKind::pushButton, "自動ｺﾏ送り", 266, 181, 39, 12, tabStop},
    {kStop, ControlKind::pushButton, "停止", 310, 180, 24, 13, tabStop},
    {kResetView, ControlKind::pushButton, "視点リセット", 147, 19, 46, 11, tabStop},
    {kCounter, ControlKind::staticText, "スタティック", 290, 215, 35, 9, none},
    {kFrameBar, ControlKind::horizontalScrollBar, "", 266, 199, 68, 11, none},
    {kEasyMode, ControlKind::pushButton, "イージーモードへ", 207, 7, 56, 13, tabStop},
    {kBackground, ControlKind::pushButton, "背景", 113, 19, 18, 11, tabStop},
};

}  // namespace

// A const object at namespace scope is private to its source by default; the extern declaration in
// the included header is what lets the dialog's code link to this one, so that include has to
// stay. The size 341 x 231 leaves a margin of 7 beyond the outermost controls: the close button
// ends at 279 + 55 = 334 and the counter at 215 + 9 = 224. A control moved or widened past those
// values needs a larger dialog too.
const DialogTemplate kDialog102 = {
    102, "キャラクタビューワ", "ＭＳ Ｐゴシック", 10, 341, 231, kControls,
};

}  // namespace varnol::dialog
