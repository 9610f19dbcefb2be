#include <atomic>
#include <csignal>

#include "cli/console.h"

namespace duvid::cli {
namespace {

// Lock-free, so the handler may touch it: the signal, 0 while none came.
std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnInterrupt(int signal)
{
    g_signal.store(signal);
}

} // namespace

void CatchInterrupts()
{
    g_signal.store(0);
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
#ifdef SIGHUP
    std::signal(SIGHUP, OnInterrupt);
#endif
}

bool Interrupted()
{
    return g_signal.load() != 0;
}

int InterruptSignal()
{
    return g_signal.load();
}

} // namespace duvid::cli
