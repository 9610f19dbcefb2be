#pragma once
// One sequence on a USB device at a time, whichever run of the command line
// it is: a run takes the device's lock for as long as its command uses the
// device, and a second run waits for it a bounded time.
#include <cstdint>
#include <memory>
#include <string>

#include "cli/context.h"
#include "cli/platform.h"
#include "cli/report.h"

namespace duvid::cli {

inline constexpr uint32_t kLockWaitMs = 10000;
inline constexpr uint32_t kLockPollMs = 20;

// Takes the lock of device (its words, "the USB drawer controller") at
// path into lock. While another program holds it, waits up to kLockWaitMs,
// saying on a terminal after a second what it waits for; then Busy, naming
// the holder where the system tells. A lock that cannot be had at all (no
// lock file can be made) leaves lock empty, and the device is used as it
// was before such locks.
Outcome LockDevice(Context& ctx, const std::string& device, const std::string& path,
                   std::unique_ptr<DeviceLock>& lock);

} // namespace duvid::cli
