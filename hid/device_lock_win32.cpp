#include <windows.h>

#include <cctype>
#include <cstdlib>

#include "hid/device_lock.h"

namespace duvid::hid {

namespace {

class Win32DeviceLock final : public DeviceLock {
public:
    explicit Win32DeviceLock(HANDLE mutex) : m_mutex(mutex) {}
    ~Win32DeviceLock() override
    {
        ::ReleaseMutex(m_mutex);
        ::CloseHandle(m_mutex);
    }

private:
    HANDLE m_mutex;
};

} // namespace

std::string DeviceLockFile(const std::string&)
{
    return {};
}

std::unique_ptr<DeviceLock> TrySystemDeviceLock(const std::string& path, LockTry& how)
{
    // One named mutex a device path (and simulator socket), in the session.
    // A mutex is owned by a thread: the lock is let go by the thread that
    // took it, which is the one that runs the sequence.
    std::string name = "Local\\duvid-device-";
    const char* socket = std::getenv("DUVID_HID");
    for (const char c : (socket ? std::string(socket) + "|" : std::string()) + path)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
    const HANDLE mutex = ::CreateMutexA(nullptr, FALSE, name.c_str());
    if (!mutex) {
        how = LockTry::Failed;
        return nullptr;
    }
    switch (::WaitForSingleObject(mutex, 0)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:  // its holder ended without letting go
        how = LockTry::Taken;
        return std::make_unique<Win32DeviceLock>(mutex);
    case WAIT_TIMEOUT:
        how = LockTry::Held;
        break;
    default:
        how = LockTry::Failed;
        break;
    }
    ::CloseHandle(mutex);
    return nullptr;
}

} // namespace duvid::hid
