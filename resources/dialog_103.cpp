// Dialog 103: Easy mode, the entry tree and its buttons.
#include "resources/dialog_templates.h"

namespace dialog {
namespace {

using namespace style;

constexpr ControlTemplate kControls[] = {
    {8, ControlKind::defaultPushButton, "終了", 163, 7, 67, 14, tabStop},
    {1044, ControlKind::treeView, "", 7, 7, 110, 188,
     border | tabStop | hasButtons | hasLines | linesAtRoot | editLabels},
    {1039, ControlKind::pushButton, "選択したものを解凍", 131, 94, 86, 25, tabStop},
    {1046, ControlKind::pushButton, "選択したものとして\r01xx式パッチ作成", 131, 134, 87, 24, multiLine | tabStop},
    {1047, ControlKind::pushButton, "選択したものとして\r02xx式パッチ作成", 130, 161, 87, 24, multiLine | tabStop},
    {1048, ControlKind::pushButton, "キャラクタビューワへ", 163, 29, 67, 15, tabStop},
    {1049, ControlKind::pushButton, "見る、聞く", 132, 61, 85, 22, tabStop},
};

}  // namespace

const DialogTemplate kDialog103 = {
    103, "イージーモード", "ＭＳ Ｐゴシック", 10, 237, 202, kControls,
};

}  // namespace dialog
