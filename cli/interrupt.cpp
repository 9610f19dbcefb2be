#include <atomic>
#include <csignal>

#include "cli/console.h"

namespace duvid::cli {
namespace {

// Lock-free, so the handler may touch it.
std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnInterrupt(int)
{
    g_interrupted.store(true);
}

} // namespace

void CatchInterrupts()
{
    g_interrupted.store(false);
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
}

bool Interrupted()
{
    return g_interrupted.load();
}

} // namespace duvid::cli
