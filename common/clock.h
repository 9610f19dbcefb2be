#pragma once
// The program's monotonic clock: every wait that is bounded by time reads
// it through duvid::NowMs, so tests can run those waits on a virtual clock,
// as they run the pauses (common/pause.h).
#include <cstdint>
#include <functional>

#include "common/scoped_install.h"

namespace duvid {

using ClockFunction = std::function<uint64_t()>;

// Milliseconds of a steady clock (the real one unless a test installed its
// own); only differences between two readings mean anything.
uint64_t NowMs();

// Installs fn as the clock and returns the one it replaced; an empty
// function installs the real clock. Not thread-safe: install before the
// threads that read it start.
ClockFunction SetClockFunction(ClockFunction fn);

// Installs a clock for as long as it lives.
using ScopedClockFunction = ScopedInstall<&SetClockFunction>;

} // namespace duvid
