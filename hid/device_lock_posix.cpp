#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "hid/device_lock.h"

namespace duvid::hid {

namespace {

class PosixDeviceLock final : public DeviceLock {
public:
    explicit PosixDeviceLock(int fd) : m_fd(fd) {}
    ~PosixDeviceLock() override { ::close(m_fd); }

private:
    int m_fd;
};

} // namespace

// The node itself, or a file beside the simulator's socket (or in the
// temporary folder for its TCP address).
std::string DeviceLockFile(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    std::string name;
    for (const char c : path)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
    const char* socket = std::getenv("DUVID_HID");
    if (socket && socket[0] == '/')
        return std::string(socket) + ".lock-" + name;
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/duvid-" + std::to_string(::getuid()) + "-lock-" + name;
}

std::unique_ptr<DeviceLock> TrySystemDeviceLock(const std::string& path, LockTry& how)
{
    const bool isNode = !path.empty() && path[0] == '/';
    const std::string at = DeviceLockFile(path);
    // Each open is a lock of its own: a program that holds the node open
    // for its transfers and opens it again here locks against itself too.
    const int fd = isNode ? ::open(at.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)
                          : ::open(at.c_str(), O_RDWR | O_CREAT | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) {
        how = LockTry::Failed;
        return nullptr;
    }
    int r;
    do {
        r = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (r < 0 && errno == EINTR);
    if (r == 0) {
        how = LockTry::Taken;
        return std::make_unique<PosixDeviceLock>(fd);
    }
    const int error = errno;
    ::close(fd);
    how = error == EWOULDBLOCK ? LockTry::Held : LockTry::Failed;
    return nullptr;
}

} // namespace duvid::hid
