#pragma once
// What duvid needs of the console: whether stderr is a terminal (the
// progress line is drawn only there), and Ctrl-C.
namespace duvid::cli {

// Defined by the platform's console file (console_posix.cpp).
bool StderrIsTerminal();

// From now on SIGINT and SIGTERM only set the flag that Interrupted() reads,
// so that a loop can end and close its port. Portable (std::signal).
void CatchInterrupts();
bool Interrupted();

} // namespace duvid::cli
