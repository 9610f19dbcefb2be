#pragma once
// What duvid needs of the console: whether stderr is a terminal (the
// progress line is drawn only there), and Ctrl-C.
namespace duvid::cli {

// Defined by the platform's console file (console_posix.cpp).
bool StderrIsTerminal();

// From now on SIGINT, SIGTERM (and SIGHUP where there is one) only set the
// flag that Interrupted() reads, so that a loop can end and close its port.
// Portable (std::signal).
void CatchInterrupts();
bool Interrupted();
// The signal that ended the wait (0: none).
int InterruptSignal();

} // namespace duvid::cli
