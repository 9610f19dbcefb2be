// DuvidSetup: the configuration utility for the terminal's built-in
// peripherals. Everything runs inside the splash window's modal run.
#include <cstdio>

#include "hid/select.h"
#include "resources/resource.h"
#include "serial/line.h"
#include "shell/VendrelApp.h"

// The one application object.
CVendrelApp theApp;

int main(int argc, char** argv)
{
    if (!duvid::ui::StartBackend(argc, argv)) {
        std::fprintf(stderr,
                     "DuvidSetup: cannot open the display. Set DISPLAY, or run it under "
                     "xvfb-run -a.\n");
        return 1;
    }
    duvid::res::RegisterProgramResources();
    // DUVID_HID set: the simulator's USB devices instead of the real ones.
    duvid::hid::InstallFromEnvironment();
    // The reader thread's boxes go to the window thread without waiting.
    duvid::serial::SetReaderMessageSink(duvid::ui::PostReaderMessage);
    int rc = duvid::ui::RunApplication();
    // Every port has closed with its page: no reader thread is left to post.
    duvid::serial::SetReaderMessageSink(nullptr);
    duvid::ui::StopBackend();
    return rc;
}
