#pragma once
// Every pause the program makes (protocol waits, queue polling) goes through
// duvid::Pause, so tests can run the exchanges on a virtual clock.
#include <cstdint>
#include <functional>

#include "common/scoped_install.h"

namespace duvid {

using PauseFunction = std::function<void(uint32_t ms)>;

// Sleeps for ms milliseconds through the installed pause function
// (a real sleep unless a test installed its own).
void Pause(uint32_t ms);

// Installs fn as the pause function and returns the one it replaced; an
// empty function restores the real sleep. Not thread-safe: install before
// the threads that pause start.
PauseFunction SetPauseFunction(PauseFunction fn);

// Installs a pause function for as long as it lives.
using ScopedPauseFunction = ScopedInstall<&SetPauseFunction>;

} // namespace duvid
