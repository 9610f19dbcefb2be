#pragma once
// Our small window layer: what the pages use of a dialog toolkit, and no
// more. Page code sees only this header; which backend (wx, win32,
// headless) draws the windows is decided when the program or test starts.
//
// Everything here belongs to the window thread, except PostReaderMessage
// (ui/app.h), which any thread may call.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/template.h"
#include "ui/win32_names.h"

namespace duvid::ui {

// The BOOL of <windows.h> (int); TRUE and FALSE, the dialog results, the
// message box buttons and the other constants are the macros of
// ui/win32_names.h.
using BOOL = int;

// An icon by resource id (ui/app.h: RegisterImage, LoadIcon); a null icon
// has id 0. Not <windows.h>'s HICON: see ui/win32_names.h.
struct HICON {
    int resourceId = 0;
    explicit operator bool() const { return resourceId != 0; }
    friend bool operator==(HICON a, HICON b) { return a.resourceId == b.resourceId; }
};

struct RECT {
    int left = 0, top = 0, right = 0, bottom = 0;
};

class CDialog;
class CPropertySheet;
class SheetSession;
class IWindowPeer;

// A control of a created dialog, by id. Calls on a dialog whose window does
// not exist (yet), or on an id the template lacks, do nothing and read as
// empty / 0.
class CWndItem {
public:
    CWndItem() = default;
    CWndItem(CDialog* owner, int id) : m_owner(owner), m_id(id) {}

    void EnableWindow(BOOL enable);
    BOOL IsWindowEnabled() const;
    void ShowWindow(BOOL show);  // SW_HIDE or SW_SHOW work too
    BOOL IsWindowVisible() const;
    void SetWindowText(const std::string& text);
    std::string GetWindowText() const;
    void SetCheck(int state);  // 0 or 1
    int GetCheck() const;
    void SetFocus();

protected:
    IWindowPeer* Peer() const;

    CDialog* m_owner = nullptr;
    int m_id = kNoId;
};

// Bound by DDX_Control.
class CButton : public CWndItem {};
class CProgressCtrl : public CWndItem {
public:
    // The bar shows pos between lower and upper; positions outside the range
    // are clamped to it, as the native controls do.
    void SetRange(int lower, int upper);
    void SetPos(int pos);
    int GetPos() const;
};

// Events that message maps bind.
enum class Event {
    Clicked,     // push button, check box, radio button
    EditChange,  // the text of an edit control changed by the user
};

struct MessageMapEntry {
    Event event;
    int controlId;
    std::function<void(CDialog&)> handler;
};
using MessageMap = std::vector<MessageMapEntry>;

// Declares a message map as a table of {event, control id, &Class::Handler}.
template <class T>
struct MessageEntryOf {
    Event event;
    int controlId;
    void (T::*handler)();
};

template <class T>
MessageMap MakeMessageMap(std::initializer_list<MessageEntryOf<T>> entries)
{
    MessageMap map;
    for (const auto& e : entries) {
        auto fn = e.handler;
        map.push_back({e.event, e.controlId, [fn](CDialog& d) { (static_cast<T&>(d).*fn)(); }});
    }
    return map;
}

// Dialog data exchange: one pass over a page's table, in either direction.
class CDataExchange {
public:
    CDataExchange(CDialog* dlg, BOOL saveAndValidate) : m_pDlgWnd(dlg), m_bSaveAndValidate(saveAndValidate) {}
    // Shows nothing by itself: marks the pass failed so that the exchange
    // calls after it do nothing, and UpdateData returns FALSE.
    void Fail() { m_bFailed = true; }

    CDialog* m_pDlgWnd;
    BOOL m_bSaveAndValidate;
    bool m_bFailed = false;
    // The control of the last DDX_Text in this pass (what DDV_MaxChars
    // checks and focuses).
    int m_idLastControl = kNoId;
};

// The exchange helpers leave a member untouched when its control is
// missing from the template, so a wrong id never wipes a value.
void DDX_Check(CDataExchange* pDX, int id, BOOL& value);
// Index of the checked radio button in the group that starts at id (the
// radios from id up to the next control that starts a group); -1 when none
// is checked. Showing -1, or an index past the group, unchecks the group.
void DDX_Radio(CDataExchange* pDX, int id, int& index);
void DDX_Text(CDataExchange* pDX, int id, std::string& value);
// When taking values: a text longer than maxChars characters (UTF-8 code
// points) shows "Enter no more than %1 characters." (maxChars for %1),
// focuses the control that the last DDX_Text exchanged and fails the pass.
// When showing values: limits what can be typed into that control to
// maxChars.
void DDV_MaxChars(CDataExchange* pDX, const std::string& value, int maxChars);
void DDX_Control(CDataExchange* pDX, int id, CWndItem& control);

// A modal dialog or, through CPropertyPage, a page of a property sheet.
class CDialog {
public:
    explicit CDialog(int templateId, CDialog* parent = nullptr);
    virtual ~CDialog();
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;

    // Runs the dialog modally (nested in the caller) and returns the value
    // given to EndDialog; -1 when the window cannot be created (no backend,
    // unknown template, already running).
    virtual int DoModal();
    // Ends the modal run with result once the handler that calls it has
    // returned; called from OnInitDialog, the dialog is never shown. On a
    // page that sits in a running property sheet it ends the whole sheet the
    // same way, with result as the sheet's result; the pages' OnKillActive,
    // OnOK and OnCancel are not called then.
    void EndDialog(int result);

    // Hooks the toolkit calls.
    virtual BOOL OnInitDialog();          // base: UpdateData(FALSE), TRUE
    virtual void DoDataExchange(CDataExchange* pDX);
    virtual void OnOK();                  // base: UpdateData(TRUE), then EndDialog(IDOK) if that succeeded
    virtual void OnCancel();              // base: EndDialog(IDCANCEL)
    virtual void OnTimer(unsigned id);    // base: nothing
    // base: nothing beyond the backend's normal painting. An override may
    // call DrawIcon while it runs.
    virtual void OnPaint();
    // Help requested while this is the application's main window (F1 and
    // the like). base: nothing, the program has no help file.
    virtual void WinHelp(uint32_t data, unsigned command);
    virtual const MessageMap& GetMessageMap() const;

    // TRUE: controls to members (validating); FALSE: members to controls.
    // FALSE without touching anything when the window does not exist.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    CWndItem GetDlgItem(int id) { return CWndItem(this, id); }
    void SetDlgItemText(int id, const std::string& text) { GetDlgItem(id).SetWindowText(text); }
    std::string GetDlgItemText(int id) { return GetDlgItem(id).GetWindowText(); }
    void SetWindowText(const std::string& text);
    std::string GetWindowText() const;
    // Window timers: OnTimer(id) every elapseMs until KillTimer; setting a
    // running id again restarts it with the new period. They end with the
    // window.
    void SetTimer(unsigned id, unsigned elapseMs);
    void KillTimer(unsigned id);
    BOOL IsIconic() const;
    void SetIcon(HICON icon, BOOL bigIcon);
    void GetClientRect(RECT* rect) const;
    // Only while OnPaint runs: draws icon with its top left corner at x, y
    // of the client area.
    void DrawIcon(int x, int y, HICON icon);
    // A modal box owned by this dialog, captioned with the program's name;
    // returns IDOK, IDYES or IDNO.
    int MessageBox(const std::string& text, unsigned type = MB_OK);

    // When the user made the input that the running handler answers (a
    // click, a key), on the program's clock (duvid::NowMs). Earlier than now
    // when the input waited in the toolkit's queue while the window thread
    // was held; now outside an input handler, or where the toolkit cannot
    // tell.
    static uint64_t InputMadeAt();

    // Whether the dialog's window exists now.
    bool HasWindow() const { return m_peer != nullptr; }
    int TemplateId() const { return m_templateId; }
    const DialogTemplate& Template() const;
    CDialog* Parent() const { return m_parent; }
    // The backend's window of this dialog; null before it is created and
    // after it is destroyed. For the window layer only.
    IWindowPeer* Peer() const { return m_peer; }
    void AttachPeer(IWindowPeer* peer) { m_peer = peer; }

    // For the window layer: EndDialog's request on a dialog of its own
    // (not a page in a sheet), reset when a modal run starts.
    bool EndRequested() const { return m_endRequested; }
    int EndResult() const { return m_endResult; }
    void ResetEndRequest() { m_endRequested = false; m_endResult = 0; }

private:
    int m_templateId;
    CDialog* m_parent;
    IWindowPeer* m_peer = nullptr;
    bool m_endRequested = false;
    int m_endResult = 0;
};

struct PROPSHEETPAGE_FLAGS {
    uint32_t dwFlags = PSP_HASHELP;
};

class CPropertyPage : public CDialog {
public:
    explicit CPropertyPage(int templateId);
    ~CPropertyPage() override;
    // The sheet is about to let the page go (OK, or another page chosen).
    // base: UpdateData(TRUE); the page may be left when it returns TRUE.
    virtual BOOL OnKillActive();
    // The page is about to be shown. base: TRUE; when the page is shown
    // again after it was left, the members are shown in the controls first.
    virtual BOOL OnSetActive();
    // The sheet closes with OK (after OnKillActive allowed it) or with
    // Cancel / the close box. base: nothing (a page does not end the sheet).
    void OnOK() override;
    void OnCancel() override;
    // The tab caption: the template's.
    std::string Caption() const;
    // The sheet the page was added to; null before.
    CPropertySheet* Sheet() const { return m_sheet; }

    PROPSHEETPAGE_FLAGS m_psp;

private:
    friend class CPropertySheet;
    friend class SheetSession;
    CPropertySheet* m_sheet = nullptr;
    bool m_shownBefore = false;
};

struct PROPSHEETHEADER_FLAGS {
    uint32_t dwFlags = PSH_HASHELP;
};

// A modal property sheet with the buttons OK and Cancel. OK asks the
// current page's OnKillActive and closes only when it returns TRUE (then
// every created page's OnOK runs); Cancel and the close box close at once
// (every created page's OnCancel runs). Choosing another tab asks
// OnKillActive too and stays when it returns FALSE. A page's window is
// created, and its OnInitDialog run, when the page is first shown.
class CPropertySheet {
public:
    CPropertySheet(const std::string& title, CDialog* parent = nullptr, unsigned selectPage = 0);
    virtual ~CPropertySheet();
    CPropertySheet(const CPropertySheet&) = delete;
    CPropertySheet& operator=(const CPropertySheet&) = delete;
    void AddPage(CPropertyPage* page);
    // Runs the sheet modally, nested in the caller; IDOK or IDCANCEL (or
    // what a page gave EndDialog); -1 when it cannot run (no backend, no
    // page, already running). Its owner (parent, else the application's
    // main window, else the innermost modal window) is disabled meanwhile.
    int DoModal();

    const std::string& Title() const { return m_title; }
    const std::vector<CPropertyPage*>& Pages() const { return m_pages; }
    CDialog* Parent() const { return m_parent; }
    unsigned StartPage() const { return m_startPage; }
    // The running modal session; null outside DoModal. For the window layer.
    SheetSession* Session() const { return m_session; }

    PROPSHEETHEADER_FLAGS m_psh;

private:
    friend class SheetSession;
    friend class CPropertyPage;
    std::string m_title;
    CDialog* m_parent;
    unsigned m_startPage;
    std::vector<CPropertyPage*> m_pages;
    SheetSession* m_session = nullptr;
};

// The system's metric (SM_CXICON, SM_CYICON) from the running backend; 0
// for an index it does not know or without a backend.
int GetSystemMetrics(int index);

// A modal box without an owner dialog (the innermost modal window owns
// it), captioned with the program's name; returns IDOK, IDYES or IDNO.
int AfxMessageBox(const std::string& text, unsigned type = MB_OK);

} // namespace duvid::ui
