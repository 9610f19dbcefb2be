// Compiled (never run) by the mingw-w64 compiler, as a file of the Win32
// backend will be: <windows.h> first, then the headers that pages and
// backends include. It must compile with our warnings, and the names that
// both define must mean what the pages expect.
#include <windows.h>

#include <type_traits>

#include "cardreader/page.h"
#include "dallas/page.h"
#include "drawer/page.h"
#include "resources/resource.h"
#include "shell/DuvidSetupDlg.h"
#include "shell/FileVersionInfo.h"
#include "shell/VendrelApp.h"
#include "shell/version_api.h"
#include "shell/version_record.h"
#include "serial/MyQueue.h"
#include "serial/Ports.h"
#include "serial/line.h"
#include "ui/app.h"
#include "ui/backend.h"
#include "ui/dialog.h"
#include "ui/template.h"

// The constants are windows.h's own here; they must have the values that
// our backends return and the pages compare with.
static_assert(TRUE == 1 && FALSE == 0);
static_assert(IDOK == 1 && IDCANCEL == 2 && IDYES == 6 && IDNO == 7);
static_assert(MB_OK == 0 && MB_YESNO == 4);
static_assert(SW_HIDE == 0 && SW_SHOW == 5 && BST_UNCHECKED == 0 && BST_CHECKED == 1);
static_assert(SM_CXICON == 11 && SM_CYICON == 12);
static_assert(PSH_HASHELP == 0x200 && PSH_NOAPPLYNOW == 0x80 && PSP_HASHELP == 0x20);

// One BOOL for both, so that a page's BOOL members and windows.h's calls mix.
static_assert(std::is_same_v<::BOOL, duvid::ui::BOOL>);
// Our icon is an image id, not windows.h's handle.
static_assert(!std::is_same_v<::HICON, duvid::ui::HICON>);

// The ANSI functions stay callable by their full names, as the Win32
// backend calls them.
[[maybe_unused]] static constexpr auto kMessageBoxA = &::MessageBoxA;
[[maybe_unused]] static constexpr auto kSetWindowTextA = &::SetWindowTextA;
[[maybe_unused]] static constexpr auto kLoadIconA = &::LoadIconA;
[[maybe_unused]] static constexpr auto kGetSystemMetrics = &::GetSystemMetrics;

// The version reader's names beside windows.h's own.
[[maybe_unused]] static uint32_t BothModuleFileNames(char* buffer, uint32_t size)
{
    ::DWORD n = ::GetModuleFileNameA(nullptr, buffer, size);
    duvid::platform::HMODULE self = duvid::platform::GetProgramModule();
    return n + duvid::platform::GetModuleFileNameA(self, buffer, size);
}

// A page written as pages are, in a file that also sees windows.h.
namespace {

using duvid::ui::CPropertyPage;

class CheckPage : public CPropertyPage {
public:
    CheckPage() : CPropertyPage(duvid::res::IDD_DALLAS) {}

    BOOL OnInitDialog() override
    {
        CPropertyPage::OnInitDialog();
        GetDlgItem(duvid::res::IDC_DALLAS_SET).EnableWindow(FALSE);
        GetDlgItem(duvid::res::IDC_DALLAS_READ).ShowWindow(SW_HIDE);
        GetDlgItem(duvid::res::IDC_DALLAS_VERSION).SetWindowText("Static");
        SetDlgItemText(duvid::res::IDC_DALLAS_TEST_TEXT, GetDlgItemText(duvid::res::IDC_DALLAS_PREFIX_TEXT));
        m_hIcon = duvid::ui::AfxGetApp()->LoadIcon(duvid::res::IDR_MAINFRAME);
        SetIcon(m_hIcon, TRUE);
        duvid::ui::RECT rect;
        GetClientRect(&rect);
        SetTimer(1, 200);
        KillTimer(1);
        return TRUE;
    }

    void OnSet()
    {
        if (MessageBox("Are you sure?", MB_YESNO) != IDYES)
            return;
        if (!UpdateData(TRUE))
            duvid::ui::AfxMessageBox("Not set", MB_OK);
        int cx = duvid::ui::GetSystemMetrics(SM_CXICON);
        DrawIcon(cx, 0, m_hIcon);
    }

    // What a Win32 backend does with the page's members: a duvid::ui::BOOL
    // is a ::BOOL.
    ::BOOL Enabled() const { return m_enabled; }

private:
    duvid::ui::HICON m_hIcon;
    duvid::ui::BOOL m_enabled = FALSE;
};

[[maybe_unused]] void UseThePage()
{
    CheckPage page;
    page.OnSet();
    (void)page.Enabled();
    int (duvid::ui::CDialog::*box)(const std::string&, unsigned) = &duvid::ui::CDialog::MessageBox;
    (void)box;
    duvid::ui::HICON icon = duvid::ui::LoadIcon(duvid::res::IDR_MAINFRAME);
    (void)icon;
}

} // namespace
