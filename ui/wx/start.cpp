// Start and stop of the wx backend: the toolkit's own start and end around
// the steps that every backend shares.
#include <cstdint>

#include "common/clock.h"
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

// Watches the event times of mouse and keyboard input. They come from the
// display server's clock (milliseconds, wrapping at 32 bits), which is not
// the program's; the least difference between the program's clock at
// delivery and an event's time is taken as the offset between the two
// clocks (an event handled at once has almost no delay), and whatever an
// event's difference has beyond it is the time it waited to be delivered:
// while the window thread was held elsewhere, for example.
class InputTimes final : public wxEventFilter {
public:
    int FilterEvent(wxEvent& event) override
    {
        if (event.GetEventCategory() == wxEVT_CATEGORY_USER_INPUT && event.GetTimestamp() != 0) {
            const uint32_t made = static_cast<uint32_t>(event.GetTimestamp());
            const uint32_t difference = static_cast<uint32_t>(duvid::NowMs()) - made;
            if (!m_known || static_cast<int32_t>(difference - m_offset) < 0)
                m_offset = difference;
            m_known = true;
            m_last = made;
        }
        return Event_Skip;
    }

    uint64_t LastAgeMs() const
    {
        if (!m_known)
            return 0;
        const int32_t age = static_cast<int32_t>(static_cast<uint32_t>(duvid::NowMs()) - m_last - m_offset);
        return age > 0 ? static_cast<uint64_t>(age) : 0;
    }

private:
    bool m_known = false;
    uint32_t m_offset = 0;
    uint32_t m_last = 0;
};

InputTimes* g_inputTimes = nullptr;

} // namespace

namespace wxui {

uint64_t LastInputAgeMs()
{
    return g_inputTimes ? g_inputTimes->LastAgeMs() : 0;
}

} // namespace wxui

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
    g_inputTimes = new InputTimes;
    wxEvtHandler::AddFilter(g_inputTimes);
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
    wxEvtHandler::RemoveFilter(g_inputTimes);
    delete g_inputTimes;
    g_inputTimes = nullptr;
    wxEntryCleanup();
}

} // namespace duvid::ui
