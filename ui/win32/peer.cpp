// The control peer of the Win32 backend: one created dialog or page, whose
// controls the dialog manager made from the in-memory template.
#include "ui/win32/win32_backend.h"

#include <algorithm>

#include "ui/trace.h"

namespace duvid::ui::win32ui {
namespace {

// The kinds whose clicks are passed on. A group box has the system's button class too, but is not
// one of them.
bool IsButton(ControlKind k)
{
    return k == ControlKind::PushButton || k == ControlKind::CheckBox || k == ControlKind::RadioButton;
}

// A multi-line edit breaks lines with CR LF; the layer's texts with LF.
std::string ToEditLines(const std::string& text)
{
    // Only a bare LF gets a CR: "a\nb" becomes "a\r\nb", while a text that already has CR LF stays
    // as it is.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return out;
}

// The way back: "a\r\nb" becomes "a\nb". A CR without an LF after it is kept.
std::string FromEditLines(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            out += text[i];
    return out;
}

} // namespace

uint64_t LastInputAgeMs()
{
    // Both times are 32-bit millisecond counts that wrap around after about 49.7 days. The
    // unsigned difference read as signed stays right across the wrap: a message at 0xFFFFFFFB
    // handled at tick 5 has waited 10 ms. A negative difference gives 0.
    const int32_t waited = static_cast<int32_t>(::GetTickCount() - static_cast<DWORD>(::GetMessageTime()));
    return waited > 0 ? static_cast<uint64_t>(waited) : 0;
}

Win32Peer::Win32Peer(CDialog& dlg, ::HWND top, ::HWND hwnd, bool isPage)
    : m_dlg(&dlg), m_top(top), m_hwnd(hwnd), m_isPage(isPage), m_name(std::to_string(dlg.TemplateId()))
{
    // The dialog manager makes the controls in template order, each after
    // the one before it among the window's children.
    const DialogTemplate& t = dlg.Template();
    ::HWND child = ::GetWindow(hwnd, GW_CHILD);
    // Controls and windows are paired by position, since labels without an id all share kNoId. If
    // the windows run out, the remaining controls get a null handle and Get passes over them.
    for (const ControlTemplate& ct : t.controls) {
        Win32Control c;
        c.id = ct.id;
        c.kind = ct.kind;
        c.hwnd = child;
        // A picture has no window text to read back, so TextOf answers with this copy.
        c.templateText = ct.text ? ct.text : "";
        c.multiline = ct.kind == ControlKind::Edit && (ct.editStyle & edit_style::kMultiLine);
        if (c.kind == ControlKind::ProgressBar && child)
            ::SendMessageW(child, PBM_SETRANGE32, 0, 100);
        m_controls.push_back(c);
        if (child)
            child = ::GetWindow(child, GW_HWNDNEXT);
    }
}

// The timers go first, while the window handle is still known. The dialog is told only if
// DialogDestroyed has not already cut the link.
Win32Peer::~Win32Peer()
{
    WindowGone();
    if (m_dlg)
        m_dlg->AttachPeer(nullptr);
}

// The window is going while the dialog object may live on. Once the handles are null, Get finds no
// control, so later setters do nothing and getters return empty values. The timers must be killed
// before m_hwnd is cleared.
void Win32Peer::WindowGone()
{
    if (m_hwnd)
        for (unsigned id : m_timers)
            ::KillTimer(m_hwnd, id);
    m_timers.clear();
    m_hwnd = nullptr;
    for (Win32Control& c : m_controls)
        c.hwnd = nullptr;
}

void Win32Peer::TraceControls(const char* event) const
{
    for (const Win32Control& c : m_controls)
        TraceControl(event, c);
}

// False leaves the message to the caller, and result is then not set.
bool Win32Peer::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR& result)
{
    switch (msg) {
    case WM_COMMAND: {
        Win32Control* c = ByWindow(reinterpret_cast<::HWND>(lParam));
        // Menu and accelerator commands carry no window handle and end here, as do windows that
        // are not controls of the template.
        if (!c)
            return false;
        const WORD code = HIWORD(wParam);
        // A one-line edit sends EN_CHANGE from inside SetWindowText. m_settingText holds that
        // back, so the dialog hears of the user's changes and not of its own.
        if (IsButton(c->kind) && code == BN_CLICKED)
            Dispatch(Event::Clicked, c->id, "clicked");
        else if (c->kind == ControlKind::Edit && code == EN_CHANGE && !m_settingText)
            Dispatch(Event::EditChange, c->id, "change");
        // Notifications not passed on, such as a change of focus, count as handled too.
        result = TRUE;
        return true;
    }
    case WM_TIMER:
        // The watcher timer is not one the dialog set, so it goes back to the caller.
        if (wParam == kShownWatcherTimer || !m_dlg)
            return false;
        TracedTimer(*m_dlg, m_name, static_cast<unsigned>(wParam));
        result = TRUE;
        return true;
    case WM_PAINT: {
        if (!m_dlg)
            return false;
        PAINTSTRUCT ps;
        // BeginPaint also marks the window as painted; without it the system would keep sending
        // WM_PAINT. The device context is good only until EndPaint, so m_paintDC is set just for
        // the length of DispatchPaint, and DrawIcon draws nothing at other times.
        m_paintDC = ::BeginPaint(m_hwnd, &ps);
        DispatchPaint(*m_dlg);
        m_paintDC = nullptr;
        ::EndPaint(m_hwnd, &ps);
        result = TRUE;
        return true;
    }
    case WM_HELP:
        // F1: the application's main window gets the request, whichever
        // window had the focus.
        TracedHelpRequest();
        result = TRUE;
        return true;
    default: return false;
    }
}

void Win32Peer::EnableControl(int id, bool enable)
{
    if (Win32Control* c = Get(id)) {
        ::EnableWindow(c->hwnd, enable ? TRUE : FALSE);
        // Traced after the call, so that the line shows the new state.
        Changed(*c);
    }
}

bool Win32Peer::IsControlEnabled(int id) const
{
    const Win32Control* c = Get(id);
    return c && ::IsWindowEnabled(c->hwnd);
}

void Win32Peer::ShowControl(int id, bool show)
{
    if (Win32Control* c = Get(id)) {
        ::ShowWindow(c->hwnd, show ? SW_SHOW : SW_HIDE);
        Changed(*c);
    }
}

bool Win32Peer::IsControlVisible(int id) const
{
    // The control's own flag, as the other backends report it, whether or
    // not its page is the one on screen.
    const Win32Control* c = Get(id);
    return c && (::GetWindowLongW(c->hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
}

void Win32Peer::SetControlText(int id, const std::string& text)
{
    Win32Control* c = Get(id);
    // A picture's window takes a bitmap and not a caption, so its text stays that of the template.
    if (!c || c->kind == ControlKind::Picture)
        return;
    // An edit shows the whole text, even past its limit: the limit holds
    // typing only, and the length check of the data exchange must see what
    // the program set.
    m_settingText = true;
    SetWindowTextUtf8(c->hwnd, c->multiline ? ToEditLines(text) : text);
    // Cleared at once, or the user's next typing would go unnoticed.
    m_settingText = false;
    Changed(*c);
}

std::string Win32Peer::GetControlText(int id) const
{
    const Win32Control* c = Get(id);
    return c ? TextOf(*c) : std::string();
}

void Win32Peer::SetControlCheck(int id, int state)
{
    Win32Control* c = Get(id);
    // BM_SETCHECK has a meaning only for these kinds; other controls are left alone.
    if (!c || (c->kind != ControlKind::CheckBox && c->kind != ControlKind::RadioButton))
        return;
    ::SendMessageW(c->hwnd, BM_SETCHECK, state ? BST_CHECKED : BST_UNCHECKED, 0);
    Changed(*c);
}

int Win32Peer::GetControlCheck(int id) const
{
    const Win32Control* c = Get(id);
    return c ? CheckOf(*c) : 0;
}

void Win32Peer::FocusControl(int id, bool selectText)
{
    Win32Control* c = Get(id);
    if (!c)
        return;
    // The focus moved by the program: the edit keeps its selection, as
    // SetFocus leaves it; a failed check selects the whole text.
    ::SetFocus(c->hwnd);
    if (selectText && c->kind == ControlKind::Edit)
        ::SendMessageW(c->hwnd, EM_SETSEL, 0, -1);
}

void Win32Peer::SetControlTextLimit(int id, int maxChars)
{
    Win32Control* c = Get(id);
    if (!c || c->kind != ControlKind::Edit)
        return;
    // A negative limit counts as 0.
    c->limit = maxChars > 0 ? maxChars : 0;
    // 0: the largest the edit takes, that is no limit of ours.
    ::SendMessageW(c->hwnd, EM_LIMITTEXT, static_cast<WPARAM>(c->limit), 0);
}

void Win32Peer::SetProgressRange(int id, int lower, int upper)
{
    Win32Control* c = Get(id);
    if (!c || c->kind != ControlKind::ProgressBar)
        return;
    // Kept here for GetProgressRange and the trace, which do not ask the control. This call writes
    // no trace line; the new range appears with the next one for this bar.
    c->lower = lower;
    c->upper = upper;
    ::SendMessageW(c->hwnd, PBM_SETRANGE32, static_cast<WPARAM>(lower), static_cast<LPARAM>(upper));
}

// An unknown id gives the range 0 to 0.
void Win32Peer::GetProgressRange(int id, int& lower, int& upper) const
{
    const Win32Control* c = Get(id);
    lower = c ? c->lower : 0;
    upper = c ? c->upper : 0;
}

void Win32Peer::SetProgressPos(int id, int pos)
{
    Win32Control* c = Get(id);
    if (!c || c->kind != ControlKind::ProgressBar)
        return;
    ::SendMessageW(c->hwnd, PBM_SETPOS, static_cast<WPARAM>(pos), 0);
    Changed(*c);
}

int Win32Peer::GetProgressPos(int id) const
{
    const Win32Control* c = Get(id);
    if (!c || c->kind != ControlKind::ProgressBar)
        return 0;
    return static_cast<int>(::SendMessageW(c->hwnd, PBM_GETPOS, 0, 0));
}

// A page has no title of its own here: setting one does nothing and GetTitle returns an empty
// text.
void Win32Peer::SetTitle(const std::string& text)
{
    if (!m_isPage && m_hwnd)
        SetWindowTextUtf8(m_hwnd, text);
}

std::string Win32Peer::GetTitle() const
{
    return m_isPage || !m_hwnd ? std::string() : WindowText(m_hwnd);
}

void Win32Peer::SetIcon(HICON icon, bool big)
{
    if (m_isPage || !icon || !m_hwnd)
        return;
    // The icon is loaded at the size the system uses for that place, so it need not be scaled. It
    // is a shared resource and must not be destroyed here.
    const int size = ::GetSystemMetrics(big ? SM_CXICON : SM_CXSMICON);
    if (::HICON h = LoadIconResource(icon.resourceId, size))
        ::SendMessageW(m_hwnd, WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(h));
}

bool Win32Peer::IsIconic() const
{
    return !m_isPage && m_hwnd && ::IsIconic(m_hwnd);
}

// The rectangle starts out as zeros, so a window that is gone has size 0 by 0.
void Win32Peer::GetClientSize(int& width, int& height) const
{
    ::RECT r{};
    if (m_hwnd)
        ::GetClientRect(m_hwnd, &r);
    width = r.right - r.left;
    height = r.bottom - r.top;
}

void Win32Peer::DrawIcon(int x, int y, HICON icon)
{
    if (!m_paintDC || !icon)
        return;
    if (::HICON h = LoadIconResource(icon.resourceId, ::GetSystemMetrics(SM_CXICON)))
        ::DrawIcon(m_paintDC, x, y, h);
}

void Win32Peer::SetTimer(unsigned id, unsigned elapseMs)
{
    // The timer has no callback, so it arrives as WM_TIMER in HandleMessage. The period is raised
    // to the system's minimum of 10 ms: 0 or 5 becomes 10.
    if (!m_hwnd)
        return;
    // Setting a running id again restarts it with the new period.
    ::SetTimer(m_hwnd, id, std::max<UINT>(USER_TIMER_MINIMUM, elapseMs), nullptr);
    // Each id is listed once, however often it is restarted, so that WindowGone and
    // DialogDestroyed can stop what still runs.
    if (std::find(m_timers.begin(), m_timers.end(), id) == m_timers.end())
        m_timers.push_back(id);
}

void Win32Peer::KillTimer(unsigned id)
{
    if (m_hwnd)
        ::KillTimer(m_hwnd, id);
    m_timers.erase(std::remove(m_timers.begin(), m_timers.end(), id), m_timers.end());
}

// EndDialog is for a dialog in its own modal loop. A page has none, as its sheet decides when the
// run ends, so for a page this does nothing.
void Win32Peer::EndModalRequested()
{
    // The dialog manager leaves its loop once the current message has been
    // handled.
    if (modalRunning && m_dlg && !m_isPage && m_hwnd)
        ::EndDialog(m_hwnd, m_dlg->EndResult());
}

// The reverse of WindowGone: the dialog object goes while the window may still exist. The handle
// is kept, but with m_dlg null, commands, timers and painting no longer reach the dialog, and the
// destructor does not call it.
void Win32Peer::DialogDestroyed()
{
    if (m_hwnd)
        for (unsigned id : m_timers)
            ::KillTimer(m_hwnd, id);
    m_timers.clear();
    m_dlg = nullptr;
}

std::string Win32Peer::TextOf(const Win32Control& c) const
{
    // A picture answers with its template text even when its window is gone; other kinds then give
    // an empty text.
    if (!c.hwnd || c.kind == ControlKind::Picture)
        return c.kind == ControlKind::Picture ? c.templateText : std::string();
    const std::string text = WindowText(c.hwnd);
    return c.multiline ? FromEditLines(text) : text;
}

int Win32Peer::CheckOf(const Win32Control& c) const
{
    if (!c.hwnd || (c.kind != ControlKind::CheckBox && c.kind != ControlKind::RadioButton))
        return 0;
    return ::SendMessageW(c.hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
}

// Finds only controls with a live window, so callers can use the handle unchecked. With equal ids
// the first in template order wins. The result is not const because the setters share this search
// with the const getters.
Win32Control* Win32Peer::Get(int id) const
{
    if (id == kNoId)
        return nullptr;
    for (const Win32Control& c : m_controls)
        if (c.id == id && c.hwnd)
            return const_cast<Win32Control*>(&c);
    return nullptr;
}

// Searches by handle, so unlike Get it also finds controls without an id.
Win32Control* Win32Peer::ByWindow(::HWND hwnd) const
{
    if (!hwnd)
        return nullptr;
    for (const Win32Control& c : m_controls)
        if (c.hwnd == hwnd)
            return const_cast<Win32Control*>(&c);
    return nullptr;
}

void Win32Peer::Changed(const Win32Control& c) const
{
    if (traced)
        TraceControl("control-changed", c);
}

void Win32Peer::TraceControl(const char* event, const Win32Control& c) const
{
    // Checked first, so that a run without a trace does not query the control at all.
    if (!TraceOn() || !c.hwnd)
        return;
    // Screen pixels: under Wine, the X screen's.
    ::RECT r{};
    ::GetWindowRect(c.hwnd, &r);
    ControlTrace t;
    t.id = c.id;
    t.kind = c.kind;
    t.text = TextOf(c);
    t.enabled = ::IsWindowEnabled(c.hwnd);
    t.visible = (::GetWindowLongW(c.hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
    if (c.kind == ControlKind::CheckBox || c.kind == ControlKind::RadioButton)
        t.check = CheckOf(c);
    if (c.kind == ControlKind::ProgressBar) {
        t.lower = c.lower;
        t.upper = c.upper;
        t.pos = GetProgressPos(c.id);
    }
    if (c.kind == ControlKind::Edit) {
        t.limit = c.limit;
        t.multiline = c.multiline;
    }
    // Right and bottom lie just outside the window, so the plain difference is the size: left 511
    // and right 769 give a width of 258.
    t.rect = {r.left, r.top, r.right - r.left, r.bottom - r.top};
    // Qualified, because the member of the same name hides the free function.
    duvid::ui::TraceControl(event, m_name, t);
}

void Win32Peer::Dispatch(Event event, int id, const char* kind)
{
    if (!m_dlg)
        return;
    // The age is measured before the handler runs, so it tells how long the input waited and not
    // how long the handling took.
    TracedControlEvent(*m_dlg, m_name, kind, event, id, LastInputAgeMs());
}

} // namespace duvid::ui::win32ui
