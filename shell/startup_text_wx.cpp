// On Linux the program is started from a terminal or a launcher: the texts
// go to its standard output, or standard error for an error.
#include <cstdio>

#include "shell/startup_text.h"

namespace duvid::shell {

void ShowStartupText(const std::string&, const std::string& text, bool error)
{
    std::fputs(text.c_str(), error ? stderr : stdout);
}

} // namespace duvid::shell
