#pragma once
// The control peer of the wx backend: one created dialog or page, its
// native controls placed where the template says, each reached by id.
#include <wx/wx.h>

#include <wx/timer.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/backend.h"
#include "ui/wx/layout.h"

namespace duvid::ui::wxui {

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
    int id = kNoId;
    ControlKind kind = ControlKind::Label;
    wxWindow* win = nullptr;
    std::string labelText;  // a label's text before wrapping
    int wrapWidth = 0;
    int lower = 0, upper = 100;
    int limit = 0;       // an edit's limit on typing; 0 for none
    wxString accepted;   // an edit's text as it last stood within the rules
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
    ~WxPeer() override;

    CDialog* Dialog() const { return m_dlg; }
    const std::string& Name() const { return m_name; }
    bool traced = false;  // the window is on screen and in the trace
    bool modalRunning = false;
    wxDC* paintDC = nullptr;

    // The size the template asks for, in pixels of its font.
    wxSize TemplateSize() const { return m_templateSize; }

    void TraceControls(const char* event = "control") const;

    void OnTimer(unsigned id);

    bool HasControl(int id) const override { return Get(id) != nullptr; }
    void EnableControl(int id, bool enable) override;
    bool IsControlEnabled(int id) const override;
    void ShowControl(int id, bool show) override;
    bool IsControlVisible(int id) const override;
    void SetControlText(int id, const std::string& text) override;
    std::string GetControlText(int id) const override;
    void SetControlCheck(int id, int state) override;
    int GetControlCheck(int id) const override;
    void FocusControl(int id, bool selectText = false) override;
    void SetControlTextLimit(int id, int maxChars) override;
    void SetProgressRange(int id, int lower, int upper) override;
    void GetProgressRange(int id, int& lower, int& upper) const override;
    void SetProgressPos(int id, int pos) override;
    int GetProgressPos(int id) const override;

    void SetTitle(const std::string& text) override;
    std::string GetTitle() const override { return m_isPage ? std::string() : Std(m_top->GetTitle()); }
    void SetIcon(HICON icon, bool) override;
    bool IsIconic() const override { return !m_isPage && m_top->IsIconized(); }
    void GetClientSize(int& width, int& height) const override { m_panel->GetClientSize(&width, &height); }
    void DrawIcon(int x, int y, HICON icon) override;

    void SetTimer(unsigned id, unsigned elapseMs) override;
    void KillTimer(unsigned id) override;

    void EndModalRequested() override;
    void DialogDestroyed() override;

private:
    static std::string TextOf(const WxControl& c);
    static int CheckOf(const WxControl& c);
    int PosOf(const WxControl& c) const;

    WxControl* Get(int id) const;

    void SetLabelText(WxControl& c, const std::string& text);

    void Changed(const WxControl& c) const;

    void TraceControl(const char* event, const WxControl& c) const;

    void Build(const DialogTemplate& t);

    template <class W>
    void Bind(W* w, const wxEventTypeTag<wxCommandEvent>& type, int id);

    void Dispatch(Event event, int id, const char* kind);
    // The user changed an edit's text (wx sends no event for ChangeValue).
    void OnUserEdit(int id);
    // Holds the user's change of an edit to its limit; false when nothing
    // is left of the change.
    bool LimitUserChange(WxControl& c);

    CDialog* m_dlg;
    wxDialog* m_top;
    wxWindow* m_panel;
    bool m_isPage;
    std::string m_name;
    wxSize m_templateSize;
    std::vector<WxControl> m_controls;
    std::map<unsigned, std::unique_ptr<PeerTimer>> m_timers;
};

} // namespace duvid::ui::wxui
