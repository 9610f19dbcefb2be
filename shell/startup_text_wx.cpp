// On Linux the program is started from a terminal or a launcher: the texts
// go to its standard output, or standard error for an error.
#include <cstdio>

#include "shell/startup_text.h"

namespace duvid::shell {

void ShowStartupText(const std::string&, const std::string& text, bool error)
{
    std::fputs(text.c_str(), error ? stderr : stdout);
}

std::string StartupEnvironmentHelp()
{
    return "\n"
           "Environment:\n"
           "  DUVID_COM5   the device path of COM5 (default /dev/ttyS4)\n"
           "  DUVID_HID    the socket of the simulator's USB devices (duvid-sim --hid);\n"
           "               unset, the USB devices present\n";
}

} // namespace duvid::shell
