// Start and stop of the Win32 backend: the common controls and the hidden
// window of the reader thread's wake-ups, around the steps that every
// backend shares.
#include "ui/win32/win32_backend.h"

#include "ui/app.h"

namespace duvid::ui {
namespace {

win32ui::Win32Backend* g_win32 = nullptr;

} // namespace

bool StartBackend(int& argc, char** argv)
{
    // The classes of the progress bar, the tabs and the sheet.
    INITCOMMONCONTROLSEX icc{};
    icc.dwSize = sizeof icc;
    icc.dwICC = ICC_WIN95_CLASSES;
    ::InitCommonControlsEx(&icc);
    auto* backend = new win32ui::Win32Backend;
    if (!backend->Start()) {
        delete backend;
        return false;
    }
    g_win32 = backend;
    BackendStarted(*g_win32, argc, argv);
    return true;
}

void StopBackend()
{
    if (!g_win32)
        return;
    // A thread that took the backend before it goes wakes nothing.
    g_win32->StopAccepting();
    BackendStopping();
    delete g_win32;
    g_win32 = nullptr;
}

} // namespace duvid::ui
