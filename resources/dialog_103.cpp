// Dialog 103: Easy mode, the entry tree and its buttons, with a search field
// above the tree and a preview of the selected entry on the right.
#include "resources/dialog_templates.h"

namespace dialog {
namespace {

using namespace style;

constexpr ControlTemplate kControls[] = {
    {8, ControlKind::defaultPushButton, "終了", 163, 7, 67, 14, tabStop},
    {1044, ControlKind::treeView, "", 7, 22, 110, 173,
     border | tabStop | hasButtons | hasLines | linesAtRoot | editLabels},
    {1039, ControlKind::pushButton, "選択したものを解凍", 131, 94, 86, 25, tabStop},
    {1046, ControlKind::pushButton, "選択したものとして\r01xx式パッチ作成", 131, 134, 87, 24, multiLine | tabStop},
    {1047, ControlKind::pushButton, "選択したものとして\r02xx式パッチ作成", 130, 161, 87, 24, multiLine | tabStop},
    {1048, ControlKind::pushButton, "キャラクタビューワへ", 163, 29, 67, 15, tabStop},
    {1049, ControlKind::pushButton, "見る、聞く", 132, 61, 85, 22, tabStop},
    {1050, ControlKind::edit, "", 7, 7, 110, 12, border | autoHorizontalScroll | tabStop | notifyChange},
    {1051, ControlKind::picture, "", 237, 7, 200, 120, none},
    {1052, ControlKind::pushButton, "再生", 237, 131, 50, 14, tabStop},
    {1053, ControlKind::edit, "", 237, 149, 200, 46,
     border | multiLine | verticalScroll | horizontalScroll | tabStop},
};

}  // namespace

const DialogTemplate kDialog103 = {
    103, "イージーモード", "ＭＳ Ｐゴシック", 10, 444, 202, kControls,
};

}  // namespace dialog
