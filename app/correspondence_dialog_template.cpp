// Dialog 101: the correspondence-file patch.
#include "app/correspondence_dialog_controls.h"

namespace varnol::dialog {
namespace {

using namespace style;
using namespace correspondence_controls;

// The labels and the group box have the id -1 because the dialog's code never addresses them; the
// other ids are the ones its event handler and field reads use. The radio buttons follow each
// other, and only the first carries group and tabStop.
constexpr ControlTemplate kControls[] = {
    {-1, ControlKind::staticText, "リストファイル", 7, 7, 43, 8, none},
    {kListField, ControlKind::edit, "", 52, 7, 129, 13, border | autoHorizontalScroll | tabStop},
    {kListBrowse, ControlKind::pushButton, "参照", 184, 7, 24, 12, tabStop},
    {-1, ControlKind::staticText, "対応ファイル", 7, 24, 42, 8, none},
    {kTaioField, ControlKind::edit, "", 52, 23, 129, 13, border | autoHorizontalScroll | tabStop},
    {kTaioBrowse, ControlKind::pushButton, "参照", 184, 23, 24, 12, tabStop},
    {kResultField, ControlKind::edit, "", 7, 50, 190, 102,
     border | multiLine | wantReturn | horizontalScroll | verticalScroll | tabStop},
    {kCheckButton, ControlKind::pushButton, "対応の確認", 208, 50, 42, 11, tabStop},
    {-1, ControlKind::groupBox, "バージョン", 208, 84, 43, 37, none},
    {kVersion1Radio, ControlKind::radioButton, "01xx", 214, 95, 32, 10, automatic | group | tabStop},
    {kVersion2Radio, ControlKind::radioButton, "02xx", 214, 106, 32, 10, automatic},
    {kBuildButton, ControlKind::pushButton, "update.gpf作成", 201, 137, 57, 13, tabStop},
    {kCloseButton, ControlKind::defaultPushButton, "終了", 108, 157, 50, 14, tabStop},
};

}  // namespace

// A namespace-scope const is local to its source file by default; the extern declaration in the
// included header is what lets the dialog's code link to it.
const DialogTemplate kDialog101 = {
    101, "対応ファイルに従ってパッチ作成", "ＭＳ Ｐゴシック", 10, 265, 178, kControls,
};

}  // namespace varnol::dialog
