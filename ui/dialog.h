#pragma once
// Our small window layer: what the pages use of a dialog toolkit, and no
// more. Page code sees only this header; which backend (wx, win32,
// headless) draws the windows is decided when the program or test starts.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/template.h"

namespace duvid::ui {

using BOOL = int;
constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

// Dialog results and message box answers.
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };
// Message box buttons.
enum : unsigned { MB_OK = 0x0, MB_YESNO = 0x4 };

// Property sheet / page header flags that start-up changes.
enum : uint32_t {
    PSH_HASHELP = 0x0200,
    PSH_NOAPPLYNOW = 0x0080,
    PSP_HASHELP = 0x0020,
};

class CDialog;
class IWindowPeer;

// A control of a created dialog, by id. Calls on a dialog whose window does
// not exist (yet) do nothing and read as empty / 0.
class CWndItem {
public:
    CWndItem() = default;
    CWndItem(CDialog* owner, int id) : m_owner(owner), m_id(id) {}

    void EnableWindow(BOOL enable);
    BOOL IsWindowEnabled() const;
    void ShowWindow(BOOL show);
    void SetWindowText(const std::string& text);
    std::string GetWindowText() const;
    void SetCheck(int state);  // 0 or 1
    int GetCheck() const;
    void SetFocus();
    int GetDlgCtrlID() const { return m_id; }

protected:
    CDialog* m_owner = nullptr;
    int m_id = kNoId;
};

// Bound by DDX_Control.
class CButton : public CWndItem {};
class CProgressCtrl : public CWndItem {
public:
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
};

void DDX_Check(CDataExchange* pDX, int id, BOOL& value);
// Index of the checked radio button in the group that starts at id; -1
// when none is checked. Showing -1 unchecks the whole group.
void DDX_Radio(CDataExchange* pDX, int id, int& index);
void DDX_Text(CDataExchange* pDX, int id, std::string& value);
// When taking values: a text longer than maxChars shows "Enter no more than
// %1 characters." (maxChars for %1), focuses the control that the last
// DDX_Text exchanged and fails the pass. When showing values: limits what
// can be typed into that control to maxChars.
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
    // given to EndDialog.
    virtual int DoModal();
    void EndDialog(int result);

    // Hooks the toolkit calls.
    virtual BOOL OnInitDialog();          // base: UpdateData(FALSE), TRUE
    virtual void DoDataExchange(CDataExchange* pDX);
    virtual void OnOK();                  // base: UpdateData(TRUE), EndDialog(IDOK)
    virtual void OnCancel();              // base: EndDialog(IDCANCEL)
    virtual void OnTimer(unsigned id);    // base: nothing
    virtual void OnPaint();               // base: the normal painting
    // Help requested while this is the main window (F1 and the like).
    virtual void WinHelp(uint32_t data, unsigned command);
    virtual const MessageMap& GetMessageMap() const;

    // TRUE: controls to members (validating); FALSE: members to controls.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    CWndItem GetDlgItem(int id) { return CWndItem(this, id); }
    void SetWindowText(const std::string& text);
    std::string GetWindowText() const;
    void SetTimer(unsigned id, unsigned elapseMs);
    void KillTimer(unsigned id);
    BOOL IsIconic() const;
    // A modal box owned by this dialog, captioned with the program's name;
    // returns IDOK, IDYES or IDNO.
    int MessageBox(const std::string& text, unsigned type = MB_OK);

    int TemplateId() const { return m_templateId; }
    const DialogTemplate& Template() const;
    CDialog* Parent() const { return m_parent; }
    // The backend's window of this dialog; null before it is created and
    // after it is destroyed. For the window layer only.
    IWindowPeer* Peer() const { return m_peer; }
    void AttachPeer(IWindowPeer* peer) { m_peer = peer; }

private:
    int m_templateId;
    CDialog* m_parent;
    IWindowPeer* m_peer = nullptr;
    int m_lastTextId = kNoId;
    friend void DDX_Text(CDataExchange*, int, std::string&);
    friend void DDV_MaxChars(CDataExchange*, const std::string&, int);
};

struct PROPSHEETPAGE_FLAGS {
    uint32_t dwFlags = PSP_HASHELP;
};

class CPropertyPage : public CDialog {
public:
    explicit CPropertyPage(int templateId);
    // The sheet is about to let the page go (OK, or another page chosen).
    // base: UpdateData(TRUE); the page may be left when it returns TRUE.
    virtual BOOL OnKillActive();
    virtual BOOL OnSetActive();
    // The tab caption: the template's.
    std::string Caption() const;

    PROPSHEETPAGE_FLAGS m_psp;
};

struct PROPSHEETHEADER_FLAGS {
    uint32_t dwFlags = PSH_HASHELP;
};

class CPropertySheet {
public:
    CPropertySheet(const std::string& title, CDialog* parent = nullptr, unsigned selectPage = 0);
    virtual ~CPropertySheet();
    void AddPage(CPropertyPage* page);
    // Runs the sheet modally, nested in the caller; IDOK or IDCANCEL.
    int DoModal();

    const std::string& Title() const { return m_title; }
    const std::vector<CPropertyPage*>& Pages() const { return m_pages; }
    CDialog* Parent() const { return m_parent; }
    unsigned StartPage() const { return m_startPage; }

    PROPSHEETHEADER_FLAGS m_psh;

private:
    std::string m_title;
    CDialog* m_parent;
    unsigned m_startPage;
    std::vector<CPropertyPage*> m_pages;
};

} // namespace duvid::ui
