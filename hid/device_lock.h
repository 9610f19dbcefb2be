#pragma once
// One sequence on a USB device at a time, whichever program of ours runs it
// (the pages, the command line, on Linux or Windows): a program takes the
// device's lock for as long as a sequence uses the device, and another one
// waits for it a bounded time. On Linux it is flock on the hidraw node (or
// on a lock file beside the simulator's socket, DUVID_HID); on Windows a
// named mutex a device path.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/scoped_install.h"

namespace duvid::hid {

// A held lock; it goes with the object (and with the process).
class DeviceLock {
public:
    virtual ~DeviceLock() = default;
};

enum class LockTry {
    Taken,
    Held,    // another program (or another sequence of this one) holds it
    Failed,  // no lock could be had at all: the device is used without
};

// Tries once for the lock of the device at path (a node of the file
// system, or a name the simulator's socket gives), through the installed
// lock function (the system's unless a test installed its own).
std::unique_ptr<DeviceLock> TryLockDevice(const std::string& path, LockTry& how);

using DeviceLockFunction = std::function<std::unique_ptr<DeviceLock>(const std::string& path, LockTry& how)>;
// Installs fn and returns the one it replaced; an empty function installs
// the system's. Not thread-safe: install before the threads that lock start.
DeviceLockFunction SetDeviceLockFunction(DeviceLockFunction fn);
using ScopedDeviceLockFunction = ScopedInstall<&SetDeviceLockFunction>;

// The system's lock, whatever is installed.
std::unique_ptr<DeviceLock> TrySystemDeviceLock(const std::string& path, LockTry& how);

// The file whose openers hold the lock of path, for naming them; empty
// where the lock is no file (Windows).
std::string DeviceLockFile(const std::string& path);

// How long a sequence waits for another program's turn on a device, unless
// its own bound is shorter (a drawer open's); and how often it tries.
inline constexpr uint32_t kLockWaitMs = 10000;
inline constexpr uint32_t kLockPollMs = 20;

// Tries for the lock until it is had or waitMs have passed on the clock
// (duvid::NowMs), pausing kLockPollMs between tries; onHeld is called once,
// at the first try that finds it held. how tells the last try: Taken (the
// lock is given), Held (the time ran out), Failed (no lock can be had: the
// caller goes on without).
std::unique_ptr<DeviceLock> LockDeviceWithin(const std::string& path, uint32_t waitMs, LockTry& how,
                                             const std::function<void()>& onHeld = {});

} // namespace duvid::hid
