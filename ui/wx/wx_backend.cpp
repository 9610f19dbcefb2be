// The wx backend: native GTK widgets placed where the dialog templates say.
// Dialog units are converted through the template's font, as the platform
// that the templates were drawn for does; the program runs no event loop of
// its own: wxDialog::ShowModal runs the loop of each modal window.
#include <wx/wx.h>

#include <wx/gauge.h>
#include <wx/iconbndl.h>
#include <wx/mstream.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/timer.h>

#include <cmath>
#include <map>
#include <memory>
#include <mutex>

#include "serial/line.h"
#include "ui/app.h"
#include "ui/backend.h"
#include "ui/wx/trace.h"

namespace duvid::ui {
namespace {

using wxbackend::TraceLine;

wxString Wx(const std::string& s)
{
    return wxString::FromUTF8(s.c_str());
}

std::string Std(const wxString& s)
{
    return std::string(s.utf8_str());
}

const char* KindName(ControlKind k)
{
    switch (k) {
    case ControlKind::PushButton: return "button";
    case ControlKind::CheckBox: return "checkbox";
    case ControlKind::RadioButton: return "radio";
    case ControlKind::Edit: return "edit";
    case ControlKind::Label: return "label";
    case ControlKind::GroupBox: return "groupbox";
    case ControlKind::ProgressBar: return "progress";
    case ControlKind::Picture: return "picture";
    }
    return "control";
}

// The faces of the templates, as Linux has them: Liberation Sans is
// metric-compatible with Arial; the Windows dialog fonts become a sans font.
wxFont TemplateFont(const DialogTemplate& t)
{
    const std::string face = t.fontName ? t.fontName : "";
    const int points = t.pointSize > 0 ? t.pointSize : 8;
    const char* mapped = "Liberation Sans";
    if (face != "Arial" && face != "MS Shell Dlg" && face != "MS Shell Dlg 2" && face != "MS Sans Serif" &&
        face != "Tahoma" && !face.empty())
        mapped = face.c_str();
    wxFont font(wxFontInfo(points).FaceName(mapped));
    if (!font.IsOk())
        font = wxFont(wxFontInfo(points).Family(wxFONTFAMILY_SWISS));
    return font;
}

// Dialog base units of the window's font: the average width of the ASCII
// letters and the character height, as the platform computes them.
wxSize DialogBaseUnits(wxWindow* w)
{
    int width = 0, height = 0;
    w->GetTextExtent("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", &width, &height);
    return wxSize((width / 26 + 1) / 2, w->GetCharHeight());
}

int Units(int du, int base, int per)
{
    return static_cast<int>(std::lround(static_cast<double>(du) * base / per));
}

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

// Calls back while the window's loop runs, once the window is on screen.
class ShownWatcher : public wxTimer {
public:
    ShownWatcher(wxWindow* top, std::function<void()> onShown) : m_top(top), m_onShown(std::move(onShown)) {}
    void Notify() override
    {
        if (!m_top->IsShownOnScreen())
            return;
        Stop();
        m_onShown();
    }

private:
    wxWindow* m_top;
    std::function<void()> m_onShown;
};

class WxPeer;

class PeerTimer : public wxTimer {
public:
    PeerTimer(WxPeer& peer, unsigned id) : m_peer(peer), m_id(id) {}
    void Notify() override;

private:
    WxPeer& m_peer;
    unsigned m_id;
};

struct WxControl {
    int id;
    ControlKind kind;
    wxWindow* win;
    std::string labelText;  // a label's text before wrapping
    int wrapWidth = 0;
    int lower = 0, upper = 100;
    int limit = 0;
};

// One created dialog or page: its controls on a panel of the template's
// font.
class WxPeer final : public IWindowPeer {
public:
    // top: the top-level window (the dialog, or the sheet for a page);
    // panel: where the controls go.
    WxPeer(CDialog& dlg, wxDialog* top, wxWindow* panel, bool isPage)
        : m_dlg(&dlg), m_top(top), m_panel(panel), m_isPage(isPage), m_name(std::to_string(dlg.TemplateId()))
    {
        Build(dlg.Template());
    }
    ~WxPeer() override
    {
        for (auto& [id, timer] : m_timers)
            timer->Stop();
        if (m_dlg)
            m_dlg->AttachPeer(nullptr);
    }

    CDialog* Dialog() const { return m_dlg; }
    const std::string& Name() const { return m_name; }
    bool traced = false;  // the window is on screen and in the trace
    bool modalRunning = false;
    wxDC* paintDC = nullptr;

    // The size the template asks for, in pixels of its font.
    wxSize TemplateSize() const { return m_templateSize; }

    void TraceControls(const char* event = "control") const
    {
        for (const WxControl& c : m_controls)
            TraceControl(event, c);
    }

    void OnTimer(unsigned id)
    {
        if (!m_dlg)
            return;
        TraceLine("timer").Field("window", m_name).Field("id", id).Write();
        DispatchTimer(*m_dlg, id);
    }

    bool HasControl(int id) const override { return Get(id) != nullptr; }
    void EnableControl(int id, bool enable) override
    {
        if (WxControl* c = Get(id)) {
            c->win->Enable(enable);
            Changed(*c);
        }
    }
    bool IsControlEnabled(int id) const override
    {
        const WxControl* c = Get(id);
        return c && c->win->IsThisEnabled();
    }
    void ShowControl(int id, bool show) override
    {
        if (WxControl* c = Get(id)) {
            c->win->Show(show);
            Changed(*c);
        }
    }
    bool IsControlVisible(int id) const override
    {
        const WxControl* c = Get(id);
        return c && c->win->IsShown();
    }
    void SetControlText(int id, const std::string& text) override
    {
        WxControl* c = Get(id);
        if (!c)
            return;
        switch (c->kind) {
        case ControlKind::Edit: static_cast<wxTextCtrl*>(c->win)->ChangeValue(Wx(text)); break;
        case ControlKind::Label: SetLabelText(*c, text); break;
        case ControlKind::GroupBox:
            c->labelText = text;
            c->win->SetLabel(Wx(text));
            break;
        default: c->win->SetLabel(Wx(text)); break;
        }
        Changed(*c);
    }
    std::string GetControlText(int id) const override
    {
        const WxControl* c = Get(id);
        return c ? TextOf(*c) : std::string();
    }
    void SetControlCheck(int id, int state) override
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
    int GetControlCheck(int id) const override
    {
        const WxControl* c = Get(id);
        return c ? CheckOf(*c) : 0;
    }
    void FocusControl(int id) override
    {
        if (WxControl* c = Get(id))
            c->win->SetFocus();
    }
    void SetControlTextLimit(int id, int maxChars) override
    {
        WxControl* c = Get(id);
        if (!c || c->kind != ControlKind::Edit)
            return;
        c->limit = maxChars > 0 ? maxChars : 0;
        if (!c->win->HasFlag(wxTE_MULTILINE))
            static_cast<wxTextCtrl*>(c->win)->SetMaxLength(c->limit);
    }
    void SetProgressRange(int id, int lower, int upper) override
    {
        WxControl* c = Get(id);
        if (!c || c->kind != ControlKind::ProgressBar)
            return;
        c->lower = lower;
        c->upper = upper;
        static_cast<wxGauge*>(c->win)->SetRange(std::max(1, std::abs(upper - lower)));
    }
    void GetProgressRange(int id, int& lower, int& upper) const override
    {
        const WxControl* c = Get(id);
        lower = c ? c->lower : 0;
        upper = c ? c->upper : 0;
    }
    void SetProgressPos(int id, int pos) override
    {
        WxControl* c = Get(id);
        if (!c || c->kind != ControlKind::ProgressBar)
            return;
        static_cast<wxGauge*>(c->win)->SetValue(std::abs(pos - c->lower));
        Changed(*c);
    }
    int GetProgressPos(int id) const override
    {
        const WxControl* c = Get(id);
        return c && c->kind == ControlKind::ProgressBar ? PosOf(*c) : 0;
    }

    void SetTitle(const std::string& text) override
    {
        if (!m_isPage)
            m_top->SetTitle(Wx(text));
    }
    std::string GetTitle() const override { return m_isPage ? std::string() : Std(m_top->GetTitle()); }
    void SetIcon(HICON icon, bool) override
    {
        if (m_isPage || !icon)
            return;
        wxIconBundle icons = IconsOf(icon.resourceId);
        if (!icons.IsEmpty())
            m_top->SetIcons(icons);
    }
    bool IsIconic() const override { return !m_isPage && m_top->IsIconized(); }
    void GetClientSize(int& width, int& height) const override { m_panel->GetClientSize(&width, &height); }
    void DrawIcon(int x, int y, HICON icon) override
    {
        if (!paintDC || !icon)
            return;
        wxIconBundle icons = IconsOf(icon.resourceId);
        wxIcon big = icons.GetIcon(wxSize(32, 32), wxIconBundle::FALLBACK_NEAREST_LARGER);
        if (big.IsOk())
            paintDC->DrawIcon(big, x, y);
    }

    void SetTimer(unsigned id, unsigned elapseMs) override
    {
        auto& timer = m_timers[id];
        if (!timer)
            timer = std::make_unique<PeerTimer>(*this, id);
        // The platform's shortest timer period is 10 ms.
        timer->Start(static_cast<int>(std::max(10u, elapseMs)), wxTIMER_CONTINUOUS);
    }
    void KillTimer(unsigned id) override
    {
        // Only stopped: KillTimer is often called from the timer's own
        // handler, and the object goes with the window.
        if (auto it = m_timers.find(id); it != m_timers.end())
            it->second->Stop();
    }

    void EndModalRequested() override
    {
        if (modalRunning && m_dlg && !m_isPage)
            m_top->EndModal(m_dlg->EndResult());
    }
    void DialogDestroyed() override
    {
        for (auto& [id, timer] : m_timers)
            timer->Stop();
        m_dlg = nullptr;
    }

private:
    static std::string TextOf(const WxControl& c)
    {
        switch (c.kind) {
        case ControlKind::Edit: return Std(static_cast<wxTextCtrl*>(c.win)->GetValue());
        case ControlKind::Label:
        case ControlKind::GroupBox: return c.labelText;
        default: return Std(c.win->GetLabel());
        }
    }
    static int CheckOf(const WxControl& c)
    {
        if (c.kind == ControlKind::CheckBox)
            return static_cast<wxCheckBox*>(c.win)->GetValue() ? 1 : 0;
        if (c.kind == ControlKind::RadioButton)
            return static_cast<wxRadioButton*>(c.win)->GetValue() ? 1 : 0;
        return 0;
    }
    int PosOf(const WxControl& c) const
    {
        int value = static_cast<wxGauge*>(c.win)->GetValue();
        return c.upper >= c.lower ? c.lower + value : c.lower - value;
    }

    WxControl* Get(int id) const
    {
        if (id == kNoId)
            return nullptr;
        for (const WxControl& c : m_controls)
            if (c.id == id)
                return const_cast<WxControl*>(&c);
        return nullptr;
    }

    void SetLabelText(WxControl& c, const std::string& text)
    {
        auto* label = static_cast<wxStaticText*>(c.win);
        c.labelText = text;
        label->SetLabel(Wx(text));
        // Static text wraps at its width on the platform the templates come
        // from.
        if (c.wrapWidth > 0)
            label->Wrap(c.wrapWidth);
    }

    void Changed(const WxControl& c) const
    {
        if (traced)
            TraceControl("control-changed", c);
    }

    void TraceControl(const char* event, const WxControl& c) const
    {
        wxRect r = c.win->GetScreenRect();
        TraceLine line(event);
        line.Field("window", m_name).Field("id", c.id).Field("kind", KindName(c.kind));
        line.Text("text", TextOf(c));
        line.Field("enabled", c.win->IsThisEnabled() ? 1 : 0).Field("visible", c.win->IsShown() ? 1 : 0);
        if (c.kind == ControlKind::CheckBox || c.kind == ControlKind::RadioButton)
            line.Field("check", CheckOf(c));
        if (c.kind == ControlKind::ProgressBar)
            line.Field("lower", c.lower).Field("upper", c.upper).Field("pos", PosOf(c));
        if (c.kind == ControlKind::Edit)
            line.Field("limit", c.limit);
        line.Rect(r.x, r.y, r.width, r.height).Write();
    }

    void Build(const DialogTemplate& t)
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
            WxControl c{ct.id, ct.kind, nullptr, {}};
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
                auto* b = new wxCheckBox(m_panel, wxID_ANY, text, pos, sz);
                Bind(b, wxEVT_CHECKBOX, ct.id);
                c.win = b;
                break;
            }
            case ControlKind::RadioButton: {
                // A native group is the radios from one with wxRB_GROUP on;
                // start one wherever the template's group changes.
                long style = group != lastRadioGroup ? wxRB_GROUP : 0;
                lastRadioGroup = group;
                auto* b = new wxRadioButton(m_panel, wxID_ANY, text, pos, sz, style);
                Bind(b, wxEVT_RADIOBUTTON, ct.id);
                c.win = b;
                break;
            }
            case ControlKind::Edit: {
                long style = 0;
                if (ct.style & kStyleMultiLine)
                    style |= wxTE_MULTILINE;
                if (ct.style & kStyleCentered)
                    style |= wxTE_CENTRE;
                else if (ct.style & kStyleRight)
                    style |= wxTE_RIGHT;
                auto* e = new wxTextCtrl(m_panel, wxID_ANY, text, pos, sz, style);
                const int id = ct.id;
                e->Bind(wxEVT_TEXT, [this, id](wxCommandEvent&) { Dispatch(Event::EditChange, id, "change"); });
                c.win = e;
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
                c.win = new wxGauge(m_panel, wxID_ANY, 100, pos, sz, wxGA_HORIZONTAL | wxGA_SMOOTH);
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
            if (ct.kind == ControlKind::CheckBox || ct.kind == ControlKind::RadioButton) {
                // The native indicator takes more room than the templates
                // give it: grow (the height about the same centre line)
                // rather than squeeze it. Controls later in the template lie
                // above, so a neighbour keeps its clicks.
                const wxSize best = c.win->GetBestSize();
                if (best.y > sz.y || best.x > sz.x)
                    c.win->SetSize(pos.x, pos.y - std::max(0, best.y - sz.y) / 2, std::max(sz.x, best.x),
                                   std::max(sz.y, best.y));
            }
            m_controls.push_back(c);
            if (ct.kind == ControlKind::Label)
                SetLabelText(m_controls.back(), ct.text ? ct.text : "");
        }
    }

    template <class W>
    void Bind(W* w, const wxEventTypeTag<wxCommandEvent>& type, int id)
    {
        w->Bind(type, [this, id](wxCommandEvent&) { Dispatch(Event::Clicked, id, "clicked"); });
    }

    void Dispatch(Event event, int id, const char* kind)
    {
        if (!m_dlg)
            return;
        TraceLine("event").Field("kind", kind).Field("window", m_name).Field("id", id).Write();
        const std::string name = m_name;  // the handler may end the window
        DispatchControlEvent(*m_dlg, event, id);
        TraceLine("handled").Field("kind", kind).Field("window", name).Field("id", id).Write();
    }

    CDialog* m_dlg;
    wxDialog* m_top;
    wxWindow* m_panel;
    bool m_isPage;
    std::string m_name;
    wxSize m_templateSize;
    std::vector<WxControl> m_controls;
    std::map<unsigned, std::unique_ptr<PeerTimer>> m_timers;
};

void PeerTimer::Notify()
{
    m_peer.OnTimer(m_id);
}

void TraceWindow(const char* kind, const std::string& name, wxTopLevelWindow* top)
{
    wxRect r = top->GetScreenRect();
    TraceLine("window-shown")
        .Field("kind", kind)
        .Field("window", name)
        .Text("title", Std(top->GetTitle()))
        .Rect(r.x, r.y, r.width, r.height)
        .Write();
}

// The screen rectangle of each tab, found by hit-testing the tab strip.
std::vector<wxRect> TabRects(wxNotebook* nb)
{
    std::vector<wxRect> rects(nb->GetPageCount());
    const wxSize size = nb->GetSize();
    const int strip = std::min(size.y, 60);
    for (int y = 0; y < strip; y += 2)
        for (int x = 0; x < size.x; x += 2) {
            int hit = nb->HitTest(wxPoint(x, y));
            if (hit < 0 || hit >= static_cast<int>(rects.size()))
                continue;
            wxRect& r = rects[static_cast<size_t>(hit)];
            wxRect point(nb->ClientToScreen(wxPoint(x, y)), wxSize(2, 2));
            r = r.IsEmpty() ? point : r.Union(point);
        }
    return rects;
}

wxWindow* TopWindowOf(const ModalWindow& owner);

class WxBackend final : public IBackend {
public:
    // Window thread only, except WakeForReaderMessages.
    std::map<const CPropertySheet*, wxDialog*> sheets;
    std::map<const CDialog*, wxDialog*> dialogs;

    int RunModalDialog(CDialog& dlg, const ModalWindow& owner) override
    {
        const DialogTemplate& t = dlg.Template();
        wxWindow* parent = TopWindowOf(owner);
        long style = wxBORDER_NONE;
        if (t.style & kDialogCaption)
            style = wxCAPTION | wxCLOSE_BOX | ((t.style & kDialogSysMenu) ? wxSYSTEM_MENU : 0);
        wxDialog win(parent, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, style);
        WxPeer peer(dlg, &win, &win, false);
        win.SetClientSize(peer.TemplateSize());
        if ((t.style & kDialogCentered) || !parent)
            win.CentreOnScreen();
        else
            win.CentreOnParent();
        dlg.AttachPeer(&peer);
        BindTopLevel(win, &peer);
        dialogs[&dlg] = &win;

        InitDialogWindow(dlg);
        if (!dlg.EndRequested() && peer.Dialog()) {
            ShownWatcher watcher(&win, [&] {
                TraceWindow("dialog", peer.Name(), &win);
                peer.TraceControls();
                TraceLine("window-ready").Field("window", peer.Name()).Write();
                peer.traced = true;
            });
            watcher.Start(10);
            peer.modalRunning = true;
            win.ShowModal();
            peer.modalRunning = false;
        }
        dialogs.erase(&dlg);
        int result = peer.Dialog() && dlg.EndRequested() ? dlg.EndResult() : -1;
        TraceLine("window-closed").Field("kind", "dialog").Field("window", peer.Name()).Field("result", result).Write();
        return result;
    }

    int RunPropertySheet(CPropertySheet& sheet, SheetSession& session, const ModalWindow& owner) override
    {
        wxWindow* parent = TopWindowOf(owner);
        wxDialog win(parent, wxID_ANY, Wx(sheet.Title()), wxDefaultPosition, wxDefaultSize,
                     wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
        auto* nb = new wxNotebook(&win, wxID_ANY);
        const auto& pages = sheet.Pages();
        std::vector<wxPanel*> panels;
        for (CPropertyPage* page : pages) {
            auto* panel = new wxPanel(nb);
            const DialogTemplate& t = page->Template();
            panel->SetFont(TemplateFont(t));
            const wxSize base = DialogBaseUnits(panel);
            panel->SetMinSize(wxSize(Units(t.cx, base.x, 4), Units(t.cy, base.y, 8)));
            nb->AddPage(panel, Wx(page->Caption()));
            panels.push_back(panel);
        }
        // OK and Cancel only: the sheet has no Apply and no Help button.
        auto* ok = new wxButton(&win, wxID_ANY, "OK");
        auto* cancel = new wxButton(&win, wxID_ANY, "Cancel");
        ok->SetDefault();
        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        buttons->AddStretchSpacer();
        buttons->Add(ok, 0, wxRIGHT, 6);
        buttons->Add(cancel, 0);
        auto* column = new wxBoxSizer(wxVERTICAL);
        column->Add(nb, 1, wxEXPAND | wxALL, 6);
        column->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);
        win.SetSizerAndFit(column);
        if (parent)
            win.CentreOnParent();
        else
            win.CentreOnScreen();

        std::vector<std::unique_ptr<WxPeer>> peers(pages.size());
        bool running = false;
        bool userChange = false;
        auto tracePage = [&](size_t index) {
            if (!peers[index])
                return;
            peers[index]->TraceControls();
            peers[index]->traced = true;
        };
        session.createPage = [&](size_t index) {
            peers[index] = std::make_unique<WxPeer>(*pages[index], &win, panels[index], true);
            pages[index]->AttachPeer(peers[index].get());
        };
        session.onActivate = [&](size_t index) {
            if (!userChange && nb->GetSelection() != static_cast<int>(index))
                nb->ChangeSelection(index);
            if (running) {
                TraceLine("page-shown").Field("window", peers[index]->Name()).Write();
                tracePage(index);
                TraceLine("window-ready").Field("window", peers[index]->Name()).Write();
            }
        };
        session.onEnd = [&](int result) {
            if (running)
                win.EndModal(result);
        };
        ok->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) {
            TraceLine("event").Field("kind", "ok").Field("window", "sheet").Write();
            session.PressOK();
            TraceLine("handled").Field("kind", "ok").Field("window", "sheet").Write();
        });
        cancel->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) {
            TraceLine("event").Field("kind", "cancel").Field("window", "sheet").Write();
            session.PressCancel();
        });
        win.Bind(wxEVT_CLOSE_WINDOW, [&](wxCloseEvent& e) {
            // The close box acts as Cancel.
            if (e.CanVeto())
                e.Veto();
            TraceLine("event").Field("kind", "close").Field("window", "sheet").Write();
            session.PressCancel();
        });
        nb->Bind(wxEVT_NOTEBOOK_PAGE_CHANGING, [&](wxBookCtrlEvent& e) {
            if (!running)
                return;
            userChange = true;
            bool allowed = session.SelectPage(static_cast<size_t>(e.GetSelection()));
            userChange = false;
            if (!allowed)
                e.Veto();
        });
        BindTopLevel(win, nullptr);

        sheets[&sheet] = &win;
        session.Start();
        if (!session.Ended()) {
            ShownWatcher watcher(&win, [&] {
                TraceWindow("sheet", "sheet", &win);
                std::vector<wxRect> tabs = TabRects(nb);
                for (size_t i = 0; i < pages.size(); ++i)
                    TraceLine("tab")
                        .Field("window", "sheet")
                        .Field("index", static_cast<long long>(i))
                        .Text("caption", pages[i]->Caption())
                        .Rect(tabs[i].x, tabs[i].y, tabs[i].width, tabs[i].height)
                        .Write();
                for (auto [button, name] : {std::pair{ok, "ok"}, std::pair{cancel, "cancel"}}) {
                    wxRect r = button->GetScreenRect();
                    TraceLine("button")
                        .Field("window", "sheet")
                        .Field("name", name)
                        .Text("text", Std(button->GetLabel()))
                        .Rect(r.x, r.y, r.width, r.height)
                        .Write();
                }
                tracePage(session.ActivePage());
                TraceLine("window-ready").Field("window", "sheet").Write();
            });
            watcher.Start(10);
            running = true;
            win.ShowModal();
            running = false;
            if (!session.Ended())
                session.RequestEnd(IDCANCEL);
        }
        sheets.erase(&sheet);
        const int result = session.Result();
        TraceLine("window-closed").Field("kind", "sheet").Field("window", "sheet").Field("result", result).Write();
        peers.clear();
        return result;
    }

    int ShowMessageBox(const ModalWindow& owner, const std::string& text, const std::string& caption,
                       unsigned type) override
    {
        // No call names an icon: the exclamation on an OK box, the question
        // on a Yes/No box.
        long style = type == MB_YESNO ? (wxYES_NO | wxICON_QUESTION) : (wxOK | wxICON_EXCLAMATION);
        wxMessageDialog box(TopWindowOf(owner), Wx(text), Wx(caption), style);
        TraceLine("box-shown")
            .Text("caption", caption)
            .Text("text", text)
            .Field("type", type == MB_YESNO ? "yesno" : "ok")
            .Write();
        int r = box.ShowModal();
        int answer = type == MB_YESNO ? (r == wxID_YES ? IDYES : IDNO) : IDOK;
        TraceLine("box-closed").Field("answer", answer == IDYES ? "yes" : answer == IDNO ? "no" : "ok").Write();
        return answer;
    }

    int SystemMetric(int index) const override
    {
        if (index == SM_CXICON)
            return wxSystemSettings::GetMetric(wxSYS_ICON_X);
        if (index == SM_CYICON)
            return wxSystemSettings::GetMetric(wxSYS_ICON_Y);
        return 0;
    }

    void WakeForReaderMessages() override
    {
        std::lock_guard lock(m_wakeMutex);
        if (m_accepting && wxTheApp)
            wxTheApp->CallAfter([] { ShowPendingReaderMessages(); });
    }

    void StopAccepting()
    {
        std::lock_guard lock(m_wakeMutex);
        m_accepting = false;
    }

private:
    void BindTopLevel(wxDialog& win, WxPeer* peer)
    {
        win.Bind(wxEVT_CHAR_HOOK, [&win](wxKeyEvent& e) {
            if (e.GetKeyCode() == WXK_F1) {
                TraceLine("event").Field("kind", "help").Write();
                DispatchHelpRequest();
                return;
            }
            if (e.GetKeyCode() == WXK_ESCAPE && !e.HasAnyModifiers()) {
                // Escape as the close box.
                win.Close();
                return;
            }
            e.Skip();
        });
        if (!peer)
            return;
        win.Bind(wxEVT_CLOSE_WINDOW, [peer](wxCloseEvent& e) {
            // The close box (and Escape) as a click on IDCANCEL.
            if (e.CanVeto())
                e.Veto();
            if (CDialog* dlg = peer->Dialog()) {
                TraceLine("event").Field("kind", "close").Field("window", peer->Name()).Write();
                DispatchClose(*dlg);
            }
        });
        win.Bind(wxEVT_PAINT, [peer, &win](wxPaintEvent&) {
            wxPaintDC dc(&win);
            if (CDialog* dlg = peer->Dialog()) {
                peer->paintDC = &dc;
                DispatchPaint(*dlg);
                peer->paintDC = nullptr;
            }
        });
    }

    std::mutex m_wakeMutex;
    bool m_accepting = true;
};

WxBackend* g_wx = nullptr;

wxWindow* TopWindowOf(const ModalWindow& owner)
{
    if (owner.sheet && g_wx) {
        auto it = g_wx->sheets.find(owner.sheet);
        return it == g_wx->sheets.end() ? nullptr : it->second;
    }
    if (owner.dialog) {
        if (CPropertyPage* page = dynamic_cast<CPropertyPage*>(owner.dialog); page && page->Sheet() && g_wx) {
            auto it = g_wx->sheets.find(page->Sheet());
            if (it != g_wx->sheets.end())
                return it->second;
        }
        if (g_wx)
            if (auto it = g_wx->dialogs.find(owner.dialog); it != g_wx->dialogs.end())
                return it->second;
        return nullptr;
    }
    return nullptr;
}

class DuvidApp : public wxApp {
public:
    // The program has no command line: nothing to parse.
    bool OnInit() override { return true; }
};

} // namespace

bool StartBackend(int& argc, char** argv)
{
    SetProgramName(ProgramNameFromPath(argc > 0 && argv[0] ? argv[0] : ""));
    wxApp::SetInstance(new DuvidApp);
    if (!wxEntryStart(argc, argv))
        return false;
    if (!wxTheApp || !wxTheApp->CallOnInit()) {
        wxEntryCleanup();
        return false;
    }
    wxTheApp->SetAppName(Wx(ProgramName()));
    wxInitAllImageHandlers();
    wxbackend::OpenTrace();
    g_wx = new WxBackend;
    SetBackend(g_wx);
    InstallReaderMessageSink();
    return true;
}

void StopBackend()
{
    if (!g_wx)
        return;
    serial::SetReaderMessageSink(nullptr);
    g_wx->StopAccepting();
    SetBackend(nullptr);
    delete g_wx;
    g_wx = nullptr;
    DiscardPendingReaderMessages();
    wxbackend::CloseTrace();
    wxEntryCleanup();
}

} // namespace duvid::ui
