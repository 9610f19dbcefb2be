#pragma once
// The program's monotonic clock: every wait that is bounded by time reads
// it through duvid::NowMs, so tests can run those waits on a virtual clock,
// as they run the pauses (common/pause.h).
#include <cstdint>
#include <functional>

namespace duvid {

using ClockFunction = std::function<uint64_t()>;

// Milliseconds of a steady clock (the real one unless a test installed its
// own); only differences between two readings mean anything.
uint64_t NowMs();

// Restores the previous clock when it leaves scope; an empty function
// installs the real clock. Not thread-safe: install before the threads that
// read it start.
class ScopedClockFunction {
public:
    explicit ScopedClockFunction(ClockFunction fn);
    ~ScopedClockFunction();
    ScopedClockFunction(const ScopedClockFunction&) = delete;
    ScopedClockFunction& operator=(const ScopedClockFunction&) = delete;

private:
    ClockFunction m_previous;
};

} // namespace duvid
