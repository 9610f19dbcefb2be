#pragma once
// duvid's command line: parses the arguments, runs the command and prints
// its report. main() does the process-wide set-up (the HID devices the
// environment names); tests call RunDuvid in-process.
#include <ostream>
#include <string>

#include "cli/report.h"

namespace duvid::cli {

// Whether the serial port choice can be used: an empty --port, or (where
// the program reads it) an empty DUVID_COM5 when --port is not given, is
// bad input.
Outcome CheckPortChoice(bool portGiven, const std::string& port);

// The exit status (see exit_status.h).
int RunDuvid(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool stderrIsTerminal);

} // namespace duvid::cli
