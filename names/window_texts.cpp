/*
 * Puts dialogs and stock texts into the current language by passing each source string through
 * windowText. A localized dialog is a copy of the template whose changed texts are owned by the
 * LocalDialog, so it must live as long as its pointers are used.
 */
#include "names/window_texts.h"

#include "names/catalogue.h"

namespace varnol::catalogue {
namespace {

const char* keep(LocalDialog& local, const char* japanese) {
    std::string shown = windowText(japanese);
    // An unchanged text keeps the source's pointer, so the source's strings must outlive the copy.
    if (shown == japanese) return japanese;
    // Each string has its own allocation, so pointers already handed out stay valid when the
    // vector grows.
    local.texts.push_back(std::make_unique<std::string>(std::move(shown)));
    return local.texts.back()->c_str();
}

}  // namespace

std::unique_ptr<LocalDialog> localDialog(const dialog::DialogTemplate& source) {
    auto local = std::make_unique<LocalDialog>();
    local->dialog = source;
    local->controls.assign(source.controls.begin(), source.controls.end());
    local->dialog.caption = keep(*local, source.caption);
    for (dialog::ControlTemplate& control : local->controls) control.text = keep(*local, control.text);
    // Set after the loop, so that the dialog gets the finished controls rather than the source's.
    local->dialog.controls = local->controls;
    return local;
}

dialog::StockTexts stockTexts() {
    dialog::StockTexts texts;
    texts.ok = windowText("OK");
    texts.cancel = windowText("キャンセル");
    texts.yes = windowText("はい");
    texts.no = windowText("いいえ");
    texts.close = windowText("閉じる");
    texts.fileName = windowText("ファイル名:");
    texts.show = windowText("表示:");
    texts.allFiles = windowText("すべてのファイル (*)");
    texts.customFilter = windowText("フィルタを指定");
    texts.favorites = windowText("お気に入り");
    texts.addFavorite = windowText("お気に入りに追加");
    texts.manageFavorites = windowText("お気に入りの整理");
    texts.fileSystems = windowText("ファイルシステム");
    texts.newFolder = windowText("新しいフォルダ:");
    texts.newFolderTooltip = windowText("新しいフォルダを作る");
    texts.preview = windowText("プレビュー");
    texts.save = windowText("保存");
    texts.showHidden = windowText("隠しファイルを表示");
    texts.existingFile = windowText("あるファイルを選んでください。");
    return texts;
}

std::string windowTextWith(const std::string& japanese, const std::vector<std::string>& values) {
    // Marks are sought after translation, so a translation may reorder them: "{2} / {1}" with
    // values "a" and "b" gives "b / a".
    const std::string text = windowText(japanese);
    std::string shown;
    for (size_t i = 0; i < text.size(); ++i) {
        const size_t close = text.find('}', i);
        // Allows one or two characters between the braces, so "{}" and "{123}" stay as text and
        // stoul gets a small number.
        if (text[i] == '{' && close != std::string::npos && close > i + 1 && close - i <= 3) {
            const std::string digits = text.substr(i + 1, close - i - 1);
            if (digits.find_first_not_of("0123456789") == std::string::npos) {
                const size_t n = std::stoul(digits);
                if (n >= 1 && n <= values.size()) {
                    shown += values[n - 1];
                    // Jumps past the mark without scanning the inserted value, so a value that
                    // contains "{1}" is shown literally.
                    i = close;
                    continue;
                }
            }
        }
        shown.push_back(text[i]);
    }
    return shown;
}

}  // namespace varnol::catalogue
