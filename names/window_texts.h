// The dialog templates in the language of the windows: in Japanese the
// templates themselves, byte for byte; otherwise a copy whose caption and
// control texts are the catalogue's English (catalogue::windowText).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gui/dialog_template.h"

namespace catalogue {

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

}  // namespace catalogue
