// The dialog templates of the program, in tab order. Positions and sizes are
// dialog units of each template's font.
#include "resources/resource.h"
#include "ui/template.h"

namespace duvid::res {
namespace {

using namespace duvid::ui;

// Marks where a group of controls starts; by the usual dialog convention it runs on to the next
// control that has the style. The first radio button of a pair carries it and the second does not,
// so inserting a control with G between them would split the pair.
constexpr uint32_t G = kStyleGroup;
// Marks a stop for the Tab key. Edits, check boxes and push buttons below have it, and so does the
// first radio button of a pair; the second has none, since arrow keys move within a group by
// convention. Labels, group boxes, progress bars and the picture take no input and go without.
constexpr uint32_t TS = kStyleTabStop;
// One-line edits scroll sideways as the user types, so a field accepts text
// up to its length limit and not just what fits its width.
constexpr uint32_t ONE_LINE = edit_style::kAutoHScroll;

// A popup of its own, unlike the other three templates, which are child pages. The picture starts
// at x 1 and is 171 wide, so it ends at 172, the width of the dialog; a change to one size needs
// the other changed too.
DialogTemplate MakeSplash()
{
    // The zero before IDB_LOGO fills the place where edits give their edit style, so that the
    // image id lands in the field after it. RegisterProgramResources registers the logo under the
    // same id.
    return {
        IDD_SPLASH, 172, 60, "MS Shell Dlg", 8, "",
        kDialogPopup | kDialogSysMenu | kDialogCentered,
        {
            {kNoId, ControlKind::Picture, "", 1, 0, 171, 60, 0, 0, IDB_LOGO},
        },
    };
}

// The syntax help of the code fields, in the Notice box.
constexpr const char* kCodeSyntaxHelp =
    "\\x?? : Hexadecimal Code\n"
    "? : '0'~'9','A'~'F','a'~'f'\n"
    "(Do not use the \\x00)\n"
    "\n"
    "<Example>\n"
    "\"\\x10\\x02\" : Default Prefix";

// Prefix, suffix and removal code share one pattern: a default radio button with G, a user button
// without it, then the edit for the user's own code. The G on the suffix default also ends the
// prefix group, so choosing a suffix leaves the prefix choice alone.
DialogTemplate MakeDallas()
{
    // Entries stand in tab order, not in order of position: "Enable Dallas" is at the top of the
    // page (y 6) but comes after the prefix and suffix fields. Moving an entry changes the
    // keyboard path and may change its group, while moving a control on the page takes new
    // coordinates only.
    return {
        IDD_DALLAS, 315, 253, "Arial", 9, "Dallas", kDialogChild,
        {
            {IDC_DALLAS_PREFIX_DEFAULT, ControlKind::RadioButton, "Default : DLE(0x10) STX(0x02)", 29, 37, 113, 9, G | TS},
            {IDC_DALLAS_PREFIX_USER, ControlKind::RadioButton, "User define", 29, 53, 51, 11, 0},
            {IDC_DALLAS_PREFIX_TEXT, ControlKind::Edit, "", 82, 51, 104, 13, TS, ONE_LINE},
            {IDC_DALLAS_SUFFIX_DEFAULT, ControlKind::RadioButton, "Default : DLE(0x10) ETX(0x03)", 29, 85, 113, 11, G | TS},
            {IDC_DALLAS_SUFFIX_USER, ControlKind::RadioButton, "User define", 29, 101, 51, 11, 0},
            {IDC_DALLAS_SUFFIX_TEXT, ControlKind::Edit, "", 82, 100, 104, 13, TS, ONE_LINE},
            {IDC_DALLAS_ENABLE, ControlKind::CheckBox, "Enable Dallas", 18, 6, 102, 13, TS},
            {kNoId, ControlKind::Label, "< Dallas Prefix >", 32, 25, 73, 9, 0},
            {kNoId, ControlKind::Label, "< Dallas Suffix >", 32, 73, 111, 9, 0},
            {IDC_DALLAS_SET, ControlKind::PushButton, "SET", 248, 7, 60, 20, TS},
            {kNoId, ControlKind::Label, "< Dallas Removal Code>", 32, 120, 81, 10, 0},
            {IDC_DALLAS_REMOVAL_ENABLE, ControlKind::CheckBox, "Enable", 32, 133, 40, 10, TS},
            {IDC_DALLAS_REMOVAL_DEFAULT, ControlKind::RadioButton, "Default : NULL(0x00)", 41, 147, 122, 11, G | TS},
            {IDC_DALLAS_REMOVAL_USER, ControlKind::RadioButton, "User define", 41, 163, 51, 11, 0},
            {IDC_DALLAS_REMOVAL_TEXT, ControlKind::Edit, "", 94, 161, 104, 13, TS, ONE_LINE},
            {kNoId, ControlKind::GroupBox, "Notice", 195, 46, 111, 90, 0},
            {kNoId, ControlKind::Label, kCodeSyntaxHelp, 200, 79, 104, 51, 0},
            {IDC_DALLAS_CHECKSUM, ControlKind::CheckBox, "Add checksum at the end of data", 32, 181, 132, 10, TS},
            {IDC_DALLAS_PROGRESS, ControlKind::ProgressBar, "", 60, 212, 236, 10, 0},
            {IDC_DALLAS_TEST_TEXT, ControlKind::Edit, "", 60, 229, 236, 13, TS, ONE_LINE},
            {kNoId, ControlKind::Label, "Progress", 17, 213, 32, 11, 0},
            {IDC_DALLAS_READ, ControlKind::PushButton, "Read", 10, 227, 44, 15, TS},
            {IDC_DALLAS_VERSION, ControlKind::Label, "Static", 199, 57, 102, 18, 0},
            {IDC_DALLAS_ASCII, ControlKind::CheckBox, "ASCII mode", 32, 195, 115, 10, TS},
        },
    };
}

// Control ids are unique within one template, not across them: 1014 is the progress bar here and
// on the Dallas page, and 1011 is "Clear Test Window" here but "SET 12V" on the drawer page. A
// control must therefore be looked up within its own page.
DialogTemplate MakeCardReader()
{
    // The "1/2" and "2/3" radio buttons form one group, which the G on the "Track 1" check box
    // closes. Without that G the check boxes would belong to the same group as the radio buttons.
    // "SET DEFAULT" sits right below "SET" on the page but is the last entry, so Tab reaches it
    // last.
    return {
        IDD_CARDREADER, 315, 253, "Arial", 8, "MCR/MSR", kDialogChild,
        {
            {IDC_CARD_USE_START_SENTINEL, ControlKind::CheckBox, "Use Start Sentinel", 7, 7, 143, 11, TS},
            {kNoId, ControlKind::Label, "Track 1", 12, 23, 31, 8, 0},
            {IDC_CARD_START_SENTINEL1, ControlKind::Edit, "", 45, 22, 24, 12, TS | kStyleCentered, ONE_LINE},
            {kNoId, ControlKind::Label, "Track 2", 71, 23, 29, 8, 0},
            {IDC_CARD_START_SENTINEL2, ControlKind::Edit, "", 102, 22, 24, 12, TS | kStyleCentered, ONE_LINE},
            {kNoId, ControlKind::Label, "Track 3", 127, 24, 30, 8, 0},
            {IDC_CARD_START_SENTINEL3, ControlKind::Edit, "", 160, 22, 24, 12, TS | kStyleCentered, ONE_LINE},
            {IDC_CARD_USE_END_SENTINEL, ControlKind::CheckBox, "Use End Sentinel", 7, 41, 143, 11, TS},
            {kNoId, ControlKind::Label, "Track 1", 12, 57, 31, 8, 0},
            {IDC_CARD_END_SENTINEL1, ControlKind::Edit, "", 46, 56, 24, 12, TS | kStyleCentered, ONE_LINE},
            {kNoId, ControlKind::Label, "Track 2", 72, 57, 29, 8, 0},
            {IDC_CARD_END_SENTINEL2, ControlKind::Edit, "", 102, 56, 24, 12, TS | kStyleCentered, ONE_LINE},
            {kNoId, ControlKind::Label, "Track 3", 129, 58, 29, 8, 0},
            {IDC_CARD_END_SENTINEL3, ControlKind::Edit, "", 161, 56, 24, 12, TS | kStyleCentered, ONE_LINE},
            {IDC_CARD_USE_CR, ControlKind::CheckBox, "Use Carriage Return(End of Track#)", 7, 76, 143, 11, TS},
            {IDC_CARD_CR1, ControlKind::CheckBox, "Track1", 21, 88, 46, 11, TS},
            {IDC_CARD_CR2, ControlKind::CheckBox, "Track2", 71, 88, 46, 11, TS},
            {IDC_CARD_CR3, ControlKind::CheckBox, "Track3", 121, 88, 46, 11, TS},
            {kNoId, ControlKind::Label, "Track Selection", 9, 108, 51, 9, 0},
            {IDC_CARD_TRACKPAIR_12, ControlKind::RadioButton, "1/2", 65, 108, 27, 10, G | TS},
            {IDC_CARD_TRACKPAIR_23, ControlKind::RadioButton, "2/3", 96, 108, 34, 10, 0},
            {IDC_CARD_TRACK1, ControlKind::CheckBox, "Track 1", 21, 118, 40, 11, G | TS},
            {IDC_CARD_TRACK2, ControlKind::CheckBox, "Track 2", 71, 119, 40, 11, TS},
            {IDC_CARD_TRACK3, ControlKind::CheckBox, "Track 3", 121, 120, 40, 11, TS},
            {IDC_CARD_USE_ERROR_CODE, ControlKind::CheckBox, "Use Error Report Code", 7, 141, 88, 11, TS},
            {IDC_CARD_ERROR_CODE, ControlKind::Edit, "", 97, 140, 65, 12, TS, ONE_LINE},
            {kNoId, ControlKind::Label, "(MAX : 9)", 167, 142, 33, 8, 0},
            {kNoId, ControlKind::Label, "# : Number of Track\n\\n : CR", 95, 153, 83, 15, 0},
            {IDC_CARD_PROGRESS_LABEL, ControlKind::Label, "Progress ", 93, 170, 78, 8, 0},
            {IDC_CARD_CLEAR_TEST, ControlKind::PushButton, "Clear Test Window", 7, 179, 79, 14, TS},
            // The test window takes what the reader types on a swipe: several
            // lines, Enter included, scrolling in both directions.
            {IDC_CARD_TEST_TEXT, ControlKind::Edit, "", 7, 200, 301, 46, TS,
             edit_style::kMultiLine | edit_style::kAutoVScroll | edit_style::kAutoHScroll | edit_style::kWantReturn},
            {IDC_CARD_SET, ControlKind::PushButton, "SET", 208, 7, 100, 17, TS},
            {IDC_CARD_PROGRESS, ControlKind::ProgressBar, "", 89, 181, 219, 10, 0},
            {kNoId, ControlKind::GroupBox, "Kelvane Device Info.", 208, 45, 100, 122, 0},
            {kNoId, ControlKind::Label, "Firmware Version :", 219, 62, 86, 9, 0},
            {IDC_CARD_VERSION, ControlKind::Label, "", 221, 74, 81, 11, 0},
            {kNoId, ControlKind::Label,
             "Card reader of the\nKelvane POS terminal.\n\nVexo Duvid Setup\nwrites these settings\ninto the reader.",
             219, 93, 79, 67, 0},
            {IDC_CARD_SET_DEFAULT, ControlKind::PushButton, "SET DEFAULT", 208, 26, 100, 17, TS},
        },
    };
}

// Captions such as "Supply voltage :" have kNoId and fixed text. The value beside each is a
// separate label with its own id and empty text, so it can be filled in without touching the
// caption. For the voltage, the caption ends at 14 + 56 = 70 and the value starts at 78.
DialogTemplate MakeDrawer()
{
    return {
        IDD_DRAWER, 311, 191, "Arial", 8, "USB Drawer", kDialogChild,
        {
            {IDC_DRAWER_VERSION, ControlKind::Label, "", 72, 69, 76, 12, 0},
            {IDC_DRAWER1_OPEN, ControlKind::PushButton, "Drawer1 Open", 228, 18, 76, 22, TS},
            {IDC_DRAWER2_OPEN, ControlKind::PushButton, "Drawer2 Open", 228, 52, 76, 22, TS},
            {kNoId, ControlKind::Label, "Supply voltage :", 14, 87, 56, 11, 0},
            {IDC_DRAWER_VOLTAGE, ControlKind::Label, "", 78, 87, 41, 13, 0},
            {kNoId, ControlKind::Label, "Drawer status :", 14, 105, 54, 8, 0},
            {IDC_DRAWER_STATUS, ControlKind::Label, "", 73, 105, 78, 10, 0},
            {IDC_DRAWER_SET_12V, ControlKind::PushButton, "SET 12V", 7, 18, 76, 22, TS},
            {IDC_DRAWER_SET_24V, ControlKind::PushButton, "SET 24V", 97, 18, 76, 22, TS},
            {kNoId, ControlKind::GroupBox, "Device Information", 7, 56, 165, 65, 0},
            {IDC_DRAWER_READ_START, ControlKind::PushButton, "Read Start", 228, 86, 76, 22, TS},
            {kNoId, ControlKind::Label, "F/W Version :", 14, 69, 50, 11, 0},
        },
    };
}

} // namespace

const std::vector<ui::DialogTemplate>& ProgramDialogTemplates()
{
    // Built on first use, so a caller in another static constructor finds
    // them complete.
    static const std::vector<DialogTemplate> templates = {MakeSplash(), MakeDallas(), MakeCardReader(), MakeDrawer()};
    // The vector is const and lives until the program's static objects are destroyed, so
    // references and pointers to its elements stay valid after the call. FindProgramDialogTemplate
    // relies on this.
    return templates;
}

const ui::DialogTemplate* FindProgramDialogTemplate(int id)
{
    // Bound by reference, because the address of t is returned; a copy would be gone by then.
    for (const DialogTemplate& t : ProgramDialogTemplates()) {
        // Compares template ids, not those of the controls inside: 106 passes the splash (130) and
        // stops at the Dallas page.
        if (t.id == id)
            return &t;
    }
    // Image ids end here as well: 132 is the logo, not a template.
    return nullptr;
}

} // namespace duvid::res
