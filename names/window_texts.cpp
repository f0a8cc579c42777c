/*
 * Copies a dialog template and translates its texts; those left unchanged still point at the
 * source's strings, which must outlive the copy.
 */
#include "names/window_texts.h"

#include "names/catalogue.h"

namespace catalogue {
namespace {

const char* keep(LocalDialog& local, const char* japanese) {
    std::string shown = windowText(japanese);
    if (shown == japanese) return japanese;
    // Each string has its own allocation, so pointers handed out survive growth of the vector.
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
    local->dialog.controls = local->controls;
    return local;
}

}  // namespace catalogue
