// The dialog templates in the language of the windows: in Japanese the
// templates themselves, byte for byte; otherwise a copy whose caption and
// control texts are the catalogue's English (catalogue::windowText).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gui/dialog.h"
#include "gui/dialog_template.h"

namespace varnol::catalogue {

// A template with texts of its own. It holds the texts it points to, so it
// stays where it was made.
struct LocalDialog {
    dialog::DialogTemplate dialog{};
    std::vector<dialog::ControlTemplate> controls;
    std::vector<std::unique_ptr<std::string>> texts;

    LocalDialog() = default;
    LocalDialog(const LocalDialog&) = delete;
    LocalDialog& operator=(const LocalDialog&) = delete;
};

// The template in the current language.
std::unique_ptr<LocalDialog> localDialog(const dialog::DialogTemplate& source);

// The texts of the backend's own windows (buttons, choosers) in the current
// language.
dialog::StockTexts stockTexts();

// A window text with values: windowText of the Japanese text, in which
// {1}, {2}, ... are then replaced by the values in that order (a mark with
// no value is kept as it is).
std::string windowTextWith(const std::string& japanese, const std::vector<std::string>& values);

}  // namespace varnol::catalogue
