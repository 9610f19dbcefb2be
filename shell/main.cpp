// DuvidSetup: the configuration utility for the terminal's built-in
// peripherals. Everything runs inside the splash window's modal run.
#include <cstdio>

#include "common/scoped_install.h"
#include "hid/select.h"
#include "resources/resource.h"
#include "serial/line.h"
#include "shell/FileVersionInfo.h"
#include "shell/StartupOptions.h"
#include "shell/startup_text.h"
#include "shell/VendrelApp.h"

// The one application object.
CVendrelApp theApp;

int main(int argc, char** argv)
{
    // Read before the toolkit starts, so --help needs no display.
    const duvid::shell::StartupOptions options = duvid::shell::ParseStartupOptions(argc, argv);
    const std::string program = duvid::ui::ProgramNameFromPath(argc > 0 && argv[0] ? argv[0] : "DuvidSetup");
    if (!options.error.empty()) {
        duvid::shell::ShowStartupText(program, program + ": " + options.error + "\n" + duvid::shell::StartupUsage(program) +
                                          duvid::shell::StartupEnvironmentHelp(),
                                      true);
        return 2;
    }
    if (options.help) {
        duvid::shell::ShowStartupText(
            program, duvid::shell::StartupUsage(program) + duvid::shell::StartupEnvironmentHelp(), false);
        return 0;
    }
    if (options.version) {
        // The program's own version record, which the sheet's title shows.
        CFileVersionInfo info;
        info.Create(duvid::platform::GetProgramModule());
        char version[64];
        std::snprintf(version, sizeof version, "%d.%d.%d.%d", int(info.GetFileVersionMajor()),
                      int(info.GetFileVersionMinor()), int(info.GetFileVersionBuild()),
                      int(info.GetFileVersionRevision()));
        duvid::shell::ShowStartupText(program, program + " " + version + "\n", false);
        return 0;
    }
    theApp.SetStartupOptions(options);

    if (!duvid::ui::StartBackend(argc, argv)) {
        std::fprintf(stderr,
                     "DuvidSetup: cannot open the display. Set DISPLAY, or run it under "
                     "xvfb-run -a.\n");
        return 1;
    }
    duvid::res::RegisterProgramResources();
    // DUVID_HID set: the simulator's USB devices instead of the real ones.
    duvid::hid::InstallFromEnvironment();
    // Ended by a signal (SIGTERM at shutdown), the program must not leave
    // COM5 busy.
    duvid::serial::ReleasePortsOnSignals();
    int rc = 0;
    {
        // The reader thread's boxes go to the window thread without
        // waiting. Once the application has run, every port has closed
        // with its page: no reader thread is left to post.
        duvid::ScopedInstall<&duvid::serial::SetReaderMessageSink> sink(duvid::ui::PostReaderMessage);
        rc = duvid::ui::RunApplication();
    }
    duvid::ui::StopBackend();
    return rc;
}
