#include "shell/StartupOptions.h"

#include <string_view>

namespace duvid::shell {

StartupOptions ParseStartupOptions(int argc, const char* const* argv)
{
    StartupOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i] ? argv[i] : "";
        if (arg == "--all-pages") {
            options.allPages = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version" || arg == "-V") {
            options.version = true;
        } else {
            options.error = "unknown argument '" + std::string(arg) + "'";
            return options;
        }
    }
    return options;
}

std::string StartupUsage(const std::string& program)
{
    return "Usage: " + program + " [--all-pages]\n"
           "\n"
           "The configuration utility for the terminal's Dallas key reader, card reader\n"
           "and USB cash drawer. Without options the sheet holds the Dallas page alone.\n"
           "\n"
           "Options:\n"
           "  --all-pages    show every page: MCR/MSR, Dallas and USB Drawer, in this\n"
           "                 order, the Dallas page first; a page reaches its device\n"
           "                 only when its tab is first chosen\n"
           "  -h, --help     show this text and end\n"
           "  -V, --version  show the program's version and end\n";
}

} // namespace duvid::shell
