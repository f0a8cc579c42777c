// Dialog 103: Easy mode, the entry tree and its buttons.
#include "easymode/easy_mode_controls.h"

namespace dialog {
namespace {

using namespace style;
using namespace easy_mode_controls;

constexpr ControlTemplate kControls[] = {
    {kCloseButton, ControlKind::defaultPushButton, "終了", 163, 7, 67, 14, tabStop},
    {kTree, ControlKind::treeView, "", 7, 7, 110, 188,
     border | tabStop | hasButtons | hasLines | linesAtRoot | editLabels},
    {kExtractButton, ControlKind::pushButton, "選択したものを解凍", 131, 94, 86, 25, tabStop},
    {kPatch1Button, ControlKind::pushButton, "選択したものとして\r01xx式パッチ作成", 131, 134, 87, 24, multiLine | tabStop},
    {kPatch2Button, ControlKind::pushButton, "選択したものとして\r02xx式パッチ作成", 130, 161, 87, 24, multiLine | tabStop},
    {kViewerButton, ControlKind::pushButton, "キャラクタビューワへ", 163, 29, 67, 15, tabStop},
    {kOpenButton, ControlKind::pushButton, "見る、聞く", 132, 61, 85, 22, tabStop},
};

}  // namespace

const DialogTemplate kDialog103 = {
    103, "イージーモード", "ＭＳ Ｐゴシック", 10, 237, 202, kControls,
};

}  // namespace dialog
