#pragma once
// The Win32 backend's parts, shared by its files: dialogs from in-memory
// dialog templates, the property sheet of comctl32, message boxes, and the
// hidden window that carries the reader thread's wake-ups. Every window
// runs modally in the system's own loops (DialogBoxIndirectParamW,
// PropertySheetW, MessageBoxW).
//
// Texts of the window layer are UTF-8; they cross to the system as UTF-16
// (the ...W calls), so what a page sets is shown and read back unchanged.
#include <windows.h>

#include <commctrl.h>

#include "ui/win32_names.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ui/backend.h"

namespace duvid::ui::win32ui {

std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);
std::string WindowText(::HWND hwnd);
void SetWindowTextUtf8(::HWND hwnd, const std::string& text);

// The template as the system's DLGTEMPLATE (with DLGITEMTEMPLATEs), in
// dialog units of its font. page: a property page (a child dialog). cx and
// cy, when not negative, replace the template's size.
std::vector<DWORD> BuildDialogTemplate(const DialogTemplate& t, bool isPage, int cx = -1, int cy = -1);

// cx x cy dialog units of a dialog in this font, in pixels.
::SIZE DialogUnitsToPixels(const char* fontName, int pointSize, int cx, int cy);

// The font of the property sheet's own template, whose dialog units the
// sheet reads every page's size in.
constexpr const char* kSheetFontName = "MS Shell Dlg";
constexpr int kSheetFontSize = 8;

// The application icon of the executable's resources at the size asked.
::HICON LoadIconResource(int resourceId, int size);

// Writes the window-shown trace line of a top-level window.
void TraceWindow(const char* kind, const std::string& name, ::HWND hwnd);

// How long ago the user made the input message last taken from the queue
// (a control's notification comes from it): the message's time is the
// system's tick count when the input was made, so one that waited while the
// window thread was held is that much older than now.
uint64_t LastInputAgeMs();

struct Win32Control {
    int id = kNoId;
    ControlKind kind = ControlKind::Label;
    ::HWND hwnd = nullptr;
    std::string templateText;
    int limit = 0;        // an edit's limit on typing; 0 for none
    int lower = 0, upper = 100;
    bool multiline = false;
};

// One created dialog or page: its window and its controls, which the dialog
// manager made from the template, in template order.
class Win32Peer final : public IWindowPeer {
public:
    // top: the top-level window (the dialog, or the sheet for a page);
    // hwnd: the dialog or page window, in its WM_INITDIALOG.
    Win32Peer(CDialog& dlg, ::HWND top, ::HWND hwnd, bool isPage);
    ~Win32Peer() override;

    CDialog* Dialog() const { return m_dlg; }
    ::HWND Window() const { return m_hwnd; }
    const std::string& Name() const { return m_name; }
    bool traced = false;  // the window is on screen and in the trace
    bool modalRunning = false;

    void TraceControls(const char* event = "control") const;
    // The window procedure's share of the peer: control notifications,
    // timers, painting and help. True when the message was taken; result
    // is then the dialog procedure's answer.
    bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR& result);
    // The window is going: nothing refers to it any more.
    void WindowGone();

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
    std::string GetTitle() const override;
    void SetIcon(HICON icon, bool big) override;
    bool IsIconic() const override;
    void GetClientSize(int& width, int& height) const override;
    void DrawIcon(int x, int y, HICON icon) override;

    void SetTimer(unsigned id, unsigned elapseMs) override;
    void KillTimer(unsigned id) override;

    void EndModalRequested() override;
    void DialogDestroyed() override;

private:
    std::string TextOf(const Win32Control& c) const;
    int CheckOf(const Win32Control& c) const;
    Win32Control* Get(int id) const;
    Win32Control* ByWindow(::HWND hwnd) const;
    void Changed(const Win32Control& c) const;
    void TraceControl(const char* event, const Win32Control& c) const;
    void Dispatch(Event event, int id, const char* kind);

    CDialog* m_dlg;
    ::HWND m_top;
    ::HWND m_hwnd;
    bool m_isPage;
    std::string m_name;
    std::vector<Win32Control> m_controls;
    std::vector<unsigned> m_timers;
    ::HDC m_paintDC = nullptr;
    // The program is setting an edit's text: its EN_CHANGE is not the user's.
    bool m_settingText = false;
};

// The timer that waits for a window to come on screen; the dialogs' own
// timers have small ids.
constexpr UINT_PTR kShownWatcherTimer = 0x7D55;

class Win32Backend final : public IBackend {
public:
    // Window thread only, except WakeForReaderMessages.
    std::map<const CPropertySheet*, ::HWND> sheets;
    std::map<const CDialog*, ::HWND> dialogs;

    // Makes the hidden window that takes the reader thread's wake-ups;
    // false when it cannot be made (no window station, no display).
    bool Start();
    ~Win32Backend() override;

    int RunModalDialog(CDialog& dlg, const ModalWindow& owner) override;
    int RunPropertySheet(CPropertySheet& sheet, SheetSession& session, const ModalWindow& owner) override;
    int ShowMessageBox(const ModalWindow& owner, const std::string& text, const std::string& caption,
                       unsigned type) override;
    int SystemMetric(int index) const override;
    void WakeForReaderMessages() override;

    // Wake-ups that come after this are dropped (the backend is stopping).
    void StopAccepting();

    // The window of a running modal dialog or sheet (a page: its sheet's);
    // null when it has none.
    ::HWND TopWindowOf(const ModalWindow& owner) const;

private:
    std::mutex m_wakeMutex;
    bool m_accepting = true;
    ::HWND m_wakeWindow = nullptr;
};

// Where a dialog without an owner, or the sheet, is placed: centred on its
// owner, or on the screen without one.
void CentreWindow(::HWND hwnd, ::HWND owner);

} // namespace duvid::ui::win32ui
