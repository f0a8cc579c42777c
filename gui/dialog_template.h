// Dialog templates: every dialog's controls with their ids, kinds, texts,
// positions and sizes in dialog units and the styles that matter. These
// tables are the one source from which every windowing backend builds its
// windows. Texts are UTF-8; "\r" in a caption breaks it into two lines.
#pragma once

#include <cstdint>
#include <span>

namespace varnol::dialog {

enum class ControlKind {
    pushButton,
    defaultPushButton,  // pressed by Enter
    radioButton,        // checked by the dialog itself, or by the backend with style::automatic
    groupBox,
    staticText,
    picture,            // a static black frame; can carry an OpenGL context
    edit,
    dropDownList,       // a combo box whose list drops down; no typing
    treeView,
    horizontalScrollBar,
};

// Style bits; each names a behaviour that a backend must reproduce.
namespace style {
constexpr uint32_t none = 0;
constexpr uint32_t border = 1u << 0;
constexpr uint32_t multiLine = 1u << 1;       // edit: several lines; push button: the caption breaks at "\r"
constexpr uint32_t wantReturn = 1u << 2;      // edit: Enter inserts a line break
constexpr uint32_t autoHorizontalScroll = 1u << 3;
constexpr uint32_t horizontalScroll = 1u << 4;
constexpr uint32_t verticalScroll = 1u << 5;
constexpr uint32_t sorted = 1u << 6;          // drop-down list: items are kept in text order
constexpr uint32_t automatic = 1u << 7;       // radio button: a click checks it and clears its group
constexpr uint32_t group = 1u << 8;           // starts a new group of radio buttons
constexpr uint32_t tabStop = 1u << 9;
constexpr uint32_t hasButtons = 1u << 10;     // tree: expand/collapse buttons
constexpr uint32_t hasLines = 1u << 11;       // tree: lines between items
constexpr uint32_t linesAtRoot = 1u << 12;    // tree: lines from the top-level items
constexpr uint32_t editLabels = 1u << 13;     // tree: labels can be edited in place (never accepted)
constexpr uint32_t notifyChange = 1u << 14;   // edit: each change of its text is a command (editChanged)
// When the user makes the dialog larger (a dialog with any of these can be
// resized, never below its template's size), a control takes the room it
// grows by in width or height, or keeps its distance to the right or bottom
// edge; a control with none of these stays where it is.
constexpr uint32_t stretchWidth = 1u << 15;
constexpr uint32_t stretchHeight = 1u << 16;
constexpr uint32_t followRight = 1u << 17;
constexpr uint32_t followBottom = 1u << 18;
}  // namespace style

struct ControlTemplate {
    int id;  // -1 for a control the dialog never addresses
    ControlKind kind;
    const char* text;
    int x, y, width, height;  // dialog units
    uint32_t styles;
};

struct DialogTemplate {
    int id;
    const char* caption;
    const char* fontName;  // the font the layout was drawn with
    int fontPoints;
    int width, height;     // dialog units
    std::span<const ControlTemplate> controls;
};

// The control of the template with this id, or null.
const ControlTemplate* findControl(const DialogTemplate& dialog, int id);

}  // namespace varnol::dialog
