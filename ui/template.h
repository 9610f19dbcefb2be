#pragma once
// Dialog templates as data: one table serves every window backend.
// Positions and sizes are in dialog units of the template's font.
#include <cstdint>
#include <memory>
#include <string>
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
    kStyleDefault = 0x20,    // default push button
    kStyleRight = 0x40,      // right-aligned text
};

// Style bits of an edit control (ControlTemplate::editStyle). They have the
// values of the Win32 edit control's ES_MULTILINE, ES_AUTOVSCROLL,
// ES_AUTOHSCROLL and ES_WANTRETURN, so a Win32 backend passes them on
// unchanged; the other backends map them.
namespace edit_style {
constexpr uint32_t kMultiLine = 0x0004;
// Scrolls up when the text goes past the last line (multi-line).
constexpr uint32_t kAutoVScroll = 0x0040;
// Scrolls sideways when the text goes past the right edge: a one-line edit
// takes text up to its limit and not just what fits its width, a multi-line
// edit does not wrap.
constexpr uint32_t kAutoHScroll = 0x0080;
// Enter makes a new line in a multi-line edit instead of pressing the
// dialog's default button.
constexpr uint32_t kWantReturn = 0x1000;
} // namespace edit_style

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
    uint32_t editStyle = 0;  // an Edit's edit_style bits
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

// The registered template with this id; nullptr for an unknown id.
// Defined by the window layer (ui/template_registry.cpp): resources/
// registers the program's templates with RegisterDialogTemplate at
// start-up, tests register their own.
const DialogTemplate* FindDialogTemplate(int id);

// Adds a template, or replaces the one with the same id. The layer keeps
// its own copy, texts included. Window thread, while no window of that id
// exists.
void RegisterDialogTemplate(const DialogTemplate& t);
// Removes the template with this id; nothing when there is none.
void UnregisterDialogTemplate(int id);

// Registers a template for as long as it lives, putting back what had that
// id before (tests).
class ScopedDialogTemplate {
public:
    explicit ScopedDialogTemplate(const DialogTemplate& t);
    ~ScopedDialogTemplate();
    ScopedDialogTemplate(const ScopedDialogTemplate&) = delete;
    ScopedDialogTemplate& operator=(const ScopedDialogTemplate&) = delete;

private:
    int m_id;
    std::shared_ptr<const DialogTemplate> m_previous;
};

// The control with this id in t; nullptr when none (or id is kNoId).
const ControlTemplate* FindControlTemplate(const DialogTemplate& t, int id);
// The ids of the radio buttons in the group of the radio id: the controls
// from the nearest one at or before id that starts a group up to the next
// one that starts a group, radios only, in template order. Empty when id is
// not a radio button of t.
std::vector<int> RadioGroupOf(const DialogTemplate& t, int id);
// The radios that DDX_Radio exchanges for id: from id itself up to the
// next control that starts a group.
std::vector<int> RadioGroupFrom(const DialogTemplate& t, int id);

} // namespace duvid::ui
