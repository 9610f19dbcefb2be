#include "ui/wx/fit.h"

#include <wx/gauge.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>

#include <dlfcn.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <string>

namespace duvid::ui::wxui {
namespace {

// A control with a style sheet of its own: GTK's CSS, for what wx has no
// call for. It reaches the widget and the parts GTK draws inside it (the
// indicator of a check box, the trough of a progress bar), not its child
// widgets (a check box's label).
template <class Base>
class Styled : public Base {
public:
    using Base::Base;
    void Style(const std::string& css) { this->GTKApplyCssStyle(css.c_str()); }
};

// GTK puts 4 pixels left and right of a check box's indicator and 2 above
// and below it; the templates' check boxes have their box at the left edge,
// a small gap before the text, and are often one line of text high.
constexpr const char* kCompactIndicator =
    "checkbutton, radiobutton { padding-top: 0; padding-bottom: 0; }"
    "check, radio { margin-left: 0; margin-right: 3px; }";

// The size the toolkit asks for the control's content: its best size
// without the minimum that its creation at the template's size set.
wxSize NaturalSize(wxWindow* w)
{
    const wxSize min = w->GetMinSize();
    w->SetMinSize(wxDefaultSize);
    w->InvalidateBestSize();
    const wxSize natural = w->GetBestSize();
    w->SetMinSize(min);
    w->InvalidateBestSize();
    return natural;
}

// What a push button draws around its text (border and padding), in its
// font, measured on a button of two lines, which is taller than the least
// height that the theme gives a button whatever its text.
wxSize ButtonFrame(wxWindow* parent, const wxFont& font)
{
    static std::map<std::string, wxSize> known;
    const std::string key = Std(font.GetNativeFontInfoDesc());
    if (auto it = known.find(key); it != known.end())
        return it->second;
    const wxString text = "Probe text\nProbe text";
    // Made hidden: it never shows on the window.
    auto* probe = new wxButton;
    probe->Hide();
    probe->Create(parent, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    probe->SetFont(font);
    wxClientDC dc(probe);
    dc.SetFont(font);
    const wxSize extent = dc.GetMultiLineTextExtent(text);
    const wxSize best = probe->GetBestSize();
    probe->Destroy();
    const wxSize frame(std::max(0, best.x - extent.x), std::max(0, best.y - extent.y));
    known[key] = frame;
    return frame;
}

// The room between a frame's corner and its title.
int TitleInset(const wxWindow* box)
{
    return box->GetCharWidth() * 3 / 2;
}

// gtk_frame_set_label_align, which wx does not offer: looked up in the GTK
// library that wx runs on and has loaded (building a wx program needs no
// GTK headers); null where there is none.
using FrameLabelAlign = void (*)(void* frame, float xalign, float yalign);

FrameLabelAlign FindFrameLabelAlign()
{
    static const FrameLabelAlign align =
        reinterpret_cast<FrameLabelAlign>(dlsym(RTLD_DEFAULT, "gtk_frame_set_label_align"));
    return align;
}

// GTK puts a frame's title at the alignment's share of the width that the
// title leaves free inside the frame's border of 1 pixel: alignment 0, as wx
// leaves it, starts the title right at the frame's corner. The alignment
// that starts it at the inset instead.
void InsetTitle(wxStaticBox* box, const std::string& title)
{
    const FrameLabelAlign align = FindFrameLabelAlign();
    if (!align || title.empty())
        return;
    constexpr int kBorder = 1;
    int titleWidth = 0, titleHeight = 0;
    box->GetTextExtent(Wx(title), &titleWidth, &titleHeight);
    const int free = box->GetSize().x - 2 * kBorder - titleWidth;
    const int shift = TitleInset(box) - kBorder;
    if (free <= 0 || shift <= 0)
        return;
    align(box->GetHandle(), std::min(1.0f, static_cast<float>(shift) / static_cast<float>(free)), 0.5f);
}

bool Intersect(const wxRect& a, const wxRect& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

bool Contains(const wxRect& outer, const wxRect& inner)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

// The controls that r must keep clear of: every other control, except a
// group box that holds r (group boxes hold controls by design).
template <class F>
void ForOthers(const std::vector<WxControl>& controls, size_t self, const wxRect& r, F f)
{
    for (size_t i = 0; i < controls.size(); ++i) {
        if (i == self)
            continue;
        const wxRect other = controls[i].win->GetRect();
        if (controls[i].kind == ControlKind::GroupBox && Contains(other, r))
            continue;
        f(controls[i], other);
    }
}

bool Collides(const std::vector<WxControl>& controls, size_t self, const wxRect& r)
{
    bool hit = false;
    ForOthers(controls, self, r, [&](const WxControl&, const wxRect& other) { hit = hit || Intersect(r, other); });
    return hit;
}

// The free space around r: up to the nearest control to its right (or the
// window's edge) on its row, and above and below it in its column; inside
// the group box that holds r, if one does.
struct Room {
    int right, top, bottom;
};

Room RoomAround(const std::vector<WxControl>& controls, size_t self, const wxRect& r, const wxSize& area)
{
    Room room{area.x, 0, area.y};
    for (size_t i = 0; i < controls.size(); ++i) {
        if (i == self)
            continue;
        const wxRect o = controls[i].win->GetRect();
        if (controls[i].kind == ControlKind::GroupBox && Contains(o, r)) {
            room.right = std::min(room.right, o.x + o.width);
            room.top = std::max(room.top, o.y);
            room.bottom = std::min(room.bottom, o.y + o.height);
            continue;
        }
        if (o.y < r.y + r.height && r.y < o.y + o.height && o.x >= r.x + r.width)
            room.right = std::min(room.right, o.x);
        if (o.x < r.x + r.width && r.x < o.x + o.width) {
            if (o.y + o.height <= r.y)
                room.top = std::max(room.top, o.y + o.height);
            else if (o.y >= r.y + r.height)
                room.bottom = std::min(room.bottom, o.y);
        }
    }
    return room;
}

// A control whose content needs more than its rectangle grows into the free
// space beside it: to the right, and in height about its centre line (a
// check box: GTK centres its indicator and text) or downwards (a label:
// its text stands at the top). It never grows over another control.
void Grow(std::vector<WxControl>& controls, size_t i, const wxSize& area, bool aboutCentre)
{
    wxWindow* w = controls[i].win;
    wxRect r = w->GetRect();
    const wxSize need = NaturalSize(w);
    const Room room = RoomAround(controls, i, r, area);
    if (need.x > r.width)
        r.width = std::max(r.width, std::min(need.x, room.right - r.x));
    if (need.y > r.height) {
        const int extra = need.y - r.height;
        const int up = aboutCentre ? std::max(0, std::min(r.y - room.top, extra / 2)) : 0;
        const int down = std::max(0, std::min(room.bottom - (r.y + r.height), extra - up));
        r.y -= up;
        r.height += up + down;
    }
    if (r != w->GetRect())
        w->SetSize(r);
}

// A check box whose text does not fit even the free space of its row: its
// font a little smaller, by quarter points down to one point less, until
// it fits. The templates were drawn for a platform whose indicator takes
// less room than GTK's.
void ShrinkToFit(wxWindow* w)
{
    const wxFont font = w->GetFont();
    const double points = font.GetFractionalPointSize();
    for (double smaller = points - 0.25; smaller >= points - 1.0; smaller -= 0.25) {
        if (NaturalSize(w).x <= w->GetSize().x)
            return;
        wxFont f = font;
        f.SetFractionalPointSize(smaller);
        w->SetFont(f);
    }
}

bool IsRowControl(const WxControl& c)
{
    switch (c.kind) {
    case ControlKind::Edit: return !c.win->HasFlag(wxTE_MULTILINE);
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
    case ControlKind::PushButton:
    case ControlKind::ProgressBar: return true;
    default: return false;
    }
}

// A label of one line beside a control of its row (an edit, a check box, a
// bar): GTK centres the text of those in their rectangles, and the label's
// text stands at the top of its own; the label moves so that the two
// centre lines meet.
void CentreLabelOnRow(std::vector<WxControl>& controls, size_t i)
{
    wxWindow* w = controls[i].win;
    if (w->GetLabel().Find('\n') != wxNOT_FOUND)
        return;
    const wxRect r = w->GetRect();
    const int textHeight = NaturalSize(w).y;
    const WxControl* nearest = nullptr;
    int nearestGap = INT_MAX;
    for (size_t j = 0; j < controls.size(); ++j) {
        if (j == i || !IsRowControl(controls[j]))
            continue;
        const wxRect o = controls[j].win->GetRect();
        if (o.y >= r.y + r.height || r.y >= o.y + o.height)
            continue;
        const int gap = o.x >= r.x + r.width ? o.x - (r.x + r.width) : r.x >= o.x + o.width ? r.x - (o.x + o.width) : -1;
        if (gap >= 0 && gap < nearestGap) {
            nearest = &controls[j];
            nearestGap = gap;
        }
    }
    // A control further away is not the label's: it only shares the height.
    if (!nearest || nearestGap > 4 * w->GetCharWidth())
        return;
    const wxRect o = nearest->win->GetRect();
    const int top = o.y + (o.height - textHeight) / 2;
    // The same height where that leaves the label clear of the others, else
    // the height of its text.
    for (const wxRect& moved : {wxRect(r.x, top, r.width, r.height), wxRect(r.x, top, r.width, textHeight)})
        if (!Collides(controls, i, moved)) {
            w->SetSize(moved);
            return;
        }
}

// A label inside a group box whose text would begin on the box's title (the
// template's platform draws the title in the frame's top line, GTK below
// it) moves down to just below the title: as far as it needs, and shorter
// by as much where its height would reach another control.
void ClearTitles(std::vector<WxControl>& controls)
{
    for (const WxControl& box : controls) {
        if (box.kind != ControlKind::GroupBox || box.labelText.empty())
            continue;
        int width = 0, height = 0;
        box.win->GetTextExtent(Wx(box.labelText), &width, &height);
        const wxRect frame = box.win->GetRect();
        const int below = frame.y + height + 2;
        for (size_t i = 0; i < controls.size(); ++i) {
            if (controls[i].kind != ControlKind::Label)
                continue;
            const wxRect r = controls[i].win->GetRect();
            if (!frame.Contains(r) || r.y >= below)
                continue;
            const int shift = below - r.y;
            for (const wxRect& moved : {wxRect(r.x, below, r.width, r.height),
                                        wxRect(r.x, below, r.width, std::max(1, r.height - shift))})
                if (frame.Contains(moved) && !Collides(controls, i, moved)) {
                    controls[i].win->SetSize(moved);
                    break;
                }
        }
    }
}

// The values of a group box's rows (labels with an id, which the program
// fills), stacked one above the other a few pixels apart sideways: the
// template's platform drew them a dialog unit or two apart, which its
// narrower text hid; here they form one column, at the rightmost of them,
// so that none moves over its caption.
void AlignValueColumns(std::vector<WxControl>& controls)
{
    constexpr int kColumnSlack = 12;  // px apart sideways, at most, to be one column
    for (const WxControl& box : controls) {
        if (box.kind != ControlKind::GroupBox)
            continue;
        const wxRect frame = box.win->GetRect();
        std::vector<size_t> values;
        for (size_t i = 0; i < controls.size(); ++i)
            if (controls[i].kind == ControlKind::Label && controls[i].id != kNoId &&
                frame.Contains(controls[i].win->GetRect()))
                values.push_back(i);
        for (size_t a : values) {
            const wxRect r = controls[a].win->GetRect();
            int column = r.x;
            for (size_t b : values) {
                const wxRect o = controls[b].win->GetRect();
                const bool stacked = o.y >= r.y + r.height || r.y >= o.y + o.height;
                if (b != a && stacked && std::abs(o.x - r.x) <= kColumnSlack)
                    column = std::max(column, o.x);
            }
            if (column == r.x)
                continue;
            const int shift = column - r.x;
            for (const wxRect& moved : {wxRect(column, r.y, r.width, r.height),
                                        wxRect(column, r.y, std::max(1, r.width - shift), r.height)})
                if (frame.Contains(moved) && !Collides(controls, a, moved)) {
                    controls[a].win->SetSize(moved);
                    break;
                }
        }
    }
}

// A one-line label just above a bar or an edit that it stands over is that
// control's caption: GTK's text fills the label's height, so the caption
// would sit as close to what is above it as to its own control. It moves
// down to just above its control, where that is free.
void SeatCaptions(std::vector<WxControl>& controls)
{
    constexpr int kCaptionGap = 8;  // px between a caption and its control, at most
    for (size_t i = 0; i < controls.size(); ++i) {
        if (controls[i].kind != ControlKind::Label || controls[i].win->GetLabel().Find('\n') != wxNOT_FOUND)
            continue;
        const wxRect r = controls[i].win->GetRect();
        for (const WxControl& c : controls) {
            if (c.kind != ControlKind::ProgressBar && c.kind != ControlKind::Edit)
                continue;
            const wxRect o = c.win->GetRect();
            const int gap = o.y - (r.y + r.height);
            if (gap <= 1 || gap > kCaptionGap || o.x >= r.x + r.width || r.x >= o.x + o.width)
                continue;
            const wxRect moved(r.x, o.y - 1 - r.height, r.width, r.height);
            if (!Collides(controls, i, moved))
                controls[i].win->SetSize(moved);
            break;
        }
    }
}

// Check boxes and radio buttons side by side whose tops differ by less than
// half their height are one row that the template drew a dialog unit or
// two apart: each takes the top of the first of its row (the leftmost), so
// that their indicators and texts share a line, where that leaves it clear
// of every other control.
void AlignRows(std::vector<WxControl>& controls)
{
    auto boxed = [](const WxControl& c) {
        return c.kind == ControlKind::CheckBox || c.kind == ControlKind::RadioButton;
    };
    for (size_t i = 0; i < controls.size(); ++i) {
        if (!boxed(controls[i]))
            continue;
        const wxRect r = controls[i].win->GetRect();
        // The leftmost of the row, which sets its top.
        wxRect firstRect = r;
        for (size_t j = 0; j < controls.size(); ++j) {
            if (j == i || !boxed(controls[j]))
                continue;
            const wxRect o = controls[j].win->GetRect();
            const int off = std::abs(o.y - r.y);
            if (o.height == r.height && off * 2 < r.height && !o.Intersects(r) && o.x < firstRect.x)
                firstRect = o;
        }
        if (firstRect.y == r.y)
            continue;
        const wxRect moved(r.x, firstRect.y, r.width, r.height);
        if (!Collides(controls, i, moved))
            controls[i].win->SetSize(moved);
    }
}

} // namespace

wxCheckBox* NewCheckBox(wxWindow* parent, const wxString& text, const wxPoint& pos, const wxSize& size)
{
    auto* box = new Styled<wxCheckBox>(parent, wxID_ANY, text, pos, size);
    box->Style(kCompactIndicator);
    return box;
}

wxRadioButton* NewRadioButton(wxWindow* parent, const wxString& text, const wxPoint& pos, const wxSize& size,
                              long style)
{
    auto* radio = new Styled<wxRadioButton>(parent, wxID_ANY, text, pos, size, style);
    radio->Style(kCompactIndicator);
    return radio;
}

wxGauge* NewGauge(wxWindow* parent, const wxPoint& pos, const wxSize& size)
{
    auto* gauge = new Styled<wxGauge>(parent, wxID_ANY, 100, pos, size, wxGA_HORIZONTAL | wxGA_SMOOTH);
    // GTK draws a thin line across the middle of the rectangle; the
    // templates' bars fill it, and their captions sit just above them. The
    // trough has a border of 1 pixel, the bar inside it another.
    const int trough = std::max(2, size.y - 2);
    gauge->Style("progressbar trough { min-height: " + std::to_string(trough) +
                 "px; } progressbar progress { min-height: " + std::to_string(std::max(2, trough - 2)) + "px; }");
    return gauge;
}

void FitControls(std::vector<WxControl>& controls, const wxSize& area)
{
    for (WxControl& c : controls)
        if (c.kind == ControlKind::GroupBox)
            InsetTitle(static_cast<wxStaticBox*>(c.win), c.labelText);
    for (size_t i = 0; i < controls.size(); ++i)
        if (controls[i].kind == ControlKind::CheckBox || controls[i].kind == ControlKind::RadioButton) {
            Grow(controls, i, area, true);
            ShrinkToFit(controls[i].win);
        }
    AlignRows(controls);
    for (size_t i = 0; i < controls.size(); ++i)
        if (controls[i].kind == ControlKind::Label) {
            Grow(controls, i, area, false);
            CentreLabelOnRow(controls, i);
        }
    ClearTitles(controls);
    SeatCaptions(controls);
    AlignValueColumns(controls);
}

wxSize NeededSize(const WxControl& c)
{
    switch (c.kind) {
    case ControlKind::Label:
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
    case ControlKind::Picture: return NaturalSize(c.win);
    case ControlKind::PushButton: {
        int width = 0, height = 0;
        c.win->GetTextExtent(c.win->GetLabel(), &width, &height);
        return wxSize(width, height) + ButtonFrame(c.win->GetParent(), c.win->GetFont());
    }
    case ControlKind::Edit:
        // The text scrolls sideways, and a multi-line edit up and down; a
        // line of text needs its height within the frame.
        return c.win->HasFlag(wxTE_MULTILINE) ? wxSize() : wxSize(0, c.win->GetCharHeight() + 2);
    case ControlKind::GroupBox: {
        if (c.labelText.empty())
            return wxSize();
        int width = 0, height = 0;
        c.win->GetTextExtent(Wx(c.labelText), &width, &height);
        return wxSize(2 * TitleInset(c.win) + width, height);
    }
    case ControlKind::ProgressBar: return wxSize();
    }
    return wxSize();
}

} // namespace duvid::ui::wxui
