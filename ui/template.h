#pragma once
// Dialog templates as data: one table serves every window backend.
// Positions and sizes are in dialog units of the template's font.
#include <cstdint>
#include <vector>

namespace duvid::ui {

enum class ControlKind {
    PushButton,
    CheckBox,
    RadioButton,
    Edit,
    Label,       // static text
    GroupBox,
    ProgressBar,
    Picture,     // static bitmap; resourceId names the bitmap
};

// Style bits of a control.
enum : uint32_t {
    kStyleGroup = 0x01,      // starts a group (radio groups, tab groups)
    kStyleTabStop = 0x02,
    kStyleCentered = 0x04,   // centred text / centred picture
    kStyleMultiLine = 0x08,
    kStyleAutoHScroll = 0x10,
    kStyleDefault = 0x20,    // default push button
    kStyleRight = 0x40,      // right-aligned text
};

// Style bits of a dialog.
enum : uint32_t {
    kDialogPopup = 0x01,         // top-level pop-up (splash)
    kDialogCaption = 0x02,       // has a caption bar
    kDialogSysMenu = 0x04,
    kDialogCentered = 0x08,      // centred on the screen
    kDialogChild = 0x10,         // property page
    kDialogBorder = 0x20,
};

constexpr int kNoId = -1;

struct ControlTemplate {
    int id;               // kNoId for labels and boxes without an id
    ControlKind kind;
    const char* text;     // caption; "" when none
    int x, y, cx, cy;     // dialog units
    uint32_t style;
    int resourceId = 0;   // the bitmap of a Picture
};

struct DialogTemplate {
    int id;
    int cx, cy;           // dialog units
    const char* fontName;
    int pointSize;
    const char* caption;  // the page's tab caption; "" when none
    uint32_t style;
    std::vector<ControlTemplate> controls;  // in tab order
};

// The templates of the program (resources/); nullptr for an unknown id.
const DialogTemplate* FindDialogTemplate(int id);

} // namespace duvid::ui
