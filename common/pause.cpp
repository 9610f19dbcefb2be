/*
 * Sleeps through one process-wide replaceable function, or blocks the calling thread for real
 * while that function is empty.
 */
#include "common/pause.h"

#include <chrono>
#include <thread>
#include <utility>

namespace duvid {
namespace {

PauseFunction& CurrentPause()
{
    // Starts empty, which Pause takes as the real sleep.
    static PauseFunction fn;
    return fn;
}

} // namespace

void Pause(uint32_t ms)
{
    PauseFunction& fn = CurrentPause();
    if (fn)
        fn(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

PauseFunction SetPauseFunction(PauseFunction fn)
{
    return std::exchange(CurrentPause(), std::move(fn));
}

} // namespace duvid
