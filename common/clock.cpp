/*
 * Gives the time from one process-wide replaceable function, falling back to the steady clock
 * while that function is empty.
 */
#include "common/clock.h"

#include <chrono>
#include <utility>

namespace duvid {
namespace {

ClockFunction& CurrentClock()
{
    // Constructed on first use, so even a call during static initialization finds it ready.
    static ClockFunction fn;
    return fn;
}

} // namespace

uint64_t NowMs()
{
    const ClockFunction& fn = CurrentClock();
    if (fn)
        return fn();
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

ClockFunction SetClockFunction(ClockFunction fn)
{
    return std::exchange(CurrentClock(), std::move(fn));
}

} // namespace duvid
