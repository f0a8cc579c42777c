// Dialog 103: Easy mode, the entry tree and its buttons, with a search field
// above the tree and a preview of the selected entry on the right.
#include "easymode/easy_mode_controls.h"

namespace dialog {
namespace {

using namespace style;
using namespace easy_mode_controls;

constexpr ControlTemplate kControls[] = {
    {kCloseButton, ControlKind::defaultPushButton, "終了", 163, 7, 67, 14, tabStop},
    {kTree, ControlKind::treeView, "", 7, 22, 110, 173,
     border | tabStop | hasButtons | hasLines | linesAtRoot | editLabels},
    {kExtractButton, ControlKind::pushButton, "選択したものを解凍", 131, 94, 86, 25, tabStop},
    {kPatch1Button, ControlKind::pushButton, "選択したものとして\r01xx式パッチ作成", 131, 134, 87, 24, multiLine | tabStop},
    {kPatch2Button, ControlKind::pushButton, "選択したものとして\r02xx式パッチ作成", 130, 161, 87, 24, multiLine | tabStop},
    {kViewerButton, ControlKind::pushButton, "キャラクタビューワへ", 163, 29, 67, 15, tabStop},
    {kOpenButton, ControlKind::pushButton, "見る、聞く", 132, 61, 85, 22, tabStop},
    {kSearchField, ControlKind::edit, "", 7, 7, 110, 12, border | autoHorizontalScroll | tabStop | notifyChange},
    {kPreviewPicture, ControlKind::picture, "", 237, 7, 200, 120, none},
    {kPreviewPlay, ControlKind::pushButton, "再生", 237, 131, 50, 14, tabStop},
    {kPreviewText, ControlKind::edit, "", 237, 149, 200, 46,
     border | multiLine | verticalScroll | tabStop},
};

}  // namespace

const DialogTemplate kDialog103 = {
    103, "イージーモード", "ＭＳ Ｐゴシック", 10, 444, 202, kControls,
};

}  // namespace dialog
