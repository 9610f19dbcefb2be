#pragma once
// The program's command line. Without arguments it starts as it always has:
// the sheet holds the Dallas page alone. --all-pages adds the card reader
// and drawer pages too, for service and for trying them out.
#include <string>

namespace duvid::shell {

struct StartupOptions {
    // The sheet holds every page, in construction order (MCR/MSR, Dallas,
    // USB Drawer), the Dallas page shown first.
    bool allPages = false;
    // Print the usage, or the version, and end without opening a window.
    bool help = false;
    bool version = false;
    // Why the arguments cannot be taken; empty when they can.
    std::string error;
};

// Reads the arguments after argv[0]. Anything it does not know is an error
// rather than ignored, so a mistyped option does not start a different
// program from the one that was asked for.
StartupOptions ParseStartupOptions(int argc, const char* const* argv);

// The text of --help, for the program named program.
std::string StartupUsage(const std::string& program);

} // namespace duvid::shell
