#pragma once
// The splash window: the logo, shown alone for half a second; then the page
// sheet, run modally inside its timer; half a second after the sheet has
// closed, the splash closes and the program ends.
#include "resources/resource.h"
#include "shell/FileVersionInfo.h"
#include "ui/dialog.h"

class CDuvidSetupDlg : public duvid::ui::CDialog {
public:
    enum { IDD = duvid::res::IDD_SPLASH };
    // Timer ids and their delay.
    enum : unsigned { kOpenSheetTimer = 1, kCloseTimer = 2, kTimerDelayMs = 500 };

    // allPages: the sheet holds every page rather than the Dallas page
    // alone (the --all-pages option).
    explicit CDuvidSetupDlg(duvid::ui::CDialog* pParent = nullptr, bool allPages = false);

    duvid::ui::BOOL OnInitDialog() override;
    void OnTimer(unsigned nIDEvent) override;
    void OnPaint() override;
    duvid::ui::HICON OnQueryDragIcon() const;
    // The program has no help file.
    void WinHelp(uint32_t dwData, unsigned nCmd) override;

protected:
    duvid::ui::HICON m_hIcon;
    CFileVersionInfo m_VersionInfo;

private:
    void RunPageSheet();

    bool m_allPages;
};
