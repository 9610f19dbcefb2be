#pragma once
// Where the program's start-up texts go (--help, a refused argument),
// before any window exists: the platform's usual place for a program of
// its kind.
#include <string>

namespace duvid::shell {

// error: the text reports a refused command line.
void ShowStartupText(const std::string& program, const std::string& text, bool error);

// The end of --help's text: the environment settings that this platform's
// program reads (none on Windows, where COM5 and the USB devices present
// are what it opens).
std::string StartupEnvironmentHelp();

} // namespace duvid::shell
