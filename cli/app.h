#pragma once
// duvid's command line: parses the arguments, runs the command and prints
// its report. main() does the process-wide set-up (the HID devices the
// environment names); tests call RunDuvid in-process.
#include <ostream>

namespace duvid::cli {

// The exit status (see exit_status.h).
int RunDuvid(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool stderrIsTerminal);

} // namespace duvid::cli
