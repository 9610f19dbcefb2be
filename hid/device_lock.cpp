/*
 * Gets a device's lock through one replaceable function, in a single try or by polling to a
 * deadline; the polling repeats the single try, so an installed function serves both.
 */
#include "hid/device_lock.h"

#include <algorithm>

#include "common/clock.h"
#include "common/pause.h"

namespace duvid::hid {

namespace {

DeviceLockFunction& Installed()
{
    static DeviceLockFunction fn;
    return fn;
}

} // namespace

std::unique_ptr<DeviceLock> TryLockDevice(const std::string& path, LockTry& how)
{
    if (const DeviceLockFunction& fn = Installed())
        return fn(path, how);
    return TrySystemDeviceLock(path, how);
}

DeviceLockFunction SetDeviceLockFunction(DeviceLockFunction fn)
{
    return std::exchange(Installed(), std::move(fn));
}

std::unique_ptr<DeviceLock> LockDeviceWithin(const std::string& path, uint32_t waitMs, LockTry& how,
                                             const std::function<void()>& onHeld)
{
    const uint64_t deadline = NowMs() + waitMs;
    std::unique_ptr<DeviceLock> lock = TryLockDevice(path, how);
    // Failed ends the wait at once too, with a null lock: only Held is worth another try.
    if (how != LockTry::Held)
        return lock;
    if (onHeld)
        onHeld();
    for (;;) {
        const uint64_t now = NowMs();
        if (now >= deadline)
            return nullptr;
        // The last pause is cut to the time left: waitMs 50 pauses 20, 20 and 10 ms, then tries
        // once more.
        Pause(static_cast<uint32_t>(std::min<uint64_t>(kLockPollMs, deadline - now)));
        lock = TryLockDevice(path, how);
        if (how != LockTry::Held)
            return lock;
    }
}

} // namespace duvid::hid
