#include "shell/VendrelApp.h"

#include "shell/DuvidSetupDlg.h"

using namespace duvid::ui;

CVendrelApp::CVendrelApp() = default;

BOOL CVendrelApp::InitInstance()
{
    // The common control classes need no registration here: the toolkit
    // brings every control the templates use. Nor does any dialog host an
    // embedded control, so there is no container to enable.
    CWinApp::InitInstance();

    // The toolkit's per-user settings key; the shell stores nothing there.
    SetRegistryKey("Local AppWizard-Generated Applications");

    CDuvidSetupDlg dlg(nullptr, m_options.allPages);
    m_pMainWnd = &dlg;
    m_splashResult = dlg.DoModal();
    m_pMainWnd = nullptr;

    // No message loop: the program ends now that the splash has closed.
    return FALSE;
}

int CVendrelApp::ExitInstance()
{
    // The splash's own result does not matter, but a splash that never
    // came up must not end the program as a success.
    return m_splashResult == -1 ? 1 : CWinApp::ExitInstance();
}
