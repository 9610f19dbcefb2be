#include "cli/device_lock.h"

#include <algorithm>

#include "common/clock.h"
#include "common/pause.h"

namespace duvid::cli {

Outcome LockDevice(Context& ctx, const std::string& device, const std::string& path,
                   std::unique_ptr<DeviceLock>& lock)
{
    const uint64_t deadline = NowMs() + kLockWaitMs;
    std::string holder;
    LockTry how = LockTry::Failed;
    lock = TryLockDevice(path, how, holder);
    if (how != LockTry::Held)
        return {};
    const std::string held = device + " is in use by another program" + (holder.empty() ? "" : " (process " + holder + ")");
    WaitNote note(ctx, "waiting: " + held + " (at most " + std::to_string(kLockWaitMs / 1000) + " s)");
    for (;;) {
        const uint64_t now = NowMs();
        if (now >= deadline)
            return Outcome::Fail(ExitStatus::Busy, held + " for more than " + std::to_string(kLockWaitMs / 1000) +
                                                       " s; try again once it is done");
        Pause(static_cast<uint32_t>(std::min<uint64_t>(kLockPollMs, deadline - now)));
        lock = TryLockDevice(path, how, holder);
        if (how != LockTry::Held)
            return {};
    }
}

} // namespace duvid::cli
