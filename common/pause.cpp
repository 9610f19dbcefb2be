#include "common/pause.h"

#include <chrono>
#include <thread>
#include <utility>

namespace duvid {
namespace {

PauseFunction& CurrentPause()
{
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

void SetPauseFunction(PauseFunction fn)
{
    CurrentPause() = std::move(fn);
}

ScopedPauseFunction::ScopedPauseFunction(PauseFunction fn)
    : m_previous(std::exchange(CurrentPause(), std::move(fn)))
{
}

ScopedPauseFunction::~ScopedPauseFunction()
{
    CurrentPause() = std::move(m_previous);
}

} // namespace duvid
