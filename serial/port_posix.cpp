// The serial line on termios. One open line is a device descriptor opened
// non-blocking (every wait is a poll) and a wake-up pipe that Cancel makes
// readable, because closing a descriptor does not wake a thread that polls it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "serial/line.h"
#include "serial/port_posix.h"

namespace duvid::serial {
namespace {

// How long a hung-up line (the far end gone) rests between two looks at the
// device, so that the reader thread neither spins on a hang-up that poll
// reports at once every time nor misses a Cancel.
constexpr int kHangUpBackOffMs = 100;

class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : m_fd(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int Get() const { return m_fd; }
    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void Reset()
    {
        if (m_fd >= 0) {
            const int saved = errno;
            ::close(m_fd);
            errno = saved;
        }
        m_fd = -1;
    }

private:
    int m_fd;
};

int IoctlRetrying(int fd, unsigned long request, void* arg)
{
    int r;
    do {
        r = ::ioctl(fd, request, arg);
    } while (r < 0 && errno == EINTR);
    return r;
}

// poll() that resumes after signals; timeoutMs < 0 waits without limit.
int PollRetrying(pollfd* fds, nfds_t count, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        const int r = ::poll(fds, count, timeoutMs);
        if (r >= 0 || errno != EINTR)
            return r;
        if (timeoutMs >= 0) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            timeoutMs = left > 0 ? static_cast<int>(left) : 0;
        }
    }
}

bool BaudToSpeed(uint32_t baud, speed_t& speed)
{
    static const struct {
        uint32_t baud;
        speed_t speed;
    } kSpeeds[] = {
        {50, B50}, {75, B75}, {110, B110}, {134, B134}, {150, B150}, {200, B200},
        {300, B300}, {600, B600}, {1200, B1200}, {1800, B1800}, {2400, B2400},
        {4800, B4800}, {9600, B9600}, {19200, B19200}, {38400, B38400},
        {57600, B57600}, {115200, B115200}, {230400, B230400},
#ifdef B460800
        {460800, B460800},
#endif
#ifdef B500000
        {500000, B500000}, {576000, B576000}, {921600, B921600}, {1000000, B1000000},
        {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000},
#endif
#ifdef B2500000
        {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
#endif
    };
    for (const auto& s : kSpeeds) {
        if (s.baud == baud) {
            speed = s.speed;
            return true;
        }
    }
    return false;
}

bool DataBitsToSize(uint8_t bits, tcflag_t& size)
{
    switch (bits) {
    case 5: size = CS5; return true;
    case 6: size = CS6; return true;
    case 7: size = CS7; return true;
    case 8: size = CS8; return true;
    default: return false;
    }
}

// The descriptors whose exclusive flag this process set and must clear,
// for the signal handler: a fixed table of lock-free slots (descriptor + 1,
// 0 when empty), which the handler may read.
constexpr size_t kFlaggedSlots = 16;
std::atomic<int> g_flagged[kFlaggedSlots];
static_assert(std::atomic<int>::is_always_lock_free);

void RememberFlag(int fd)
{
    for (std::atomic<int>& slot : g_flagged) {
        int empty = 0;
        if (slot.compare_exchange_strong(empty, fd + 1))
            return;
    }
}

void ForgetFlag(int fd)
{
    for (std::atomic<int>& slot : g_flagged) {
        int mine = fd + 1;
        if (slot.compare_exchange_strong(mine, 0))
            return;
    }
}

extern "C" void ClearFlagsAndEnd(int sig)
{
    for (std::atomic<int>& slot : g_flagged) {
        const int v = slot.load();
        if (v > 0)
            ::ioctl(v - 1, TIOCNXCL);
    }
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

class PosixSerialLine final : public ISerialLine {
public:
    // clearExclusive: this open set the device's exclusive flag, which was
    // clear before, so closing must clear it again.
    PosixSerialLine(int fd, int wakeRead, int wakeWrite, bool clearExclusive)
        : m_fd(fd), m_wakeRead(wakeRead), m_wakeWrite(wakeWrite), m_clearExclusive(clearExclusive)
    {
        if (m_clearExclusive)
            RememberFlag(m_fd.Get());
        // The line is put back as it was found when it closes.
        m_restore = ::tcgetattr(m_fd.Get(), &m_found) == 0;
    }

    ~PosixSerialLine() override
    {
        if (m_restore)
            ::tcsetattr(m_fd.Get(), TCSANOW, &m_found);
        // Our exclusive flag would outlive us on the device (a pseudo-
        // terminal keeps it while its master is open); the lock goes with the
        // descriptor. A flag that someone else set is theirs to clear.
        if (m_clearExclusive) {
            ForgetFlag(m_fd.Get());
            ::ioctl(m_fd.Get(), TIOCNXCL);
        }
    }

    bool RequestBuffers(uint32_t, uint32_t) override
    {
        // termios has no such request: the driver keeps buffers of its own.
        return false;
    }

    bool SetTimeouts(uint32_t writeMsPerByte) override
    {
        m_writeMsPerByte.store(writeMsPerByte, std::memory_order_relaxed);
        return true;
    }

    bool ApplyLineSettings(const LineSettings& s) override
    {
        termios t{};
        if (::tcgetattr(m_fd.Get(), &t) != 0)
            return Fail(errno);

        speed_t speed;
        tcflag_t size;
        if (!BaudToSpeed(s.baudRate, speed) || !DataBitsToSize(s.dataBits, size))
            return Fail(EINVAL);
        if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0)
            return Fail(errno);
        t.c_cflag = (t.c_cflag & ~CSIZE) | size;

        switch (s.stopBits) {
        case 0: t.c_cflag &= ~CSTOPB; break;
        // termios knows one or two; drivers send one and a half for two
        // with five data bits, which is the only size where 1.5 is valid.
        case 1:
        case 2: t.c_cflag |= CSTOPB; break;
        default: return Fail(EINVAL);
        }

        t.c_cflag &= ~(PARENB | PARODD | CMSPAR);
        switch (s.parity) {
        case 0: break;
        case 1: t.c_cflag |= PARENB | PARODD; break;
        case 2: t.c_cflag |= PARENB; break;
        case 3: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
        case 4: t.c_cflag |= PARENB | CMSPAR; break;
        default: return Fail(EINVAL);
        }

        // Raw: the protocol is binary, so no echo, no translation of CR/NL,
        // no line buffering, no signals, and no XON/XOFF interpretation of
        // received bytes (a tty starts with IXON on, which would swallow
        // 0x11 and 0x13). Input parity checking and IXOFF stay as they are.
        t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
        t.c_oflag &= ~OPOST;
        t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        t.c_cflag |= CLOCAL | CREAD;

        if (s.flowControl == 0)
            t.c_cflag &= ~CRTSCTS;
        else if (s.flowControl == 1)
            t.c_cflag |= CRTSCTS;

        if (::tcsetattr(m_fd.Get(), TCSANOW, &t) != 0)
            return Fail(errno);

        // Modem lines: a pseudo-terminal has none and refuses these calls,
        // which must not fail the open.
        if (s.flowControl == 0) {
            int lines = TIOCM_DTR | TIOCM_RTS;
            IoctlRetrying(m_fd.Get(), TIOCMBIC, &lines);
        } else if (s.flowControl == 1) {
            int lines = TIOCM_DTR | TIOCM_RTS;
            IoctlRetrying(m_fd.Get(), TIOCMBIS, &lines);
        }
        return true;
    }

    bool Purge() override
    {
        if (::tcflush(m_fd.Get(), TCIOFLUSH) != 0)
            return Fail(errno);
        return true;
    }

    bool SetRxEventMask() override
    {
        // poll() reports readability only; nothing to set up.
        return true;
    }

    bool WaitEvent(uint32_t& mask) override
    {
        mask = 0;
        if (m_cancelled.load(std::memory_order_acquire))
            return false;

        if (m_hungUp) {
            m_hungUp = false;
            pollfd wake{m_wakeRead.Get(), POLLIN, 0};
            PollRetrying(&wake, 1, kHangUpBackOffMs);
            // A wake-up without data either way; the next wait looks at the
            // device again.
            return !m_cancelled.load(std::memory_order_acquire);
        }

        pollfd fds[2] = {{m_fd.Get(), POLLIN, 0}, {m_wakeRead.Get(), POLLIN, 0}};
        if (PollRetrying(fds, 2, -1) < 0) {
            m_hungUp = true;  // rest before trying again rather than spin
            return Fail(errno);
        }
        if (fds[1].revents != 0 || m_cancelled.load(std::memory_order_acquire))
            return false;

        const short ev = fds[0].revents;
        if (ev & (POLLHUP | POLLERR | POLLNVAL)) {
            // A hang-up is reported together with POLLIN while nothing can
            // be read any more: only bytes still counted are worth a read.
            int waiting = 0;
            if (!(ev & POLLNVAL) && IoctlRetrying(m_fd.Get(), FIONREAD, &waiting) == 0 && waiting > 0) {
                mask = kEventRxChar;
                return true;
            }
            m_hungUp = true;
            mask = kEventHangUp;
            return true;
        }
        if (ev & POLLIN)
            mask = kEventRxChar;
        return true;
    }

    int32_t ClearErrorAndCountWaiting() override
    {
        int waiting = 0;
        if (IoctlRetrying(m_fd.Get(), FIONREAD, &waiting) != 0) {
            Fail(errno);
            return -1;
        }
        return waiting;
    }

    void ClearError() override
    {
        // A termios line keeps no error state that blocks further I/O.
    }

    bool Read(uint8_t* buffer, uint32_t n, uint32_t& moved) override
    {
        moved = 0;
        while (moved < n) {
            const ssize_t r = ::read(m_fd.Get(), buffer + moved, n - moved);
            if (r > 0) {
                moved += static_cast<uint32_t>(r);
                continue;
            }
            if (r == 0)
                break;  // end of input: the line hung up
            if (errno == EINTR)
                continue;
            // Only counted bytes are asked for; if they went (a flush), the
            // read ends short instead of waiting for more.
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            // A device that fails reads would wake the reader at once every
            // time: rest before the next wait.
            m_hungUp = true;
            return Fail(errno);
        }
        return true;
    }

    bool Write(const uint8_t* data, uint32_t n, uint32_t& moved) override
    {
        using Clock = std::chrono::steady_clock;
        moved = 0;
        const uint32_t perByte = m_writeMsPerByte.load(std::memory_order_relaxed);
        // No per-byte time-out means no time-out, as on the Windows line.
        const auto deadline = Clock::now() + std::chrono::milliseconds(uint64_t{perByte} * n);
        while (moved < n) {
            const ssize_t r = ::write(m_fd.Get(), data + moved, n - moved);
            if (r > 0) {
                moved += static_cast<uint32_t>(r);
                continue;
            }
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                return Fail(errno);

            // The driver's output buffer is full: wait for room until the
            // write time-out runs out, then report what went.
            int timeoutMs = -1;
            if (perByte != 0) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
                if (left <= 0)
                    return true;
                timeoutMs = left > INT_MAX ? INT_MAX : static_cast<int>(left);
            }
            pollfd out{m_fd.Get(), POLLOUT, 0};
            const int pr = PollRetrying(&out, 1, timeoutMs);
            if (pr < 0)
                return Fail(errno);
            if (pr > 0 && !(out.revents & POLLOUT) && (out.revents & (POLLHUP | POLLERR | POLLNVAL)))
                return Fail(EIO);
        }
        return true;
    }

    uint32_t LastError() const override { return m_lastError.load(std::memory_order_relaxed); }

    void Cancel() override
    {
        m_cancelled.store(true, std::memory_order_release);
        const char one = 1;
        ssize_t r;
        do {
            r = ::write(m_wakeWrite.Get(), &one, 1);
        } while (r < 0 && errno == EINTR);
        // EAGAIN: the pipe is full, so already readable. Either way it stays
        // readable, which makes every later wait return at once.
    }

private:
    bool Fail(int error)
    {
        m_lastError.store(static_cast<uint32_t>(error), std::memory_order_relaxed);
        errno = error;
        return false;
    }

    UniqueFd m_fd;
    UniqueFd m_wakeRead;
    UniqueFd m_wakeWrite;
    std::atomic<uint32_t> m_writeMsPerByte{0};
    std::atomic<bool> m_cancelled{false};
    std::atomic<uint32_t> m_lastError{0};
    const bool m_clearExclusive;
    termios m_found{};
    bool m_restore = false;
    bool m_hungUp = false;  // reader thread only
};

// The group whose members may read and write the device at path: its name,
// or its number when it has none; empty when the group may not. A device
// that this user cannot even look at (a directory on its way refuses him)
// is taken to be a serial port as Debian sets them up, owned by dialout.
std::string GroupThatMayOpen(const std::string& path)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return "dialout";
    if ((st.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP))
        return {};
    std::vector<char> buffer(4096);
    group entry{};
    group* found = nullptr;
    int r;
    while ((r = ::getgrgid_r(st.st_gid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (1u << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    if (r == 0 && found && found->gr_name && *found->gr_name)
        return found->gr_name;
    return std::to_string(st.st_gid);
}

OpenFailure Failure(OpenFailureReason reason, const std::string& path, int error, std::string detail = {})
{
    OpenFailure f;
    f.reason = reason;
    f.devicePath = path;
    f.error = error;
    f.detail = std::move(detail);
    return f;
}

OpenFailure BusyFailure(BusyMeans means, const std::string& path, int error)
{
    OpenFailure f = Failure(OpenFailureReason::Busy, path, error);
    f.busyBy = means;
    return f;
}

// Why open(2) of a device path failed.
OpenFailure FailureOfDeviceOpen(const std::string& path, int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENXIO:
    case ENODEV:
        return Failure(OpenFailureReason::NoSuchDevice, path, error);
    case EACCES:
    case EPERM:
        return Failure(OpenFailureReason::PermissionDenied, path, error, GroupThatMayOpen(path));
    case EBUSY:
        // A terminal refuses a second open with EBUSY only while its
        // exclusive flag is set (root passes it).
        return BusyFailure(BusyMeans::ExclusiveFlag, path, error);
    case EISDIR:
        return Failure(OpenFailureReason::NotSerialDevice, path, error);
    default:
        return Failure(OpenFailureReason::Other, path, error, "open");
    }
}

// Whether fd is the terminal this process runs on: one of its standard
// streams, or its controlling terminal (/dev/tty).
bool IsOwnTerminal(int fd)
{
    struct stat port {};
    if (::fstat(fd, &port) != 0 || !S_ISCHR(port.st_mode))
        return false;
    auto same = [&port](int other) {
        struct stat st {};
        return ::fstat(other, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == port.st_rdev;
    };
    for (int standard = 0; standard <= 2; ++standard)
        if (same(standard))
            return true;
    // /dev/tty opened stands for itself (5, 0) whatever terminal it is: the
    // controlling terminal is compared by the name it has.
    UniqueFd tty(::open("/dev/tty", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (tty.Get() < 0)
        return false;
    if (same(tty.Get()))
        return true;
    const char* name = ::ttyname(tty.Get());
    struct stat real {};
    return name && ::stat(name, &real) == 0 && S_ISCHR(real.st_mode) && real.st_rdev == port.st_rdev;
}

class PosixSerialDriverImpl final : public ISerialDriver {
public:
    std::unique_ptr<ISerialLine> Open(const std::string& portName, const std::string& devicePath,
                                      OpenFailure& failure) override
    {
        const std::string path =
            DevicePathForPort(portName, devicePath.empty() ? std::getenv(kCom5PathVariable) : devicePath.c_str());
        failure.devicePath = path;
        if (path.empty())
            return Fail(failure, Failure(OpenFailureReason::NoSuchDevice, path, ENOENT));

        int raw;
        do {
            raw = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        } while (raw < 0 && errno == EINTR);
        UniqueFd fd(raw);
        if (fd.Get() < 0)
            return Fail(failure, FailureOfDeviceOpen(path, errno));
        if (!::isatty(fd.Get()))
            return Fail(failure, Failure(OpenFailureReason::NotSerialDevice, path, errno));
        if (IsOwnTerminal(fd.Get()))
            return Fail(failure, Failure(OpenFailureReason::UsersTerminal, path, 0));

        // Exclusive use: the lock keeps out every other open that locks,
        // including root's and a second open in this process (a new open
        // file description); TIOCEXCL keeps out other users' plain opens.
        int r;
        do {
            r = ::flock(fd.Get(), LOCK_EX | LOCK_NB);
        } while (r < 0 && errno == EINTR);
        if (r != 0) {
            if (errno == EWOULDBLOCK)
                return Fail(failure, BusyFailure(BusyMeans::Lock, path, errno));
            return Fail(failure, Failure(OpenFailureReason::Other, path, errno, "flock"));
        }

        // Root's open passes another holder's exclusive flag, and then both
        // would read the same line. Refuse as any other user would be
        // refused. A kernel that cannot tell (no TIOCGEXCL) leaves the flag
        // unknown, and then closing must not clear it.
        int wasExclusive = 0;
        const bool known = IoctlRetrying(fd.Get(), TIOCGEXCL, &wasExclusive) == 0;
        if (known && wasExclusive != 0)
            return Fail(failure, BusyFailure(BusyMeans::ExclusiveFlag, path, EBUSY));
        if (::ioctl(fd.Get(), TIOCEXCL) != 0)
            return Fail(failure, Failure(OpenFailureReason::Other, path, errno, "TIOCEXCL"));
        // From here on every failure clears the flag again.
        const bool clearExclusive = known;
        auto giveUp = [&](const char* step) {
            const int error = errno;
            if (clearExclusive)
                ::ioctl(fd.Get(), TIOCNXCL);
            return Fail(failure, Failure(OpenFailureReason::Other, path, error, step));
        };

        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            return giveUp("pipe");
        UniqueFd wakeRead(pipeFds[0]);
        UniqueFd wakeWrite(pipeFds[1]);
        for (int p : pipeFds) {
            if (::fcntl(p, F_SETFD, FD_CLOEXEC) != 0 || ::fcntl(p, F_SETFL, O_NONBLOCK) != 0)
                return giveUp("pipe");
        }
        return std::make_unique<PosixSerialLine>(fd.Release(), wakeRead.Release(), wakeWrite.Release(),
                                                 clearExclusive);
    }

private:
    static std::unique_ptr<ISerialLine> Fail(OpenFailure& out, OpenFailure failure)
    {
        out = std::move(failure);
        return nullptr;
    }
};

} // namespace

std::string DevicePathForPort(const std::string& portName, const char* com5Override)
{
    if (portName.size() < 4 || portName.size() > 6)
        return {};
    for (size_t i = 0; i < 3; ++i) {
        if ((portName[i] | 0x20) != "com"[i])
            return {};
    }
    if (portName[3] == '0')
        return {};
    unsigned number = 0;
    for (size_t i = 3; i < portName.size(); ++i) {
        if (portName[i] < '0' || portName[i] > '9')
            return {};
        number = number * 10 + static_cast<unsigned>(portName[i] - '0');
    }
    if (number < 1 || number > 256)
        return {};
    if (number == 5 && com5Override && *com5Override)
        return com5Override;
    return "/dev/ttyS" + std::to_string(number - 1);
}

ISerialDriver& PosixSerialDriver()
{
    static PosixSerialDriverImpl driver;
    return driver;
}

ISerialDriver& PlatformSerialDriver()
{
    return PosixSerialDriver();
}

void ReleasePortsOnSignals()
{
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
            continue;
        struct sigaction sa {};
        sa.sa_handler = ClearFlagsAndEnd;
        sigemptyset(&sa.sa_mask);
        ::sigaction(sig, &sa, nullptr);
    }
}

std::string SystemErrorText(int error)
{
    return std::strerror(error);
}

} // namespace duvid::serial
