#pragma once
// The command line's side of the device lock (hid/device_lock.h): a run
// takes a USB device's lock for as long as its command uses the device, and
// a second run waits for it a bounded time, saying so.
#include <cstdint>
#include <memory>
#include <string>

#include "cli/context.h"
#include "cli/report.h"
#include "hid/device_lock.h"

namespace duvid::cli {

using hid::kLockWaitMs;

// Takes the lock of device (its words, "the USB drawer controller") at
// path into lock. While another program holds it, waits up to waitMs,
// saying on a terminal after a second what it waits for; then Busy, naming
// the holder where the system tells. A lock that cannot be had at all (no
// lock file can be made) leaves lock empty, and the device is used as it
// was before such locks.
Outcome LockDevice(Context& ctx, const std::string& device, const std::string& path,
                   std::unique_ptr<hid::DeviceLock>& lock, uint32_t waitMs = kLockWaitMs);

} // namespace duvid::cli
