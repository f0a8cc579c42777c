// The FLTK backend: the display check, the font, message boxes and the
// choosers (FLTK's own, which never change the current directory).
#include <FL/Fl.H>
#include <FL/Fl_Color_Chooser.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Progress.H>
#include <FL/fl_ask.H>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "gui/dialog_shared.h"
#include "platform/desktop_open.h"
#include "gui/fltk/dialog_fltk.h"
#include "platform/file_system.h"

namespace varnol::dialog {

// Puts up the dialog layer's ready-made windows with FLTK: message boxes, path and colour
// choosers, and a progress window. Message boxes and the progress window first ask
// windowsAvailable and quietly stay away without a display; prepareFltk then sets the font and
// options once. Stock label texts and the progress state live in function statics, because FLTK
// keeps bare pointers to them. A progress run goes progressBegin, progressStep repeatedly,
// progressEnd, and its callbacks only set a flag that progressStep returns. The owner arguments
// are accepted but unused.
uint32_t faceColour() {
    uchar red = 0;
    uchar green = 0;
    uchar blue = 0;
    Fl::get_color(FL_BACKGROUND_COLOR, red, green, blue);
    // Red goes in the lowest byte: red 1, green 2, blue 3 give 0x030201. chooseColour uses the
    // same layout.
    return uint32_t{red} | uint32_t{green} << 8 | uint32_t{blue} << 16;
}

// The answer is worked out on the first call and kept for the whole run, so a later change of
// DISPLAY goes unnoticed. known is -1 before the first check, then 0 or 1.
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
            // The connection was only a probe; FLTK opens its own later.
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

// Must run before widgets or choosers are created, as they pick up the default size and options
// set here. Replacing the FL_HELVETICA slot changes every widget that uses that font number.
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
    // The file and folder choosers are the desktop's (GTK's) where it has
    // them, and FLTK's own otherwise.
    Fl::option(Fl::OPTION_FNFC_USES_GTK, true);
}

std::string labelText(const std::string& text) {
    std::string label;
    for (const char c : withNewlines(text)) {
        label.push_back(c);
        // FLTK reads a single "@" in a label as the start of a symbol, so "a@b" becomes "a@@b" and
        // is drawn as "a@b".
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
        // The text goes in as an argument because fl_alert takes a printf format: a "%" in the
        // text would otherwise be read as a conversion.
        fl_alert("%s", shown.c_str());
    } else {
        fl_message("%s", shown.c_str());
    }
}

namespace {

// FLTK keeps pointers to its labels: the texts live here.
StockTexts& fltkLabels() {
    static StockTexts labels;
    return labels;
}

// An empty text leaves the pointer as it was, which on the first call means FLTK's own wording
// stays.
void setLabel(const char*& label, const std::string& text) {
    if (!text.empty()) label = text.c_str();
}

}  // namespace

void applyStockTexts(const StockTexts& texts) {
    StockTexts& kept = fltkLabels();
    // Copy first, then take the pointers: the caller's texts may be gone by the time FLTK draws,
    // and assigning to kept can move its strings.
    kept = texts;
    setLabel(fl_ok, kept.ok);
    setLabel(fl_cancel, kept.cancel);
    setLabel(fl_yes, kept.yes);
    setLabel(fl_no, kept.no);
    setLabel(fl_close, kept.close);
    setLabel(Fl_File_Chooser::filename_label, kept.fileName);
    setLabel(Fl_File_Chooser::show_label, kept.show);
    setLabel(Fl_File_Chooser::all_files_label, kept.allFiles);
    setLabel(Fl_File_Chooser::custom_filter_label, kept.customFilter);
    setLabel(Fl_File_Chooser::favorites_label, kept.favorites);
    setLabel(Fl_File_Chooser::add_favorites_label, kept.addFavorite);
    setLabel(Fl_File_Chooser::manage_favorites_label, kept.manageFavorites);
    setLabel(Fl_File_Chooser::filesystems_label, kept.fileSystems);
    setLabel(Fl_File_Chooser::new_directory_label, kept.newFolder);
    setLabel(Fl_File_Chooser::new_directory_tooltip, kept.newFolderTooltip);
    setLabel(Fl_File_Chooser::preview_label, kept.preview);
    setLabel(Fl_File_Chooser::save_label, kept.save);
    setLabel(Fl_File_Chooser::hidden_label, kept.showHidden);
    setLabel(Fl_File_Chooser::existing_file_label, kept.existingFile);
}

namespace {

enum class ChooserKind { openFile, saveFile, folder };

// The desktop's chooser with a file or folder, starting in path's folder (or
// the current directory).
bool choosePath(const std::string& title, ChooserKind kind, std::string& path) {
    // Has to come before the chooser is constructed, so that the GTK option is already set.
    prepareFltk();
    const std::string start = path.empty() ? platform::currentDirectory() : path;
    Fl_Native_File_Chooser chooser(kind == ChooserKind::folder     ? Fl_Native_File_Chooser::BROWSE_DIRECTORY
                                   : kind == ChooserKind::saveFile ? Fl_Native_File_Chooser::BROWSE_SAVE_FILE
                                                                   : Fl_Native_File_Chooser::BROWSE_FILE);
    chooser.title(title.c_str());
    chooser.directory(start.c_str());
    if (kind == ChooserKind::folder) chooser.options(Fl_Native_File_Chooser::NEW_FOLDER);
    if (chooser.show() != 0) return false;  // cancelled (1) or failed (-1)
    const char* chosen = chooser.filename();
    if (chosen == nullptr || chosen[0] == '\0') return false;
    // Reached only with a real choice; on cancel or failure the caller's path stays untouched.
    path = chosen;
    // Folders are returned without a closing slash: "/home/a/" becomes "/home/a". The size test
    // keeps the root "/" from turning into an empty path.
    if (kind == ChooserKind::folder && path.size() > 1 && path.back() == '/') path.pop_back();
    return true;
}

}  // namespace

bool chooseOpenFile(Window* owner, const std::string& title, std::string& path) {
    (void)owner;
    return choosePath(title, ChooserKind::openFile, path);
}

bool chooseSaveFile(Window* owner, const std::string& title, std::string& path) {
    (void)owner;
    return choosePath(title, ChooserKind::saveFile, path);
}

bool chooseFolder(Window* owner, const std::string& title, std::string& path) {
    (void)owner;
    return choosePath(title, ChooserKind::folder, path);
}

bool chooseColour(Window* owner, uint32_t& colour, uint32_t customColours[16], const std::string& title) {
    (void)owner;
    (void)customColours;  // FLTK's chooser has no custom colours
    // Unpacks red from the lowest byte: 0x336699 gives red 0x99, green 0x66, blue 0x33. The top
    // byte is dropped.
    uchar red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
    if (fl_color_chooser(title.c_str(), red, green, blue, 1) == 0) return false;
    colour = red | (green << 8) | (static_cast<uint32_t>(blue) << 16);
    return true;
}

platform::DesktopOpenResult openWithDesktop(const std::string& path) {
    return platform::openWithDesktopApplication(path);
}

}  // namespace varnol::dialog

// ---- the progress window ----
namespace varnol::dialog {
namespace {

// The state of the one progress run there can be at a time. The window owns the bar and the button
// as its children, so bar is valid only while window is set.
struct ProgressState {
    std::string title;
    std::string cancelText;
    bool cancellable = false;
    bool cancelled = false;
    ProgressPace pace;
    std::unique_ptr<Fl_Double_Window> window;
    Fl_Progress* bar = nullptr;
    // The bar's label points into this string, so it has to live as long as the bar shows it.
    std::string barText;
};

ProgressState& progressState() {
    static ProgressState state;
    return state;
}

void showProgressWindow(ProgressState& state) {
    prepareFltk();
    // Without a button, 10 + 24 + 10 pixels hold the bar and its margins; with one, the button
    // ends at 46 + 28 = 74 and leaves 10 below.
    const int height = state.cancellable ? 84 : 44;
    // A new FLTK window becomes the current group, so the bar and the button created next join it
    // until end() is called.
    state.window = std::make_unique<Fl_Double_Window>(340, height);
    state.window->copy_label(state.title.c_str());
    state.bar = new Fl_Progress(10, 10, 320, 24);
    state.bar->minimum(0);
    if (state.cancellable) {
        auto* cancel = new Fl_Button(130, 46, 80, 28);
        cancel->copy_label(state.cancelText.c_str());
        cancel->callback([](Fl_Widget*, void*) { progressState().cancelled = true; });
    }
    state.window->end();
    // Modal: the dialog under it takes no clicks while the work goes on.
    state.window->set_modal();
    // Replaces FLTK's default callback, which would hide the window. A run that can't be cancelled
    // therefore ignores the close box.
    state.window->callback([](Fl_Widget*, void*) {
        if (progressState().cancellable) progressState().cancelled = true;  // the close box cancels
    });
    state.window->show();
}

}  // namespace

void progressBegin(Window* owner, const std::string& title, const std::string& cancelText) {
    (void)owner;
    ProgressState& state = progressState();
    // Drops whatever an earlier run left, its window and cancelled flag included. No window is
    // made here; progressStep does that when the pace says so.
    state = ProgressState();
    state.title = title;
    state.cancelText = cancelText;
    state.cancellable = !cancelText.empty();
    state.pace.begin();
}

// Returns true once the user has cancelled; stopping the work is up to the caller. Skipped turns
// handle no events and just repeat the flag.
bool progressStep(Window* owner, uint64_t done, uint64_t total) {
    (void)owner;
    ProgressState& state = progressState();
    switch (state.pace.turn(state.window != nullptr)) {
    case ProgressPace::Turn::skip: return state.cancelled;
    case ProgressPace::Turn::show: {
        std::string reason;
        if (!windowsAvailable(reason)) return state.cancelled;
        showProgressWindow(state);
        break;
    }
    case ProgressPace::Turn::update: break;
    }
    // A total of 0 becomes a maximum of 1, so the bar's range is never empty.
    state.bar->maximum(static_cast<float>(total > 0 ? total : 1));
    state.bar->value(static_cast<float>(done));
    state.barText = std::to_string(done) + " / " + std::to_string(total);
    // Set again after each rebuild, since the new text may sit in another buffer; setting it also
    // redraws the bar.
    state.bar->label(state.barText.c_str());
    // Lets FLTK draw and run callbacks while the caller is busy, so a cancel click handled here is
    // already in the value returned below.
    Fl::check();
    return state.cancelled;
}

void progressEnd(Window* owner) {
    (void)owner;
    ProgressState& state = progressState();
    if (state.window) state.window->hide();
    // Deletes the window with its children and clears the cancelled flag, so the caller must have
    // acted on progressStep's result before this. It also works when no window was ever shown.
    state = ProgressState();
}

}  // namespace varnol::dialog
