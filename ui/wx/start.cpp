// Start and stop of the wx backend: the toolkit's own start and end around
// the steps that every backend shares.
#include "ui/app.h"
#include "ui/backend.h"
#include "ui/wx/layout.h"
#include "ui/wx/wx_backend.h"

namespace duvid::ui {
namespace {

class DuvidApp : public wxApp {
public:
    // The program has no command line: nothing to parse.
    bool OnInit() override { return true; }
};

wxui::WxBackend* g_wx = nullptr;

} // namespace

bool StartBackend(int& argc, char** argv)
{
    wxApp::SetInstance(new DuvidApp);
    if (!wxEntryStart(argc, argv))
        return false;
    if (!wxTheApp || !wxTheApp->CallOnInit()) {
        wxEntryCleanup();
        return false;
    }
    wxInitAllImageHandlers();
    g_wx = new wxui::WxBackend;
    BackendStarted(*g_wx, argc, argv);
    wxTheApp->SetAppName(wxui::Wx(ProgramName()));
    return true;
}

void StopBackend()
{
    if (!g_wx)
        return;
    // A thread that took the backend before it goes wakes nothing.
    g_wx->StopAccepting();
    BackendStopping();
    delete g_wx;
    g_wx = nullptr;
    wxEntryCleanup();
}

} // namespace duvid::ui
