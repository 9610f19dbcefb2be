#pragma once
// The window layer's backend seam: what a backend (wx, win32, headless)
// implements, and the shared rules it calls back into. Pages never include
// this header; they see ui/dialog.h only.
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "common/scoped_install.h"
#include "ui/dialog.h"

namespace duvid::ui {

// The backend's window of one created dialog or page: its controls by id.
// The backend owns it; the dialog holds a plain pointer (CDialog::Peer).
// Calls with an id the template lacks do nothing and read as empty / 0.
class IWindowPeer {
public:
    virtual ~IWindowPeer() = default;

    virtual bool HasControl(int id) const = 0;
    virtual void EnableControl(int id, bool enable) = 0;
    virtual bool IsControlEnabled(int id) const = 0;
    virtual void ShowControl(int id, bool show) = 0;
    virtual bool IsControlVisible(int id) const = 0;
    virtual void SetControlText(int id, const std::string& text) = 0;
    virtual std::string GetControlText(int id) const = 0;
    virtual void SetControlCheck(int id, int state) = 0;
    virtual int GetControlCheck(int id) const = 0;
    // selectText: an edit's text is selected, as a failed check of its
    // value leaves it; else the text is left unselected (the caret at its
    // end), as the program moving the focus leaves it.
    virtual void FocusControl(int id, bool selectText = false) = 0;
    // maxChars <= 0: no limit.
    virtual void SetControlTextLimit(int id, int maxChars) = 0;
    // The core clamps positions to the range before it calls SetProgressPos.
    virtual void SetProgressRange(int id, int lower, int upper) = 0;
    virtual void GetProgressRange(int id, int& lower, int& upper) const = 0;
    virtual void SetProgressPos(int id, int pos) = 0;
    virtual int GetProgressPos(int id) const = 0;

    virtual void SetTitle(const std::string& text) = 0;
    virtual std::string GetTitle() const = 0;
    virtual void SetIcon(HICON icon, bool big) = 0;
    virtual bool IsIconic() const = 0;
    virtual void GetClientSize(int& width, int& height) const = 0;
    // Only while the dialog's OnPaint runs.
    virtual void DrawIcon(int x, int y, HICON icon) = 0;

    virtual void SetTimer(unsigned id, unsigned elapseMs) = 0;
    virtual void KillTimer(unsigned id) = 0;

    // EndDialog was called on the dialog of a modal run: end that run once
    // the current handler returns (the core has recorded the result).
    virtual void EndModalRequested() = 0;
    // The dialog object is being destroyed while its window still exists:
    // drop every reference to it and destroy the window.
    virtual void DialogDestroyed() = 0;
};

// The rules of one modal run of a property sheet, shared by the backends.
// The backend creates it around its modal loop, asks it to start, passes
// the user's OK / Cancel / close box / tab choice to it, and leaves its loop
// when Ended() turns true.
class SheetSession {
public:
    explicit SheetSession(CPropertySheet& sheet);
    ~SheetSession();
    SheetSession(const SheetSession&) = delete;
    SheetSession& operator=(const SheetSession&) = delete;

    // Creates and initialises the start page and activates it.
    void Start();
    // OK: the current page's OnKillActive; when TRUE, every created page's
    // OnOK and the end with IDOK. Returns whether the sheet ended.
    bool PressOK();
    // Cancel or the close box: every created page's OnCancel, then the end
    // with IDCANCEL.
    void PressCancel();
    // A tab choice: the current page's OnKillActive; when TRUE, the new page
    // is created if needed and activated. Returns whether it was.
    bool SelectPage(size_t index);
    // EndDialog on a page of this sheet.
    void RequestEnd(int result);

    bool Ended() const { return m_ended; }
    int Result() const { return m_result; }
    size_t ActivePage() const { return m_active; }
    bool PageCreated(size_t index) const;
    CPropertySheet& Sheet() const { return m_sheet; }

    // Set by the backend before Start: createPage(index) creates the page's
    // window and attaches its peer (the session then runs OnInitDialog);
    // onEnd is called once when the session ends (the backend ends its
    // loop); onActivate(index) when a page becomes the current one.
    std::function<void(size_t index)> createPage;
    std::function<void(int result)> onEnd;
    std::function<void(size_t index)> onActivate;

private:
    void End(int result);
    void Activate(size_t index);

    CPropertySheet& m_sheet;
    std::vector<bool> m_created;
    size_t m_active = 0;
    bool m_ended = false;
    int m_result = IDCANCEL;
};

// A running modal window: a dialog or a sheet (exactly one is set).
struct ModalWindow {
    CDialog* dialog = nullptr;
    CPropertySheet* sheet = nullptr;
};

// The toolkit window of a running modal window, from a backend's tables of
// its running sheets and dialogs: a page's is its sheet's. Null (or the
// type's empty value) when it has none.
template <class Window>
Window TopWindowIn(const ModalWindow& owner, const std::map<const CPropertySheet*, Window>& sheets,
                   const std::map<const CDialog*, Window>& dialogs)
{
    if (owner.sheet) {
        auto it = sheets.find(owner.sheet);
        return it == sheets.end() ? Window{} : it->second;
    }
    if (owner.dialog) {
        if (auto* page = dynamic_cast<CPropertyPage*>(owner.dialog); page && page->Sheet()) {
            if (auto it = sheets.find(page->Sheet()); it != sheets.end())
                return it->second;
        }
        if (auto it = dialogs.find(owner.dialog); it != dialogs.end())
            return it->second;
    }
    return Window{};
}

class IBackend {
public:
    virtual ~IBackend() = default;

    // Creates the dialog's window (attaching its peer), runs OnInitDialog
    // through InitDialogWindow, runs a modal loop until dlg.EndRequested(),
    // destroys the window (detaching the peer) and returns dlg.EndResult().
    // The core has checked the template and counted the run in
    // InnermostModal.
    // owner, when not empty, is disabled while the dialog runs.
    virtual int RunModalDialog(CDialog& dlg, const ModalWindow& owner) = 0;
    // Shows the sheet with its tabs and OK / Cancel, runs session.Start()
    // and a modal loop until session.Ended(), destroys the page windows
    // (detaching their peers) and returns session.Result(). owner, when not
    // null, is disabled while the sheet runs.
    virtual int RunPropertySheet(CPropertySheet& sheet, SheetSession& session, const ModalWindow& owner) = 0;
    // A modal box; IDOK, IDYES or IDNO. owner may be empty.
    virtual int ShowMessageBox(const ModalWindow& owner, const std::string& text,
                               const std::string& caption, unsigned type) = 0;
    virtual int SystemMetric(int index) const = 0;
    // Any thread, never blocks: reader messages wait; the window thread is
    // to call ShowPendingReaderMessages when it next runs its loop.
    virtual void WakeForReaderMessages() = 0;
};

// The backend that windows use; null until one is set.
IBackend* CurrentBackend();
// Installs a backend (start-up, tests) while no window exists and no other
// thread posts reader messages; null removes it. Returns the backend it
// replaced.
IBackend* SetBackend(IBackend* backend);

// The steps that every backend's StartBackend and StopBackend share (ui/app.h).
// BackendStarted, once the toolkit is up: the program's name from argv[0],
// the trace opened (ui/trace.h), the backend installed. BackendStopping,
// after the backend stopped taking wake-ups and before the toolkit goes:
// the backend removed, the reader messages still waiting dropped, the trace
// closed.
void BackendStarted(IBackend& backend, int argc, char** argv);
void BackendStopping();

// Installs a backend for as long as it lives (tests).
using ScopedBackend = ScopedInstall<&SetBackend>;

// What backends call when the user acts; each returns after the handler.
//
// Runs OnInitDialog; when it returns TRUE and the backend should place the
// focus itself, the result says so.
BOOL InitDialogWindow(CDialog& dlg);
// A control event: the message map's handler for it; without one, a click
// on IDOK / IDCANCEL of a dialog that is not a page runs OnOK / OnCancel.
// Returns whether something ran. inputAgeMs: how long before now the user
// made the input behind the event, as far as the backend can tell from the
// toolkit's event times (CDialog::InputMadeAt while the handler runs).
bool DispatchControlEvent(CDialog& dlg, Event event, int controlId, uint64_t inputAgeMs = 0);
void DispatchTimer(CDialog& dlg, unsigned id);
// The close box or Escape on a modal dialog: as a click on IDCANCEL.
void DispatchClose(CDialog& dlg);
// F1 or the like: the application's main window gets WinHelp.
void DispatchHelpRequest();
// Runs dlg.OnPaint(); the backend makes DrawIcon work meanwhile.
void DispatchPaint(CDialog& dlg);
// Window thread: shows every reader message that waits, one box each.
void ShowPendingReaderMessages();
// How many reader messages wait (not yet shown).
size_t PendingReaderMessageCount();
// Drops every waiting reader message (a backend that starts afresh).
void DiscardPendingReaderMessages();

// The innermost running modal window; empty when none runs.
ModalWindow InnermostModal();
// The number of running modal windows (dialogs and sheets).
size_t ModalDepth();

} // namespace duvid::ui
