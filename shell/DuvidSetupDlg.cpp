#include "shell/DuvidSetupDlg.h"

#include <cstdio>
#include <initializer_list>
#include <string>

#include "cardreader/page.h"
#include "dallas/page.h"
#include "drawer/page.h"
#include "shell/version_api.h"
#include "ui/app.h"

using namespace duvid::ui;

CDuvidSetupDlg::CDuvidSetupDlg(CDialog* pParent, bool allPages)
    : CDialog(IDD, pParent), m_hIcon(LoadIcon(duvid::res::IDR_MAINFRAME)), m_allPages(allPages)
{
}

BOOL CDuvidSetupDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    SetTimer(kOpenSheetTimer, kTimerDelayMs);
    // No caption bar shows it; it names the window where the system lists
    // windows, such as a task bar.
    SetWindowText("Vexo Duvid Setup");
    return TRUE;
}

void CDuvidSetupDlg::OnTimer(unsigned nIDEvent)
{
    if (nIDEvent == kOpenSheetTimer) {
        // Stopped first, so the sheet is built once however long it runs.
        KillTimer(kOpenSheetTimer);
        RunPageSheet();
        SetTimer(kCloseTimer, kTimerDelayMs);
    } else if (nIDEvent == kCloseTimer) {
        KillTimer(kCloseTimer);
        OnCancel();
    }
    CDialog::OnTimer(nIDEvent);
}

void CDuvidSetupDlg::RunPageSheet()
{
    // An unreadable version record leaves the four numbers at 0: V0.0.0.0.
    m_VersionInfo.Create(duvid::platform::GetProgramModule());
    char title[128];
    std::snprintf(title, sizeof title, "Tarvik Serial Dallas Setup Utility V%d.%d.%d.%d",
                  int(m_VersionInfo.GetFileVersionMajor()), int(m_VersionInfo.GetFileVersionMinor()),
                  int(m_VersionInfo.GetFileVersionBuild()), int(m_VersionInfo.GetFileVersionRevision()));
    const std::string sheetTitle = title;

    // All three pages live as long as the sheet; destroyed in reverse
    // order, the sheet first. By default only the Dallas page is shown; with
    // every page added, in construction order, the Dallas page still opens
    // first, and the others reach their devices only when their tab is
    // first chosen.
    CVendrelDlg cardReaderPage;
    CDallasDlg dallasPage;
    CDrawerSetupDlg drawerPage;
    const unsigned firstPage = m_allPages ? 1 : 0;
    // No parent: the application's main window, this splash, owns the sheet
    // and stays visible and disabled behind it.
    CPropertySheet sheet(sheetTitle, nullptr, firstPage);
    sheet.m_psh.dwFlags &= ~PSH_HASHELP;
    sheet.m_psh.dwFlags |= PSH_NOAPPLYNOW;
    if (m_allPages) {
        for (CPropertyPage* page : {static_cast<CPropertyPage*>(&cardReaderPage),
                                    static_cast<CPropertyPage*>(&dallasPage),
                                    static_cast<CPropertyPage*>(&drawerPage)}) {
            page->m_psp.dwFlags &= ~PSP_HASHELP;
            sheet.AddPage(page);
        }
    } else {
        dallasPage.m_psp.dwFlags &= ~PSP_HASHELP;
        sheet.AddPage(&dallasPage);
    }
    // What the pages do on OK or Cancel is their own business.
    sheet.DoModal();
}

void CDuvidSetupDlg::OnPaint()
{
    if (!IsIconic()) {
        CDialog::OnPaint();
        return;
    }
    // Minimised: the icon, centred in the client area.
    int cxIcon = GetSystemMetrics(SM_CXICON);
    int cyIcon = GetSystemMetrics(SM_CYICON);
    RECT rect;
    GetClientRect(&rect);
    int x = (rect.right - rect.left - cxIcon + 1) / 2;
    int y = (rect.bottom - rect.top - cyIcon + 1) / 2;
    DrawIcon(x, y, m_hIcon);
}

HICON CDuvidSetupDlg::OnQueryDragIcon() const
{
    return m_hIcon;
}

void CDuvidSetupDlg::WinHelp(uint32_t, unsigned)
{
    MessageBox("Not support yet", MB_OK);
}
