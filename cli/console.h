#pragma once
// What duvid needs of the console: Ctrl-C, and (cli/platform.h) whether
// stderr is a terminal.
#include "cli/platform.h"

namespace duvid::cli {

// From now on SIGINT, SIGTERM (and SIGHUP where there is one) only set the
// flag that Interrupted() reads, so that a loop can end and close its port.
// Portable (std::signal).
void CatchInterrupts();
bool Interrupted();
// The signal that ended the wait (0: none).
int InterruptSignal();

} // namespace duvid::cli
