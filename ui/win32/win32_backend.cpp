// The Win32 backend: dialogs from in-memory templates, run by the dialog
// manager's own modal loop (DialogBoxIndirectParamW). Here: modal dialogs,
// message boxes, the reader thread's wake-ups and what the top-level
// windows share; the sheet is in sheet.cpp, the controls in peer.cpp, start
// and stop in start.cpp.
#include "ui/win32/win32_backend.h"

#include <algorithm>
#include <memory>

#include "ui/trace.h"

namespace duvid::ui::win32ui {
namespace {

// The wake-up that the reader thread posts to the hidden window.
constexpr UINT kWakeMessage = WM_APP + 1;
constexpr wchar_t kWakeClass[] = L"DuvidSetupReaderMessages";

LRESULT CALLBACK WakeProc(::HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == kWakeMessage) {
        ShowPendingReaderMessages();
        return 0;
    }
    return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

// One modal run of a dialog.
struct DialogRun {
    Win32Backend* backend;
    CDialog* dlg;
    ::HWND owner;
    std::unique_ptr<Win32Peer> peer;
};

// Grows the dialog so that every picture, which shows its bitmap at the
// bitmap's own size, fits inside.
void GrowAroundPictures(::HWND hwnd, const DialogTemplate& t)
{
    ::RECT client{};
    ::GetClientRect(hwnd, &client);
    LONG right = client.right, bottom = client.bottom;
    ::HWND child = ::GetWindow(hwnd, GW_CHILD);
    for (const ControlTemplate& ct : t.controls) {
        if (!child)
            break;
        if (ct.kind == ControlKind::Picture) {
            ::RECT r{};
            ::GetWindowRect(child, &r);
            ::MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&r), 2);
            right = std::max(right, r.right);
            bottom = std::max(bottom, r.bottom);
        }
        child = ::GetWindow(child, GW_HWNDNEXT);
    }
    if (right == client.right && bottom == client.bottom)
        return;
    ::RECT window{};
    ::GetWindowRect(hwnd, &window);
    ::SetWindowPos(hwnd, nullptr, 0, 0, window.right - window.left + (right - client.right),
                   window.bottom - window.top + (bottom - client.bottom), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK DialogProc(::HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) {
        auto* run = reinterpret_cast<DialogRun*>(lParam);
        ::SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        CDialog& dlg = *run->dlg;
        run->peer = std::make_unique<Win32Peer>(dlg, hwnd, hwnd, false);
        dlg.AttachPeer(run->peer.get());
        run->backend->dialogs[&dlg] = hwnd;
        const DialogTemplate& t = dlg.Template();
        GrowAroundPictures(hwnd, t);
        CentreWindow(hwnd, (t.style & kDialogCentered) ? nullptr : run->owner);

        const BOOL focusByUs = InitDialogWindow(dlg);
        if (dlg.EndRequested() && run->peer->Dialog()) {
            // Ended in OnInitDialog: the dialog manager never shows it.
            ::EndDialog(hwnd, dlg.EndResult());
            return FALSE;
        }
        run->peer->modalRunning = true;
        ::SetTimer(hwnd, kShownWatcherTimer, USER_TIMER_MINIMUM, nullptr);
        return focusByUs;
    }
    auto* run = reinterpret_cast<DialogRun*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
    if (!run || !run->peer)
        return FALSE;
    Win32Peer& peer = *run->peer;
    switch (msg) {
    case WM_TIMER:
        if (wParam == kShownWatcherTimer) {
            // The window is on screen once the dialog manager has shown it.
            if (!::IsWindowVisible(hwnd))
                return TRUE;
            ::KillTimer(hwnd, kShownWatcherTimer);
            TraceWindow("dialog", peer.Name(), hwnd);
            peer.TraceControls();
            TraceWindowReady(peer.Name());
            peer.traced = true;
            return TRUE;
        }
        break;
    case WM_COMMAND:
        if (lParam == 0) {
            // Escape (IDCANCEL without a Cancel button) acts as the close
            // box; Enter without a default button does nothing.
            if (LOWORD(wParam) == IDCANCEL && peer.Dialog()) {
                TracedClose(*peer.Dialog(), peer.Name());
            }
            return TRUE;
        }
        break;
    case WM_CLOSE:
        // The close box as a click on IDCANCEL.
        if (peer.Dialog()) {
            TracedClose(*peer.Dialog(), peer.Name());
        }
        return TRUE;
    case WM_DESTROY:
        if (peer.Dialog())
            run->backend->dialogs.erase(peer.Dialog());
        peer.WindowGone();
        return FALSE;
    default: break;
    }
    INT_PTR result = FALSE;
    if (peer.HandleMessage(msg, wParam, lParam, result))
        return result;
    return FALSE;
}

} // namespace

void TraceWindow(const char* kind, const std::string& name, ::HWND hwnd)
{
    ::RECT r{};
    ::GetWindowRect(hwnd, &r);
    TraceWindowShown(kind, name, WindowText(hwnd), {r.left, r.top, r.right - r.left, r.bottom - r.top});
}

void CentreWindow(::HWND hwnd, ::HWND owner)
{
    ::RECT area{};
    if (owner && ::IsWindowVisible(owner))
        ::GetWindowRect(owner, &area);
    else
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    ::RECT r{};
    ::GetWindowRect(hwnd, &r);
    const LONG w = r.right - r.left, h = r.bottom - r.top;
    LONG x = area.left + (area.right - area.left - w) / 2;
    LONG y = area.top + (area.bottom - area.top - h) / 2;
    // Never off the top left of the screen, where the caption would be out
    // of reach.
    x = std::max<LONG>(x, 0);
    y = std::max<LONG>(y, 0);
    ::SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool Win32Backend::Start()
{
    const ::HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = WakeProc;
    wc.hInstance = instance;
    wc.lpszClassName = kWakeClass;
    ::RegisterClassW(&wc);
    // A message-only window: never shown, and the modal loops of the
    // dialogs, the sheet and the boxes all dispatch what is posted to it
    // (a thread message they would drop).
    m_wakeWindow = ::CreateWindowExW(0, kWakeClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    return m_wakeWindow != nullptr;
}

Win32Backend::~Win32Backend()
{
    if (m_wakeWindow)
        ::DestroyWindow(m_wakeWindow);
}

int Win32Backend::RunModalDialog(CDialog& dlg, const ModalWindow& owner)
{
    const std::vector<DWORD> tmpl = BuildDialogTemplate(dlg.Template(), false);
    DialogRun run{this, &dlg, TopWindowOf(owner), nullptr};
    // The owner is disabled by the dialog manager while the dialog runs.
    ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(tmpl.data()),
                              run.owner, DialogProc, reinterpret_cast<LPARAM>(&run));
    dialogs.erase(&dlg);
    const int result = run.peer && run.peer->Dialog() && dlg.EndRequested() ? dlg.EndResult() : -1;
    const std::string name = std::to_string(dlg.TemplateId());
    run.peer.reset();
    TraceWindowClosed("dialog", name, result);
    return result;
}

int Win32Backend::ShowMessageBox(const ModalWindow& owner, const std::string& text, const std::string& caption,
                                 unsigned type)
{
    // No call names an icon: the exclamation on an OK box, the question
    // on a Yes/No box.
    const bool yesNo = type == MB_YESNO;
    ::HWND ownerWindow = TopWindowOf(owner);
    UINT style = yesNo ? (MB_YESNO | MB_ICONQUESTION) : (MB_OK | MB_ICONEXCLAMATION);
    // Without an owner the box still keeps the program's other windows
    // from input while it is up.
    if (!ownerWindow)
        style |= MB_TASKMODAL;
    TraceBoxShown(caption, text, yesNo);
    const int r = ::MessageBoxW(ownerWindow, Wide(text).c_str(), Wide(caption).c_str(), style);
    // 0: the box could not be shown.
    const int answer = r == 0 ? 0 : yesNo ? (r == IDYES ? IDYES : IDNO) : IDOK;
    TraceBoxClosed(answer);
    return answer;
}

int Win32Backend::SystemMetric(int index) const
{
    if (index == SM_CXICON || index == SM_CYICON)
        return ::GetSystemMetrics(index);
    return 0;
}

void Win32Backend::WakeForReaderMessages()
{
    std::lock_guard lock(m_wakeMutex);
    if (m_accepting && m_wakeWindow)
        ::PostMessageW(m_wakeWindow, kWakeMessage, 0, 0);
}

void Win32Backend::StopAccepting()
{
    std::lock_guard lock(m_wakeMutex);
    m_accepting = false;
}

::HWND Win32Backend::TopWindowOf(const ModalWindow& owner) const
{
    return TopWindowIn(owner, sheets, dialogs);
}

} // namespace duvid::ui::win32ui
