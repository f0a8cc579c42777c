// Dialog 101: the correspondence-file patch.
#include "resources/dialog_templates.h"

namespace dialog {
namespace {

using namespace style;

// Each row holds id, kind, text, x, y, width, height and style flags. Labels and the frame share
// id -1, which findControl never returns. Only the first radio button starts a group, so 1001 and
// 1002 exclude each other; keep them adjacent and in this order.
constexpr ControlTemplate kControls[] = {
    {-1, ControlKind::staticText, "リストファイル", 7, 7, 43, 8, none},
    {1007, ControlKind::edit, "", 52, 7, 129, 13, border | autoHorizontalScroll | tabStop},
    {1009, ControlKind::pushButton, "参照", 184, 7, 24, 12, tabStop},
    {-1, ControlKind::staticText, "対応ファイル", 7, 24, 42, 8, none},
    {1003, ControlKind::edit, "", 52, 23, 129, 13, border | autoHorizontalScroll | tabStop},
    {1004, ControlKind::pushButton, "参照", 184, 23, 24, 12, tabStop},
    {1010, ControlKind::edit, "", 7, 50, 190, 102,
     border | multiLine | wantReturn | horizontalScroll | verticalScroll | tabStop},
    {1005, ControlKind::pushButton, "対応の確認", 208, 50, 42, 11, tabStop},
    {-1, ControlKind::groupBox, "version", 208, 84, 43, 37, none},
    {1001, ControlKind::radioButton, "01xx", 214, 95, 32, 10, automatic | group | tabStop},
    {1002, ControlKind::radioButton, "02xx", 214, 106, 32, 10, automatic},
    {1006, ControlKind::pushButton, "update.gpf作成", 201, 137, 57, 13, tabStop},
    {8, ControlKind::defaultPushButton, "終了", 108, 157, 50, 14, tabStop},
};

}  // namespace

// The controls must stay inside 265 by 178: the rightmost ends at 201 + 57 = 258, the lowest at
// 157 + 14 = 171.
const DialogTemplate kDialog101 = {
    101, "対応ファイルに従ってパッチ作成", "ＭＳ Ｐゴシック", 10, 265, 178, kControls,
};

}  // namespace dialog
