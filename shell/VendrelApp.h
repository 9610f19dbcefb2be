#pragma once
// The application object: its start-up runs the splash window modally, and
// the program ends when that run returns.
#include "shell/StartupOptions.h"
#include "ui/app.h"

class CVendrelApp : public duvid::ui::CWinApp {
public:
    CVendrelApp();

    // Runs the splash window; FALSE, so no message loop follows.
    duvid::ui::BOOL InitInstance() override;
    // 0, or 1 when the splash window could not even be created.
    int ExitInstance() override;

    // The command line's choices, set before the toolkit runs InitInstance.
    void SetStartupOptions(const duvid::shell::StartupOptions& options) { m_options = options; }

private:
    duvid::shell::StartupOptions m_options;
    int m_splashResult = 0;
};
