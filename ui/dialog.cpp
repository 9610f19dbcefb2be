// The dialog core: the backend in use and the running modal windows, what
// backends dispatch to, controls by id, dialogs, pages and the sheet.
#include "ui/dialog.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <utility>

#include "common/clock.h"
#include "ui/app.h"
#include "ui/backend.h"

namespace duvid::ui {
namespace {

// Calls cross this code in two directions. Page code acts on dialogs and controls, which forward
// to the peer the backend attached; backends come back in through the dispatch functions, which
// run handlers and hooks. A modal run picks its owner, enters a shared stack and stays inside the
// backend until the run ends, so nested runs stack up in call order. EndDialog does not unwind
// anything: it leaves a request that the running loop picks up.
std::vector<ModalWindow>& ModalStack()
{
    static std::vector<ModalWindow> stack;
    return stack;
}

// Counts one modal run in InnermostModal while it lives.
class ModalEntry {
public:
    // The destructor pops whatever is on top, so these objects must die in reverse order of
    // creation. As locals of the two DoModal functions they do, also when a run throws.
    explicit ModalEntry(ModalWindow w) { ModalStack().push_back(w); }
    ~ModalEntry() { ModalStack().pop_back(); }
    ModalEntry(const ModalEntry&) = delete;
    ModalEntry& operator=(const ModalEntry&) = delete;
};

std::atomic<IBackend*> g_backend{nullptr};

const DialogTemplate& EmptyTemplate()
{
    static const DialogTemplate empty{0, 0, 0, "", 0, "", 0, {}};
    return empty;
}

// The owner of a new modal window: the given parent when its window
// exists, else the application's main window, else the innermost modal.
ModalWindow OwnerFor(CDialog* parent)
{
    if (parent && parent->HasWindow())
        return {parent, nullptr};
    if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd && app->m_pMainWnd->HasWindow())
        return {app->m_pMainWnd, nullptr};
    return InnermostModal();
}

} // namespace

// ---- Backend selection ------------------------------------------------------

IBackend* CurrentBackend()
{
    // Acquire pairs with the release in SetBackend: a thread that sees the pointer also sees the
    // backend as it was set up before.
    return g_backend.load(std::memory_order_acquire);
}

// Hands back the backend used until now so that the caller can restore it; nothing is deleted
// here.
IBackend* SetBackend(IBackend* backend)
{
    return g_backend.exchange(backend, std::memory_order_acq_rel);
}

ModalWindow InnermostModal()
{
    const auto& stack = ModalStack();
    return stack.empty() ? ModalWindow{} : stack.back();
}

size_t ModalDepth()
{
    return ModalStack().size();
}

int GetSystemMetrics(int index)
{
    IBackend* b = CurrentBackend();
    return b ? b->SystemMetric(index) : 0;
}

int AfxMessageBox(const std::string& text, unsigned type)
{
    IBackend* b = CurrentBackend();
    return b ? b->ShowMessageBox(InnermostModal(), text, ProgramName(), type) : 0;
}

// ---- Dispatch -----------------------------------------------------------------

BOOL InitDialogWindow(CDialog& dlg)
{
    return dlg.OnInitDialog();
}

namespace {

// When the input behind the running control handler was made; empty
// outside one. Window thread only.
std::optional<uint64_t> g_inputMadeAt;

} // namespace

uint64_t CDialog::InputMadeAt()
{
    return g_inputMadeAt.value_or(duvid::NowMs());
}

// The message map goes before the defaults: an entry for IDOK replaces the call of OnOK, and the
// first match ends the search. Returns whether something handled the event. A page gets no default
// for OK or Cancel, since those buttons belong to its sheet.
bool DispatchControlEvent(CDialog& dlg, Event event, int controlId, uint64_t inputAgeMs)
{
    for (const MessageMapEntry& e : dlg.GetMessageMap()) {
        if (e.event == event && e.controlId == controlId) {
            // The age is capped at now, so the unsigned subtraction cannot wrap: at 1000, an age
            // of 300 gives 700 and an age of 5000 gives 0.
            const uint64_t now = duvid::NowMs();
            // A handler may run a nested loop that dispatches other input.
            const std::optional<uint64_t> outer = std::exchange(g_inputMadeAt, now - std::min(inputAgeMs, now));
            e.handler(dlg);
            g_inputMadeAt = outer;
            return true;
        }
    }
    if (event == Event::Clicked && !dynamic_cast<CPropertyPage*>(&dlg)) {
        if (controlId == IDOK) {
            dlg.OnOK();
            return true;
        }
        if (controlId == IDCANCEL) {
            dlg.OnCancel();
            return true;
        }
    }
    return false;
}

void DispatchTimer(CDialog& dlg, unsigned id)
{
    dlg.OnTimer(id);
}

void DispatchClose(CDialog& dlg)
{
    // Closing counts as a click on Cancel, so a mapped IDCANCEL handler also decides what the
    // close box does.
    DispatchControlEvent(dlg, Event::Clicked, IDCANCEL);
}

void DispatchHelpRequest()
{
    if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd)
        app->m_pMainWnd->WinHelp(0, 0);
}

void DispatchPaint(CDialog& dlg)
{
    dlg.OnPaint();
}

// ---- Controls -----------------------------------------------------------------

IWindowPeer* CWndItem::Peer() const
{
    return m_owner ? m_owner->Peer() : nullptr;
}

void CWndItem::EnableWindow(BOOL enable)
{
    if (IWindowPeer* p = Peer())
        p->EnableControl(m_id, enable != FALSE);
}

BOOL CWndItem::IsWindowEnabled() const
{
    IWindowPeer* p = Peer();
    return p && p->IsControlEnabled(m_id) ? TRUE : FALSE;
}

void CWndItem::ShowWindow(BOOL show)
{
    if (IWindowPeer* p = Peer())
        p->ShowControl(m_id, show != FALSE);
}

BOOL CWndItem::IsWindowVisible() const
{
    IWindowPeer* p = Peer();
    return p && p->IsControlVisible(m_id) ? TRUE : FALSE;
}

void CWndItem::SetWindowText(const std::string& text)
{
    if (IWindowPeer* p = Peer())
        p->SetControlText(m_id, text);
}

std::string CWndItem::GetWindowText() const
{
    IWindowPeer* p = Peer();
    return p ? p->GetControlText(m_id) : std::string();
}

void CWndItem::SetCheck(int state)
{
    if (IWindowPeer* p = Peer())
        p->SetControlCheck(m_id, state ? BST_CHECKED : BST_UNCHECKED);
}

int CWndItem::GetCheck() const
{
    IWindowPeer* p = Peer();
    return p ? p->GetControlCheck(m_id) : 0;
}

void CWndItem::SetFocus()
{
    if (IWindowPeer* p = Peer())
        p->FocusControl(m_id);
}

void CProgressCtrl::SetRange(int lower, int upper)
{
    IWindowPeer* p = Peer();
    if (!p)
        return;
    // The old position goes back through SetPos, which clamps it to the range just set: position
    // 80 with a new range of 0 to 50 becomes 50.
    int pos = p->GetProgressPos(m_id);
    p->SetProgressRange(m_id, lower, upper);
    SetPos(pos);
}

void CProgressCtrl::SetPos(int pos)
{
    IWindowPeer* p = Peer();
    if (!p)
        return;
    int lower = 0, upper = 0;
    p->GetProgressRange(m_id, lower, upper);
    // std::clamp needs its limits in order, so a reversed range is sorted first: with 100 to 0,
    // position 120 becomes 100.
    p->SetProgressPos(m_id, std::clamp(pos, std::min(lower, upper), std::max(lower, upper)));
}

int CProgressCtrl::GetPos() const
{
    IWindowPeer* p = Peer();
    return p ? p->GetProgressPos(m_id) : 0;
}

// ---- CDialog ----------------------------------------------------------------------

CDialog::CDialog(int templateId, CDialog* parent) : m_templateId(templateId), m_parent(parent) {}

CDialog::~CDialog()
{
    // m_peer is cleared before the peer is told, so anything it calls on this dialog meanwhile
    // finds no window.
    if (IWindowPeer* p = m_peer) {
        m_peer = nullptr;
        p->DialogDestroyed();
    }
}

int CDialog::DoModal()
{
    IBackend* b = CurrentBackend();
    if (!b || m_peer || !FindDialogTemplate(m_templateId))
        return -1;
    // The owner is chosen before ModalEntry adds this dialog to the stack; the other way round, a
    // dialog without parent or main window would be picked as its own owner.
    ModalWindow owner = OwnerFor(m_parent);
    // The same object can run again; a request left from the last run would end the new one before
    // it is shown.
    ResetEndRequest();
    ModalEntry entry({this, nullptr});
    return b->RunModalDialog(*this, owner);
}

void CDialog::EndDialog(int result)
{
    if (auto* page = dynamic_cast<CPropertyPage*>(this); page && page->Sheet() && page->Sheet()->Session()) {
        page->Sheet()->Session()->RequestEnd(result);
        return;
    }
    // The request is stored before the peer hears of it, and also when there is no peer, so a loop
    // that checks EndRequested at once already finds it with its result.
    m_endRequested = true;
    m_endResult = result;
    if (m_peer)
        m_peer->EndModalRequested();
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialog::OnTimer(unsigned) {}

void CDialog::OnPaint() {}

void CDialog::WinHelp(uint32_t, unsigned) {}

const MessageMap& CDialog::GetMessageMap() const
{
    static const MessageMap empty;
    return empty;
}

BOOL CDialog::UpdateData(BOOL saveAndValidate)
{
    if (!m_peer)
        return FALSE;
    // A new exchange object for each pass, so a failed check does not carry over to the next.
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return dx.m_bFailed ? FALSE : TRUE;
}

void CDialog::SetWindowText(const std::string& text)
{
    if (m_peer)
        m_peer->SetTitle(text);
}

std::string CDialog::GetWindowText() const
{
    return m_peer ? m_peer->GetTitle() : std::string();
}

void CDialog::SetTimer(unsigned id, unsigned elapseMs)
{
    if (m_peer)
        m_peer->SetTimer(id, elapseMs);
}

void CDialog::KillTimer(unsigned id)
{
    if (m_peer)
        m_peer->KillTimer(id);
}

BOOL CDialog::IsIconic() const
{
    return m_peer && m_peer->IsIconic() ? TRUE : FALSE;
}

void CDialog::SetIcon(HICON icon, BOOL bigIcon)
{
    if (m_peer)
        m_peer->SetIcon(icon, bigIcon != FALSE);
}

void CDialog::GetClientRect(RECT* rect) const
{
    if (!rect)
        return;
    *rect = RECT{};
    // Left and top stay 0, so right and bottom are the width and height; without a window all four
    // are 0.
    if (m_peer)
        m_peer->GetClientSize(rect->right, rect->bottom);
}

void CDialog::DrawIcon(int x, int y, HICON icon)
{
    if (m_peer)
        m_peer->DrawIcon(x, y, icon);
}

int CDialog::MessageBox(const std::string& text, unsigned type)
{
    IBackend* b = CurrentBackend();
    if (!b)
        return 0;
    // A dialog whose window does not exist can still show a box; the innermost modal window then
    // owns it.
    ModalWindow owner = m_peer ? ModalWindow{this, nullptr} : InnermostModal();
    return b->ShowMessageBox(owner, text, ProgramName(), type);
}

const DialogTemplate& CDialog::Template() const
{
    const DialogTemplate* t = FindDialogTemplate(m_templateId);
    return t ? *t : EmptyTemplate();
}

// ---- Property pages and sheets --------------------------------------------------

CPropertyPage::CPropertyPage(int templateId) : CDialog(templateId, nullptr) {}

CPropertyPage::~CPropertyPage()
{
    // Sheet and page point at each other without owning, so whichever dies first must remove
    // itself from the other.
    if (m_sheet) {
        auto& pages = m_sheet->m_pages;
        pages.erase(std::remove(pages.begin(), pages.end(), this), pages.end());
    }
}

BOOL CPropertyPage::OnKillActive()
{
    return UpdateData(TRUE);
}

BOOL CPropertyPage::OnSetActive()
{
    // The base OnInitDialog has already filled the controls for the first showing; only a return
    // to the page needs another pass.
    if (m_shownBefore)
        UpdateData(FALSE);
    m_shownBefore = true;
    return TRUE;
}

// The base versions would call EndDialog, which on a page ends the whole sheet.
void CPropertyPage::OnOK() {}

void CPropertyPage::OnCancel() {}

std::string CPropertyPage::Caption() const
{
    const char* caption = Template().caption;
    // A std::string must not be built from a null pointer, so a missing caption becomes an empty
    // one.
    return caption ? caption : "";
}

CPropertySheet::CPropertySheet(const std::string& title, CDialog* parent, unsigned selectPage)
    : m_title(title), m_parent(parent), m_startPage(selectPage)
{
}

CPropertySheet::~CPropertySheet()
{
    // The pages may outlive the sheet; without this their destructors would reach into its freed
    // list.
    for (CPropertyPage* page : m_pages)
        page->m_sheet = nullptr;
}

void CPropertySheet::AddPage(CPropertyPage* page)
{
    // Adding a page twice to the same sheet changes nothing, so no page gets two tabs.
    if (!page || page->m_sheet == this)
        return;
    // A page sits in one sheet at a time, so it leaves the old list before it joins this one.
    if (page->m_sheet) {
        auto& other = page->m_sheet->m_pages;
        other.erase(std::remove(other.begin(), other.end(), page), other.end());
    }
    page->m_sheet = this;
    m_pages.push_back(page);
}

int CPropertySheet::DoModal()
{
    IBackend* b = CurrentBackend();
    if (!b || m_session || m_pages.empty())
        return -1;
    // Pages get their windows one by one while the sheet runs, so a page that is in use or lacks a
    // template has to be caught before the run starts.
    for (CPropertyPage* page : m_pages)
        if (page->HasWindow() || !FindDialogTemplate(page->TemplateId()))
            return -1;
    ModalWindow owner = OwnerFor(m_parent);
    SheetSession session(*this);
    ModalEntry entry({nullptr, this});
    return b->RunPropertySheet(*this, session, owner);
}

} // namespace duvid::ui
