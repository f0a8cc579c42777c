// The FLTK backend: the display check, the font, message boxes and the
// choosers (FLTK's own, which never change the current directory).
#include <FL/Fl.H>
#include <FL/Fl_Color_Chooser.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/fl_ask.H>
#include <X11/Xlib.h>

#include <cstdlib>

#include "platform/desktop_open.h"
#include "platform/dialog_fltk.h"
#include "platform/file_system.h"

namespace dialog {

bool windowsAvailable(std::string& reason) {
    // FLTK ends the process when it cannot open the display: ask X first.
    static int known = -1;
    static std::string knownReason;
    if (known < 0) {
        const char* name = std::getenv("DISPLAY");
        if (name == nullptr || name[0] == '\0') {
            known = 0;
            knownReason = "DISPLAY is not set";
        } else if (Display* display = XOpenDisplay(nullptr)) {
            XCloseDisplay(display);
            known = 1;
        } else {
            known = 0;
            knownReason = std::string("can not open the display ") + name;
        }
    }
    reason = knownReason;
    return known == 1;
}

void prepareFltk() {
    static bool prepared = false;
    if (prepared) return;
    prepared = true;
    // One font for every text: Japanese captions and Hangul labels alike
    // (FLTK does not fall back to another font per character).
    Fl::set_font(FL_HELVETICA, " Noto Sans CJK JP");
    FL_NORMAL_SIZE = 13;
    fl_message_font(FL_HELVETICA, 13);
    Fl::scheme("gtk+");
    Fl::option(Fl::OPTION_FNFC_USES_GTK, false);
}

std::string labelText(const std::string& text) {
    std::string label;
    for (const char c : withNewlines(text)) {
        label.push_back(c);
        if (c == '@') label.push_back('@');
    }
    return label;
}

void messageBox(Window* owner, const std::string& text, MessageIcon icon) {
    (void)owner;
    std::string reason;
    if (!windowsAvailable(reason)) return;
    prepareFltk();
    const std::string shown = withNewlines(text);
    if (icon == MessageIcon::error || icon == MessageIcon::warning) {
        fl_alert("%s", shown.c_str());
    } else {
        fl_message("%s", shown.c_str());
    }
}

namespace {

// FLTK's chooser with a file or folder; the start is the current directory.
bool choosePath(const std::string& title, bool folder, std::string& path) {
    std::string start = platform::currentDirectory();
    if (!start.empty() && start.back() != '/') start.push_back('/');
    const char* chosen = folder ? fl_dir_chooser(title.c_str(), start.c_str(), 0)
                                : fl_file_chooser(title.c_str(), nullptr, start.c_str(), 0);
    if (chosen == nullptr || chosen[0] == '\0') return false;
    path = chosen;
    if (folder && path.size() > 1 && path.back() == '/') path.pop_back();
    return true;
}

}  // namespace

bool chooseOpenFile(Window* owner, const std::string& title, std::string& path) {
    (void)owner;
    return choosePath(title, false, path);
}

bool chooseSaveFile(Window* owner, const std::string& title, std::string& path) {
    (void)owner;
    return choosePath(title, false, path);
}

bool chooseFolder(Window* owner, const std::string& title, std::string& path) {
    (void)owner;
    return choosePath(title, true, path);
}

bool chooseColour(Window* owner, uint32_t& colour, uint32_t customColours[16], const std::string& title) {
    (void)owner;
    (void)customColours;  // FLTK's chooser has no custom colours
    uchar red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
    if (fl_color_chooser(title.c_str(), red, green, blue, 1) == 0) return false;
    colour = red | (green << 8) | (static_cast<uint32_t>(blue) << 16);
    return true;
}

bool openWithDesktop(const std::string& path, std::string& reason) {
    return platform::openWithDesktopApplication(path, reason);
}

}  // namespace dialog
