// The dialog templates against the control tables, the invariants every
// backend relies on, and the embedded images.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "resources/resource.h"
#include "ui/app.h"
#include "ui/template.h"

using namespace duvid::ui;

namespace {

// Returns the first control with this id, or null. Not meant for kNoId, which many controls share.
// The pointer refers into the template's own list.
const ControlTemplate* FindControl(const DialogTemplate& t, int id)
{
    for (const auto& c : t.controls)
        if (c.id == id)
            return &c;
    return nullptr;
}

// For controls without an id. It compares the characters, not the pointers, and takes the first
// hit, so a caption used for lookup has to be unique within its dialog.
const ControlTemplate* FindByText(const DialogTemplate& t, const std::string& text)
{
    for (const auto& c : t.controls)
        if (text == c.text)
            return &c;
    return nullptr;
}

// Keeps the stored order, which is the tab order that ControlsComeInTabOrder checks; kNoId entries
// stay in.
std::vector<int> Ids(const DialogTemplate& t)
{
    std::vector<int> ids;
    for (const auto& c : t.controls)
        ids.push_back(c.id);
    return ids;
}

} // namespace

TEST(DialogTemplates, DialogsHaveTheirSizeFontCaptionAndStyle)
{
    struct Row {
        int id, cx, cy;
        const char* font;
        int points;
        const char* caption;
        uint32_t style;
    };
    const Row rows[] = {
        {130, 172, 60, "MS Shell Dlg", 8, "", kDialogPopup | kDialogSysMenu | kDialogCentered},
        {106, 315, 253, "Arial", 9, "Dallas", kDialogChild},
        {102, 315, 253, "Arial", 8, "MCR/MSR", kDialogChild},
        {133, 311, 191, "Arial", 8, "USB Drawer", kDialogChild},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        const DialogTemplate* t = duvid::res::FindProgramDialogTemplate(r.id);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->id, r.id);
        EXPECT_EQ(t->cx, r.cx);
        EXPECT_EQ(t->cy, r.cy);
        // Font and caption are C strings, so they are compared by content; EXPECT_EQ would compare
        // the addresses.
        EXPECT_STREQ(t->fontName, r.font);
        EXPECT_EQ(t->pointSize, r.points);
        EXPECT_STREQ(t->caption, r.caption);
        // Compared as a whole, so an extra style bit fails too, unlike the control styles below,
        // where only the listed bits are required.
        EXPECT_EQ(t->style, r.style);
    }
    // The splash is a bare pop-up: no caption bar, no border.
    EXPECT_EQ(duvid::res::FindProgramDialogTemplate(130)->style & (kDialogCaption | kDialogBorder), 0u);
    EXPECT_EQ(duvid::res::FindProgramDialogTemplate(0), nullptr);
    // 131 lies between existing ids, so the lookup must match exactly and not settle for a
    // neighbour.
    EXPECT_EQ(duvid::res::FindProgramDialogTemplate(131), nullptr);
}

TEST(DialogTemplates, SplashHoldsOnlyTheLogo)
{
    const DialogTemplate& t = *duvid::res::FindProgramDialogTemplate(130);
    // An ASSERT, because the next line indexes the first control.
    ASSERT_EQ(t.controls.size(), 1u);
    const ControlTemplate& c = t.controls[0];
    EXPECT_EQ(c.id, kNoId);
    EXPECT_EQ(c.kind, ControlKind::Picture);
    EXPECT_EQ(c.resourceId, 132);
    // The picture reaches the right and bottom edges of the 172 by 60 dialog: 1 + 171 = 172 and 0
    // + 60 = 60.
    EXPECT_EQ(std::vector<int>({c.x, c.y, c.cx, c.cy}), std::vector<int>({1, 0, 171, 60}));
}

TEST(DialogTemplates, ControlsMatchTheirTables)
{
    // A few rows of each page, looked up by id (or by caption for id-less
    // controls); style and editStyle list the bits that must be set.
    struct Row {
        int dialog, id;
        const char* text;
        ControlKind kind;
        int x, y, cx, cy;
        uint32_t style;
        // Zero asks for nothing, since any value masked with 0 is 0. Rows that leave it out make
        // no claim about the edit style.
        uint32_t editStyle = 0;
    };
    const Row rows[] = {
        {106, 1027, "Default : DLE(0x10) STX(0x02)", ControlKind::RadioButton, 29, 37, 113, 9, kStyleGroup},
        {106, 1028, "User define", ControlKind::RadioButton, 29, 53, 51, 11, 0},
        {106, 1035, "", ControlKind::Edit, 82, 51, 104, 13, 0},
        {106, 1029, "Default : DLE(0x10) ETX(0x03)", ControlKind::RadioButton, 29, 85, 113, 11, kStyleGroup},
        {106, 1032, "Default : NULL(0x00)", ControlKind::RadioButton, 41, 147, 122, 11, kStyleGroup},
        {106, 1026, "Enable Dallas", ControlKind::CheckBox, 18, 6, 102, 13, 0},
        {106, 1031, "SET", ControlKind::PushButton, 248, 7, 60, 20, 0},
        {106, kNoId, "< Dallas Removal Code>", ControlKind::Label, 32, 120, 81, 10, 0},
        {106, kNoId, "Notice", ControlKind::GroupBox, 195, 46, 111, 90, 0},
        {106, 1038, "Add checksum at the end of data", ControlKind::CheckBox, 32, 181, 132, 10, 0},
        {106, 1014, "", ControlKind::ProgressBar, 60, 212, 236, 10, 0},
        {106, 1041, "Read", ControlKind::PushButton, 10, 227, 44, 15, 0},
        {106, 1042, "Static", ControlKind::Label, 199, 57, 102, 18, 0},
        {106, 1048, "ASCII mode", ControlKind::CheckBox, 32, 195, 115, 10, 0},
        {102, 1000, "Use Start Sentinel", ControlKind::CheckBox, 7, 7, 143, 11, 0},
        {102, 1007, "", ControlKind::Edit, 45, 22, 24, 12, kStyleCentered},
        {102, 1022, "", ControlKind::Edit, 161, 56, 24, 12, kStyleCentered},
        {102, 1002, "Use Carriage Return(End of Track#)", ControlKind::CheckBox, 7, 76, 143, 11, 0},
        {102, 1016, "1/2", ControlKind::RadioButton, 65, 108, 27, 10, kStyleGroup},
        {102, 1017, "2/3", ControlKind::RadioButton, 96, 108, 34, 10, 0},
        {102, 1003, "Track 1", ControlKind::CheckBox, 21, 118, 40, 11, kStyleGroup},
        {102, kNoId, "# : Number of Track\n\\n : CR", ControlKind::Label, 95, 153, 83, 15, 0},
        {102, 1015, "Progress ", ControlKind::Label, 93, 170, 78, 8, 0},
        {102, 1012, "", ControlKind::Edit, 7, 200, 301, 46, 0, edit_style::kMultiLine | edit_style::kAutoHScroll},
        {102, 1, "SET", ControlKind::PushButton, 208, 7, 100, 17, 0},
        {102, kNoId, "Kelvane Device Info.", ControlKind::GroupBox, 208, 45, 100, 122, 0},
        {102, 2, "SET DEFAULT", ControlKind::PushButton, 208, 26, 100, 17, 0},
        {133, 1013, "", ControlKind::Label, 72, 69, 76, 12, 0},
        {133, 1043, "Drawer1 Open", ControlKind::PushButton, 228, 18, 76, 22, 0},
        {133, kNoId, "Supply voltage :", ControlKind::Label, 14, 87, 56, 11, 0},
        {133, 1012, "SET 24V", ControlKind::PushButton, 97, 18, 76, 22, 0},
        {133, kNoId, "Device Information", ControlKind::GroupBox, 7, 56, 165, 65, 0},
        {133, 1047, "Read Start", ControlKind::PushButton, 228, 86, 76, 22, 0},
        {133, kNoId, "F/W Version :", ControlKind::Label, 14, 69, 50, 11, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.dialog) + " " + std::to_string(r.id) + " " + r.text);
        const DialogTemplate& t = *duvid::res::FindProgramDialogTemplate(r.dialog);
        // Controls without an id can only be told apart by their caption; the others go by id, so
        // a wrong caption shows up as a text mismatch and not as a missing control.
        const ControlTemplate* c = r.id == kNoId ? FindByText(t, r.text) : FindControl(t, r.id);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->id, r.id);
        EXPECT_STREQ(c->text, r.text);
        EXPECT_EQ(c->kind, r.kind);
        EXPECT_EQ(std::vector<int>({c->x, c->y, c->cx, c->cy}), std::vector<int>({r.x, r.y, r.cx, r.cy}));
        // Masking lets a control carry further bits that the row does not list. The group bit is
        // the exception and is compared both ways below.
        EXPECT_EQ(c->style & r.style, r.style);
        EXPECT_EQ(c->editStyle & r.editStyle, r.editStyle);
        // Only the controls that the tables mark start a group.
        EXPECT_EQ((c->style & kStyleGroup) != 0, (r.style & kStyleGroup) != 0);
    }
}

TEST(DialogTemplates, EditStylesAreTheWin32Bits)
{
    // A Win32 backend hands editStyle to CreateWindow as it is.
    EXPECT_EQ(edit_style::kMultiLine, 0x0004u);     // ES_MULTILINE
    EXPECT_EQ(edit_style::kAutoVScroll, 0x0040u);   // ES_AUTOVSCROLL
    EXPECT_EQ(edit_style::kAutoHScroll, 0x0080u);   // ES_AUTOHSCROLL
    EXPECT_EQ(edit_style::kWantReturn, 0x1000u);    // ES_WANTRETURN

    // The card reader's test window: several lines, scrolling both ways,
    // Enter a new line. Every other edit is one line that scrolls sideways.
    for (int dialog : {102, 106, 133}) {
        for (const ControlTemplate& c : duvid::res::FindProgramDialogTemplate(dialog)->controls) {
            SCOPED_TRACE(std::to_string(dialog) + " " + std::to_string(c.id));
            if (c.kind != ControlKind::Edit) {
                // The bits have a meaning only for edit controls, so any other kind must leave
                // them at zero.
                EXPECT_EQ(c.editStyle, 0u);
            } else if (dialog == 102 && c.id == 1012) {
                // Together 0x0004, 0x0040, 0x0080 and 0x1000 make 0x10C4. The dialog is tested
                // along with the id because ids repeat between dialogs: 1012 is a push button in
                // 133.
                EXPECT_EQ(c.editStyle, edit_style::kMultiLine | edit_style::kAutoVScroll | edit_style::kAutoHScroll |
                                           edit_style::kWantReturn);
            } else {
                EXPECT_EQ(c.editStyle, edit_style::kAutoHScroll);
            }
        }
    }
}

// The order matters beyond the Tab key, because radio groups are formed by position: in dialog
// 106, 1027 carries the group bit and 1028 directly after it belongs to the same group. Moving a
// control can therefore change a group as well as the focus order.
TEST(DialogTemplates, ControlsComeInTabOrder)
{
    // A short name that keeps the lists readable. Controls without an id stay in the lists, so
    // their places are checked too.
    constexpr int N = kNoId;
    EXPECT_EQ(Ids(*duvid::res::FindProgramDialogTemplate(106)),
              std::vector<int>({1027, 1028, 1035, 1029, 1030, 1036, 1026, N, N, 1031, N, 1034,
                                1032, 1033, 1037, N, N, 1038, 1014, 1039, N, 1041, 1042, 1048}));
    EXPECT_EQ(Ids(*duvid::res::FindProgramDialogTemplate(102)),
              std::vector<int>({1000, N, 1007, N, 1008, N, 1009, 1001, N, 1010, N, 1021, N, 1022,
                                1002, 1018, 1019, 1020, N, 1016, 1017, 1003, 1004, 1005, 1006, 1023,
                                N, N, 1015, 1011, 1012, 1, 1014, N, N, 1013, N, 2}));
    EXPECT_EQ(Ids(*duvid::res::FindProgramDialogTemplate(133)),
              std::vector<int>({1013, 1043, 1044, N, 1045, N, 1046, 1011, 1012, N, 1047, N}));
}

TEST(DialogTemplates, NoticeExplainsTheCodeSyntaxInSixLines)
{
    const DialogTemplate& t = *duvid::res::FindProgramDialogTemplate(106);
    const ControlTemplate* help = nullptr;
    // The label is found by its position, so moving it in the template means changing these
    // coordinates as well.
    for (const auto& c : t.controls)
        if (c.kind == ControlKind::Label && c.x == 200 && c.y == 79)
            help = &c;
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(std::vector<int>({help->cx, help->cy}), std::vector<int>({104, 51}));
    // Five line breaks make the six lines, the fourth of them empty. The doubled backslashes stand
    // for single ones, so the user sees \x10\x02 as it has to be typed.
    EXPECT_STREQ(help->text,
                 "\\x?? : Hexadecimal Code\n"
                 "? : '0'~'9','A'~'F','a'~'f'\n"
                 "(Do not use the \\x00)\n"
                 "\n"
                 "<Example>\n"
                 "\"\\x10\\x02\" : Default Prefix");
}

// Checks that go through every control of the four dialogs, so a control added later is covered
// without a new table row.
TEST(DialogTemplates, InvariantsHoldForEveryTemplate)
{
    for (int id : {130, 106, 102, 133}) {
        SCOPED_TRACE(id);
        const DialogTemplate& t = *duvid::res::FindProgramDialogTemplate(id);
        std::set<int> seen;
        // Starts false for each dialog, so a radio button that comes before any group bit fails.
        bool inRadioGroup = false;
        for (const auto& c : t.controls) {
            SCOPED_TRACE(std::to_string(c.id) + " " + c.text);
            if (c.id != kNoId) {
                // insert reports false in `second` when the id is already there. kNoId is left out
                // because it may repeat.
                EXPECT_TRUE(seen.insert(c.id).second) << "duplicate id";
            }
            EXPECT_GE(c.x, 0);
            EXPECT_GE(c.y, 0);
            EXPECT_GT(c.cx, 0);
            EXPECT_GT(c.cy, 0);
            // Touching the edge is allowed: the splash picture ends exactly at the dialog's width.
            EXPECT_LE(c.x + c.cx, t.cx);
            EXPECT_LE(c.y + c.cy, t.cy);
            ASSERT_NE(c.text, nullptr);
            // A radio group runs from a control with the group bit to the
            // next one; it must start at a radio button, or the radio index
            // exchange would count from the wrong place.
            if (c.style & kStyleGroup)
                inRadioGroup = c.kind == ControlKind::RadioButton;
            // In dialog 102, 1016 has the group bit and is a radio button, which opens a group
            // that 1017 joins. The check box 1003 then has the bit too, and closes it for radio
            // buttons.
            if (c.kind == ControlKind::RadioButton) {
                EXPECT_TRUE(inRadioGroup) << "radio outside a group that starts with a radio";
            }
            if (c.kind == ControlKind::Picture) {
                // A picture names its image only by number, so a wrong number would otherwise go
                // unnoticed until the dialog is drawn.
                EXPECT_FALSE(duvid::res::FindBitmapResource(c.resourceId).empty());
            }
        }
    }
}

namespace {

// Reads a little-endian value byte by byte, which works at any alignment and on any host byte
// order: the bytes 01 02 give 0x0201.
uint16_t U16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
// The top byte is widened to unsigned before the shift, because as an int a value of 0x80 or more
// would be shifted into the sign bit.
uint32_t U32(const unsigned char* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24; }

} // namespace

// Walks the icon file by hand: a 6-byte header, then one 16-byte entry per picture, each giving
// the length and offset of a bitmap with its own 40-byte header. Sizes are asserted before the
// bytes they cover are read, so damaged data ends the test instead of being read past its end.
TEST(Images, IconHoldsThreeSizesAtThreeDepths)
{
    auto ico = duvid::res::FindIconResource(128);
    ASSERT_GE(ico.size(), 6u);
    const unsigned char* p = ico.data();
    EXPECT_EQ(U16(p), 0);
    EXPECT_EQ(U16(p + 2), 1);  // icon, not cursor
    unsigned count = U16(p + 4);
    // The whole directory must be present before the loop reads it; nine entries need 6 + 16 * 9 =
    // 150 bytes.
    ASSERT_GE(ico.size(), 6 + 16 * count);
    std::set<std::pair<int, int>> found;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned char* e = p + 6 + 16 * i;
        // The width has a single byte in the entry, and the icon format uses 0 there for 256.
        int size = e[0] == 0 ? 256 : e[0];
        uint32_t bytes = U32(e + 8), offset = U32(e + 12);
        // Added in 64 bits, because a large offset plus length could wrap around in 32 bits and
        // pass the check.
        ASSERT_LE(uint64_t(offset) + bytes, ico.size());
        const unsigned char* dib = p + offset;
        ASSERT_GE(bytes, 40u);
        EXPECT_EQ(U32(dib), 40u);
        EXPECT_EQ(int(U32(dib + 4)), size);
        EXPECT_EQ(int(U32(dib + 8)), 2 * size);  // picture and mask
        int bpp = U16(dib + 14);
        // The colour depth is stored twice, in the directory entry and in the bitmap header, and
        // the two must agree.
        EXPECT_EQ(U16(e + 6), bpp);
        // Header, palette, picture rows and mask rows, each row padded to 4 bytes.
        uint32_t palette = bpp <= 8 ? 4u << bpp : 0;
        // Rounds the bits of a row up to whole 32-bit words. For 48 pixels at 24 bits that is 1152
        // bits, so 36 words or 144 bytes, and the one-bit mask row takes 8 bytes.
        uint32_t rowBytes = (size * bpp + 31) / 32 * 4, maskRow = (size + 31) / 32 * 4;
        // For 16 pixels at 4 bits: 40 for the header, 64 for 16 palette entries, and 16 rows of 8
        // + 4 bytes, which makes 296.
        EXPECT_EQ(bytes, 40 + palette + size * (rowBytes + maskRow));
        found.insert({size, bpp});
    }
    // Collected in a set, so the order of the pictures in the file does not matter.
    EXPECT_EQ(found, (std::set<std::pair<int, int>>{
                         {48, 4}, {48, 8}, {48, 24}, {32, 4}, {32, 8}, {32, 24}, {16, 4}, {16, 8}, {16, 24}}));
    // 132 is the logo's id. Icons and bitmaps are looked up separately, so an id of one kind must
    // not answer for the other.
    EXPECT_TRUE(duvid::res::FindIconResource(132).empty());
}

TEST(Images, LogoIs256By98At24Bits)
{
    auto bmp = duvid::res::FindBitmapResource(132);
    // 54 bytes are the 14-byte file header and the 40-byte info header; the fields read below all
    // lie within them.
    ASSERT_GE(bmp.size(), 54u);
    const unsigned char* p = bmp.data();
    EXPECT_EQ(std::memcmp(p, "BM", 2), 0);
    // The file records its own total length, which must agree with the embedded data, so a cut-off
    // image fails here.
    EXPECT_EQ(U32(p + 2), bmp.size());
    EXPECT_EQ(U32(p + 10), 54u);       // pixels follow the headers
    EXPECT_EQ(U32(p + 14), 40u);
    EXPECT_EQ(int(U32(p + 18)), 256);
    // A positive height means that the bottom row comes first; top-down images store a negative
    // one.
    EXPECT_EQ(int(U32(p + 22)), 98);   // bottom-up
    EXPECT_EQ(U16(p + 28), 24);
    EXPECT_EQ(U32(p + 30), 0u);        // uncompressed
    // A row takes 256 * 3 = 768 bytes, already a multiple of 4, so no padding is added: 54 + 768 *
    // 98 = 75318.
    EXPECT_EQ(bmp.size(), 54u + 256 * 3 * 98);
    EXPECT_TRUE(duvid::res::FindBitmapResource(128).empty());
}

TEST(Registration, TheWindowLayerFindsTemplatesAndImagesById)
{
    // The tests above ask the resource functions directly. The window layer's own lookups are
    // tried only after this call, which has to come first.
    duvid::res::RegisterProgramResources();
    for (const DialogTemplate& ours : duvid::res::ProgramDialogTemplates()) {
        SCOPED_TRACE(ours.id);
        const DialogTemplate* t = FindDialogTemplate(ours.id);
        ASSERT_NE(t, nullptr);
        EXPECT_STREQ(t->caption, ours.caption);
        // An ASSERT, because the loop uses the same index for both lists.
        ASSERT_EQ(t->controls.size(), ours.controls.size());
        for (size_t i = 0; i < ours.controls.size(); ++i)
            EXPECT_STREQ(t->controls[i].text, ours.controls[i].text);
    }
    auto logo = duvid::res::FindBitmapResource(132);
    const std::vector<uint8_t>* registered = FindImage(132);
    ASSERT_NE(registered, nullptr);
    // Compares length and content with the embedded bytes, so the image must arrive in the window
    // layer unchanged.
    EXPECT_EQ(*registered, std::vector<uint8_t>(logo.begin(), logo.end()));
    EXPECT_TRUE(LoadIcon(128));
}
