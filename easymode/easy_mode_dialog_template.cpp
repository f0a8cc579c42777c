// Dialog 103: Easy mode, the entry tree and its buttons, with a search field
// above the tree and a preview of the selected entry on the right. When the
// window grows, the tree takes the room, the buttons and the preview keep to
// the right edge and the preview's text grows downwards.
#include "easymode/easy_mode_controls.h"

namespace varnol::dialog {
namespace {

using namespace style;
using namespace easy_mode_controls;

constexpr ControlTemplate kControls[] = {
    {kCloseButton, ControlKind::defaultPushButton, "終了", 163, 7, 67, 14, tabStop | followRight},
    {kTree, ControlKind::treeView, "", 7, 22, 110, 173,
     border | tabStop | hasButtons | hasLines | linesAtRoot | editLabels | stretchWidth | stretchHeight},
    {kExtractButton, ControlKind::pushButton, "選択したものを解凍", 131, 94, 86, 25, tabStop | followRight},
    {kPatch1Button, ControlKind::pushButton, "選択したものとして\r01xx式パッチ作成", 131, 134, 87, 24, multiLine | tabStop | followRight},
    {kPatch2Button, ControlKind::pushButton, "選択したものとして\r02xx式パッチ作成", 130, 161, 87, 24, multiLine | tabStop | followRight},
    {kViewerButton, ControlKind::pushButton, "キャラクタビューワへ", 163, 29, 67, 15, tabStop | followRight},
    {kOpenButton, ControlKind::pushButton, "見る、聞く", 132, 61, 85, 22, tabStop | followRight},
    {kSearchField, ControlKind::edit, "", 7, 7, 110, 12, border | autoHorizontalScroll | tabStop | notifyChange | stretchWidth},
    {kPreviewPicture, ControlKind::picture, "", 237, 7, 200, 120, followRight},
    {kPreviewPlay, ControlKind::pushButton, "再生", 237, 131, 50, 14, tabStop | followRight},
    {kPreviewText, ControlKind::edit, "", 237, 149, 200, 46,
     border | multiLine | verticalScroll | tabStop | followRight | stretchHeight},
};

}  // namespace

const DialogTemplate kDialog103 = {
    103, "イージーモード", "ＭＳ Ｐゴシック", 10, 444, 202, kControls,
};

}  // namespace varnol::dialog
