#pragma once
// The wx backend's parts, shared by its files: the backend object, which
// runs modal dialogs (wx_backend.cpp) and the sheet (sheet.cpp), and what
// they both use.
#include <wx/wx.h>

#include <wx/timer.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "ui/backend.h"
#include "ui/wx/peer.h"

namespace duvid::ui::wxui {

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

// How long ago the user made the last mouse or keyboard input that wx has
// delivered: its event time (the display server's clock) set against the
// program's clock. 0 before any input, or when the toolkit gave no time.
uint64_t LastInputAgeMs();

// Writes the window-shown trace line of a top-level window.
void TraceWindow(const char* kind, const std::string& name, wxTopLevelWindow* top);

class WxBackend final : public IBackend {
public:
    // Window thread only, except WakeForReaderMessages.
    std::map<const CPropertySheet*, wxDialog*> sheets;
    std::map<const CDialog*, wxDialog*> dialogs;

    int RunModalDialog(CDialog& dlg, const ModalWindow& owner) override;
    int RunPropertySheet(CPropertySheet& sheet, SheetSession& session, const ModalWindow& owner) override;
    int ShowMessageBox(const ModalWindow& owner, const std::string& text, const std::string& caption,
                       unsigned type) override;

    int SystemMetric(int index) const override;
    void WakeForReaderMessages() override;

    // Wake-ups that come after this are dropped (the backend is stopping).
    void StopAccepting();

    // The wx window of a running modal dialog or sheet (a page: its sheet's);
    // null when it has none.
    wxWindow* TopWindowOf(const ModalWindow& owner) const;

private:
    void BindTopLevel(wxDialog& win, WxPeer* peer);

    std::mutex m_wakeMutex;
    bool m_accepting = true;
};

} // namespace duvid::ui::wxui
