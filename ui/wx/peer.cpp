#include "ui/wx/peer.h"

#include <wx/gauge.h>
#include <wx/iconbndl.h>
#include <wx/mstream.h>
#include <wx/radiobut.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>

#include <algorithm>
#include <cstdlib>

#include "ui/app.h"
#include "ui/trace.h"
#include "ui/wx/fit.h"
#include "ui/wx/layout.h"
#include "ui/wx/wx_backend.h"

namespace duvid::ui::wxui {
namespace {

wxImage ImageOf(int resourceId)
{
    const std::vector<uint8_t>* bytes = FindImage(resourceId);
    if (!bytes || bytes->empty())
        return wxImage();
    wxMemoryInputStream in(bytes->data(), bytes->size());
    wxImage image;
    image.LoadFile(in, wxBITMAP_TYPE_ANY);
    return image;
}

wxIconBundle IconsOf(int resourceId)
{
    const std::vector<uint8_t>* bytes = FindImage(resourceId);
    if (!bytes || bytes->empty())
        return wxIconBundle();
    wxMemoryInputStream in(bytes->data(), bytes->size());
    return wxIconBundle(in, wxBITMAP_TYPE_ICO);
}

} // namespace

void PeerTimer::Notify()
{
    m_peer.OnTimer(m_id);
}

WxPeer::~WxPeer()
{
    for (auto& [id, timer] : m_timers)
        timer->Stop();
    if (m_dlg)
        m_dlg->AttachPeer(nullptr);
}

void WxPeer::TraceControls(const char* event) const
{
    for (const WxControl& c : m_controls)
        TraceControl(event, c);
}

void WxPeer::OnTimer(unsigned id)
{
    if (!m_dlg)
        return;
    TracedTimer(*m_dlg, m_name, id);
}

void WxPeer::EnableControl(int id, bool enable)
{
    if (WxControl* c = Get(id)) {
        c->win->Enable(enable);
        Changed(*c);
    }
}

bool WxPeer::IsControlEnabled(int id) const
{
    const WxControl* c = Get(id);
    return c && c->win->IsThisEnabled();
}

void WxPeer::ShowControl(int id, bool show)
{
    if (WxControl* c = Get(id)) {
        c->win->Show(show);
        Changed(*c);
    }
}

bool WxPeer::IsControlVisible(int id) const
{
    const WxControl* c = Get(id);
    return c && c->win->IsShown();
}

void WxPeer::SetControlText(int id, const std::string& text)
{
    WxControl* c = Get(id);
    if (!c)
        return;
    switch (c->kind) {
    case ControlKind::Edit:
        // Shown whole, even past the limit: the limit is for typing, and the
        // length check of the data exchange must see what the program set.
        static_cast<wxTextCtrl*>(c->win)->ChangeValue(Wx(text));
        c->accepted = static_cast<wxTextCtrl*>(c->win)->GetValue();
        break;
    case ControlKind::Label: SetLabelText(*c, text); break;
    case ControlKind::GroupBox:
        c->labelText = text;
        c->win->SetLabel(Wx(text));
        break;
    default: c->win->SetLabel(Wx(text)); break;
    }
    Changed(*c);
}

std::string WxPeer::GetControlText(int id) const
{
    const WxControl* c = Get(id);
    return c ? TextOf(*c) : std::string();
}

void WxPeer::SetControlCheck(int id, int state)
{
    WxControl* c = Get(id);
    if (!c)
        return;
    if (c->kind == ControlKind::CheckBox)
        static_cast<wxCheckBox*>(c->win)->SetValue(state != 0);
    else if (c->kind == ControlKind::RadioButton && state)
        // A native radio group always keeps one button on: checking one
        // unchecks the others, and unchecking alone is not possible.
        static_cast<wxRadioButton*>(c->win)->SetValue(true);
    Changed(*c);
}

int WxPeer::GetControlCheck(int id) const
{
    const WxControl* c = Get(id);
    return c ? CheckOf(*c) : 0;
}

void WxPeer::FocusControl(int id, bool selectText)
{
    WxControl* c = Get(id);
    if (!c)
        return;
    c->win->SetFocus();
    if (c->kind != ControlKind::Edit)
        return;
    // A GTK entry selects its whole text when it gets the focus: typing
    // after a click that moved the focus there would replace the text.
    // Set as asked, now and once GTK's own focus handling has run.
    auto* edit = static_cast<wxTextCtrl*>(c->win);
    auto place = [edit, selectText] {
        if (selectText)
            edit->SelectAll();
        else
            edit->SetInsertionPointEnd();
    };
    place();
    wxWindowID windowId = edit->GetId();
    wxWindow* parent = edit->GetParent();
    edit->CallAfter([parent, windowId, place] {
        // The control may be gone by then (its page closed).
        if (parent && parent->FindWindow(windowId))
            place();
    });
}

void WxPeer::SetControlTextLimit(int id, int maxChars)
{
    WxControl* c = Get(id);
    if (!c || c->kind != ControlKind::Edit)
        return;
    // Not the native maximum length: wx then refuses a whole text longer
    // than the limit, also one the program sets, and the field comes up
    // empty. LimitUserChange holds typing and pasting to it instead.
    c->limit = maxChars > 0 ? maxChars : 0;
}

void WxPeer::SetProgressRange(int id, int lower, int upper)
{
    WxControl* c = Get(id);
    if (!c || c->kind != ControlKind::ProgressBar)
        return;
    c->lower = lower;
    c->upper = upper;
    static_cast<wxGauge*>(c->win)->SetRange(std::max(1, std::abs(upper - lower)));
}

void WxPeer::GetProgressRange(int id, int& lower, int& upper) const
{
    const WxControl* c = Get(id);
    lower = c ? c->lower : 0;
    upper = c ? c->upper : 0;
}

void WxPeer::SetProgressPos(int id, int pos)
{
    WxControl* c = Get(id);
    if (!c || c->kind != ControlKind::ProgressBar)
        return;
    static_cast<wxGauge*>(c->win)->SetValue(std::abs(pos - c->lower));
    Changed(*c);
}

int WxPeer::GetProgressPos(int id) const
{
    const WxControl* c = Get(id);
    return c && c->kind == ControlKind::ProgressBar ? PosOf(*c) : 0;
}

void WxPeer::SetTitle(const std::string& text)
{
    if (!m_isPage)
        m_top->SetTitle(Wx(text));
}

void WxPeer::SetIcon(HICON icon, bool)
{
    if (m_isPage || !icon)
        return;
    wxIconBundle icons = IconsOf(icon.resourceId);
    if (!icons.IsEmpty())
        m_top->SetIcons(icons);
}

void WxPeer::DrawIcon(int x, int y, HICON icon)
{
    if (!paintDC || !icon)
        return;
    wxIconBundle icons = IconsOf(icon.resourceId);
    wxIcon big = icons.GetIcon(wxSize(32, 32), wxIconBundle::FALLBACK_NEAREST_LARGER);
    if (big.IsOk())
        paintDC->DrawIcon(big, x, y);
}

void WxPeer::SetTimer(unsigned id, unsigned elapseMs)
{
    auto& timer = m_timers[id];
    if (!timer)
        timer = std::make_unique<PeerTimer>(*this, id);
    // The platform's shortest timer period is 10 ms.
    timer->Start(static_cast<int>(std::max(10u, elapseMs)), wxTIMER_CONTINUOUS);
}

void WxPeer::KillTimer(unsigned id)
{
    // Only stopped: KillTimer is often called from the timer's own
    // handler, and the object goes with the window.
    if (auto it = m_timers.find(id); it != m_timers.end())
        it->second->Stop();
}

void WxPeer::EndModalRequested()
{
    if (modalRunning && m_dlg && !m_isPage)
        m_top->EndModal(m_dlg->EndResult());
}

void WxPeer::DialogDestroyed()
{
    for (auto& [id, timer] : m_timers)
        timer->Stop();
    m_dlg = nullptr;
}

std::string WxPeer::TextOf(const WxControl& c)
{
    switch (c.kind) {
    case ControlKind::Edit: return Std(static_cast<wxTextCtrl*>(c.win)->GetValue());
    case ControlKind::Label:
    case ControlKind::GroupBox: return c.labelText;
    default: return Std(c.win->GetLabel());
    }
}

int WxPeer::CheckOf(const WxControl& c)
{
    if (c.kind == ControlKind::CheckBox)
        return static_cast<wxCheckBox*>(c.win)->GetValue() ? 1 : 0;
    if (c.kind == ControlKind::RadioButton)
        return static_cast<wxRadioButton*>(c.win)->GetValue() ? 1 : 0;
    return 0;
}

int WxPeer::PosOf(const WxControl& c) const
{
    int value = static_cast<wxGauge*>(c.win)->GetValue();
    return c.upper >= c.lower ? c.lower + value : c.lower - value;
}

WxControl* WxPeer::Get(int id) const
{
    if (id == kNoId)
        return nullptr;
    for (const WxControl& c : m_controls)
        if (c.id == id)
            return const_cast<WxControl*>(&c);
    return nullptr;
}

void WxPeer::SetLabelText(WxControl& c, const std::string& text)
{
    auto* label = static_cast<wxStaticText*>(c.win);
    c.labelText = text;
    label->SetLabel(Wx(text));
    // Static text wraps at its width on the platform the templates come
    // from.
    if (c.wrapWidth > 0)
        label->Wrap(c.wrapWidth);
}

void WxPeer::Changed(const WxControl& c) const
{
    if (traced)
        TraceControl("control-changed", c);
}

void WxPeer::TraceControl(const char* event, const WxControl& c) const
{
    if (!TraceOn())
        return;
    const wxRect r = c.win->GetScreenRect();
    ControlTrace t;
    t.id = c.id;
    t.kind = c.kind;
    t.text = TextOf(c);
    t.enabled = c.win->IsThisEnabled();
    t.visible = c.win->IsShown();
    if (c.kind == ControlKind::CheckBox || c.kind == ControlKind::RadioButton)
        t.check = CheckOf(c);
    if (c.kind == ControlKind::ProgressBar) {
        t.lower = c.lower;
        t.upper = c.upper;
        t.pos = PosOf(c);
    }
    if (c.kind == ControlKind::Edit) {
        t.limit = c.limit;
        t.multiline = c.win->HasFlag(wxTE_MULTILINE);
    }
    t.rect = {r.x, r.y, r.width, r.height};
    const wxSize need = NeededSize(c);
    t.needW = need.x;
    t.needH = need.y;
    duvid::ui::TraceControl(event, m_name, t);
}

void WxPeer::Build(const DialogTemplate& t)
{
    m_panel->SetFont(TemplateFont(t));
    const wxSize base = DialogBaseUnits(m_panel);
    auto px = [&](int x, int y) { return wxPoint(Units(x, base.x, 4), Units(y, base.y, 8)); };
    auto size = [&](int cx, int cy) { return wxSize(Units(cx, base.x, 4), Units(cy, base.y, 8)); };
    m_templateSize = size(t.cx, t.cy);

    int group = 0, lastRadioGroup = -1;
    for (const ControlTemplate& ct : t.controls) {
        if (ct.style & kStyleGroup)
            ++group;
        const wxPoint pos = px(ct.x, ct.y);
        const wxSize sz = size(ct.cx, ct.cy);
        const wxString text = Wx(ct.text ? ct.text : "");
        WxControl c;
        c.id = ct.id;
        c.kind = ct.kind;
        switch (ct.kind) {
        case ControlKind::PushButton: {
            auto* b = new wxButton(m_panel, wxID_ANY, text, pos, sz);
            if (ct.style & kStyleDefault)
                b->SetDefault();
            Bind(b, wxEVT_BUTTON, ct.id);
            c.win = b;
            break;
        }
        case ControlKind::CheckBox: {
            wxCheckBox* b = NewCheckBox(m_panel, text, pos, sz);
            Bind(b, wxEVT_CHECKBOX, ct.id);
            c.win = b;
            break;
        }
        case ControlKind::RadioButton: {
            // A native group is the radios from one with wxRB_GROUP on;
            // start one wherever the template's group changes.
            long style = group != lastRadioGroup ? wxRB_GROUP : 0;
            lastRadioGroup = group;
            wxRadioButton* b = NewRadioButton(m_panel, text, pos, sz, style);
            Bind(b, wxEVT_RADIOBUTTON, ct.id);
            c.win = b;
            break;
        }
        case ControlKind::Edit: {
            // A GTK entry always scrolls sideways, and a multi-line text
            // view always scrolls up and down: kAutoHScroll of a one-line
            // edit and kAutoVScroll need nothing.
            long style = 0;
            if (ct.editStyle & edit_style::kMultiLine) {
                style |= wxTE_MULTILINE;
                if (ct.editStyle & edit_style::kAutoHScroll)
                    style |= wxHSCROLL;  // long lines scroll instead of wrapping
                if (ct.editStyle & edit_style::kWantReturn)
                    style |= wxTE_PROCESS_ENTER;
            }
            if (ct.style & kStyleCentered)
                style |= wxTE_CENTRE;
            else if (ct.style & kStyleRight)
                style |= wxTE_RIGHT;
            auto* e = new wxTextCtrl(m_panel, wxID_ANY, text, pos, sz, style);
            const int id = ct.id;
            e->Bind(wxEVT_TEXT, [this, id](wxCommandEvent&) { OnUserEdit(id); });
            c.win = e;
            c.accepted = e->GetValue();
            break;
        }
        case ControlKind::Label: {
            long style = wxST_NO_AUTORESIZE;
            if (ct.style & kStyleCentered)
                style |= wxALIGN_CENTRE_HORIZONTAL;
            else if (ct.style & kStyleRight)
                style |= wxALIGN_RIGHT;
            c.win = new wxStaticText(m_panel, wxID_ANY, "", pos, sz, style);
            c.wrapWidth = sz.x;
            break;
        }
        case ControlKind::GroupBox:
            c.win = new wxStaticBox(m_panel, wxID_ANY, text, pos, sz);
            c.labelText = ct.text ? ct.text : "";
            break;
        case ControlKind::ProgressBar:
            c.win = NewGauge(m_panel, pos, sz);
            break;
        case ControlKind::Picture: {
            wxImage image = ImageOf(ct.resourceId);
            wxBitmap bitmap = image.IsOk() ? wxBitmap(image) : wxBitmap();
            // A picture shows its bitmap at the bitmap's own size.
            wxSize bsz = bitmap.IsOk() ? bitmap.GetSize() : sz;
            wxPoint bpos = pos;
            if (ct.style & kStyleCentered)
                bpos = wxPoint(pos.x + (sz.x - bsz.x) / 2, pos.y + (sz.y - bsz.y) / 2);
            c.win = new wxStaticBitmap(m_panel, wxID_ANY, bitmap, bpos, bsz);
            m_templateSize.IncTo(wxSize(bpos.x + bsz.x, bpos.y + bsz.y));
            break;
        }
        }
        m_controls.push_back(c);
        if (ct.kind == ControlKind::Label)
            SetLabelText(m_controls.back(), ct.text ? ct.text : "");
    }
    FitControls(m_controls, m_templateSize);
}

template <class W>
void WxPeer::Bind(W* w, const wxEventTypeTag<wxCommandEvent>& type, int id)
{
    w->Bind(type, [this, id](wxCommandEvent&) { Dispatch(Event::Clicked, id, "clicked"); });
}

void WxPeer::Dispatch(Event event, int id, const char* kind)
{
    if (!m_dlg)
        return;
    // The input behind the event is the last that wx delivered.
    TracedControlEvent(*m_dlg, m_name, kind, event, id, LastInputAgeMs());
}

void WxPeer::OnUserEdit(int id)
{
    WxControl* c = Get(id);
    if (!c || !LimitUserChange(*c))
        return;
    Dispatch(Event::EditChange, id, "change");
}

bool WxPeer::LimitUserChange(WxControl& c)
{
    auto* edit = static_cast<wxTextCtrl*>(c.win);
    wxString now = edit->GetValue();
    const wxString before = c.accepted;
    const size_t limit = static_cast<size_t>(c.limit);
    if (limit > 0 && now.length() > limit) {
        // The change put now[prefix, now.length() - suffix) in place of
        // before[prefix, before.length() - suffix).
        size_t prefix = 0;
        while (prefix < before.length() && prefix < now.length() && before[prefix] == now[prefix])
            ++prefix;
        size_t suffix = 0;
        while (suffix < before.length() - prefix && suffix < now.length() - prefix &&
               before[before.length() - 1 - suffix] == now[now.length() - 1 - suffix])
            ++suffix;
        const wxString inserted = now.substr(prefix, now.length() - prefix - suffix);
        // Deleting is always allowed, also in a text over the limit; what
        // was inserted is cut to what fits, and a change with no room left
        // is refused whole, as a keystroke into a full field.
        if (!inserted.empty()) {
            const size_t kept = prefix + suffix;
            const size_t room = limit > kept ? limit - kept : 0;
            const wxString fits = inserted.Left(room);
            now = fits.empty() ? before : before.Left(prefix) + fits + before.Right(suffix);
            edit->ChangeValue(now);
            edit->SetInsertionPoint(static_cast<long>(prefix + fits.length()));
            wxBell();
        }
    }
    c.accepted = now;
    return now != before;
}

} // namespace duvid::ui::wxui
