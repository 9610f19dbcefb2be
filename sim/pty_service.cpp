/*
 * Runs the simulated controller on the master side of a pseudo-terminal, or on a real serial line.
 * Open() or OpenLine() prepares the descriptors, then Run() loops over poll(): host bytes go
 * through m_controller, command lines through RunCommand(), and answers leave by way of
 * m_outgoing. While Run() is active the controller belongs to its thread; other threads hand work
 * over with Call(), and a byte in the m_wake pipe ends the poll. Late answers and the noise stream
 * have no thread of their own: SendTimed() sends what is due and tells the loop how long it may
 * sleep.
 */
#include "sim/pty_service.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/commands.h"

namespace duvid::sim {
namespace {

// The read and write loops here go on until EAGAIN, so a blocking descriptor would hang the
// service. The old status flags are kept; only O_NONBLOCK is added.
bool SetFlags(int fd)
{
    const int fl = ::fcntl(fd, F_GETFL);
    return fl >= 0 && ::fcntl(fd, F_SETFL, fl | O_NONBLOCK) == 0 && ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

// Reads errno, so it has to be called before anything else can change it.
std::string Errno(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

PtyService::PtyService(std::string versionText) : m_controller(std::move(versionText)) {}

// Open() and OpenLine() return at the first failure without closing what they had opened; that is
// done here.
PtyService::~PtyService()
{
    for (int fd : {m_master, m_wake[0], m_wake[1]})
        if (fd >= 0)
            ::close(fd);
}

bool PtyService::Open(std::string& error)
{
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0) {
        error = Errno("posix_openpt");
        return false;
    }
    // The slave cannot be opened by a host before unlockpt, so both calls come before its path is
    // published.
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        error = Errno("grantpt/unlockpt");
        return false;
    }
    char name[128];
    if (::ptsname_r(m_master, name, sizeof name) != 0) {
        error = Errno("ptsname_r");
        return false;
    }
    m_devicePath = name;
    // Raw from the start, so that nothing the host sends is echoed or
    // translated even before it sets up the line itself. On Linux the
    // master's termios calls act on the slave side.
    termios t{};
    if (::tcgetattr(m_master, &t) != 0) {
        error = Errno("tcgetattr");
        return false;
    }
    ::cfmakeraw(&t);
    ::cfsetispeed(&t, B9600);
    ::cfsetospeed(&t, B9600);
    if (::tcsetattr(m_master, TCSANOW, &t) != 0) {
        error = Errno("tcsetattr");
        return false;
    }
    if (!SetFlags(m_master)) {
        error = Errno("fcntl");
        return false;
    }
    // Both ends are non-blocking: Run() drains the pipe until it is empty, and Stop() must not
    // wait on a full one inside a signal handler.
    if (::pipe(m_wake) != 0 || !SetFlags(m_wake[0]) || !SetFlags(m_wake[1])) {
        error = Errno("pipe");
        return false;
    }
    return true;
}

bool PtyService::OpenLine(const std::string& path, std::string& error)
{
    // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the line from
    // becoming the controlling terminal.
    m_master = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_master < 0) {
        error = Errno(path.c_str());
        return false;
    }
    m_devicePath = path;
    termios t{};
    if (::tcgetattr(m_master, &t) != 0) {
        error = Errno("tcgetattr");
        return false;
    }
    ::cfmakeraw(&t);
    // cfmakeraw sets eight data bits without parity but leaves the stop bits and hardware flow
    // control as the last user had them.
    t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS | CSTOPB | PARENB);
    // CLOCAL ignores the modem lines, which a three-wire connection leaves open; CREAD turns the
    // receiver on.
    t.c_cflag |= CLOCAL | CREAD;
    ::cfsetispeed(&t, B9600);
    ::cfsetospeed(&t, B9600);
    if (::tcsetattr(m_master, TCSANOW, &t) != 0) {
        error = Errno("tcsetattr");
        return false;
    }
    ::tcflush(m_master, TCIOFLUSH);
    if (::pipe(m_wake) != 0 || !SetFlags(m_wake[0]) || !SetFlags(m_wake[1])) {
        error = Errno("pipe");
        return false;
    }
    return true;
}

void PtyService::Stop()
{
    // The flag goes before the byte: a loop woken by the byte first would find the flag unset and
    // go back to sleep.
    m_stop.store(true);
    if (m_wake[1] >= 0) {
        const char one = 1;
        // Async-signal-safe; a full pipe is readable already.
        [[maybe_unused]] const ssize_t r = ::write(m_wake[1], &one, 1);
    }
}

// Runs fn on the loop's thread and waits for it, or directly, under the lock, when no loop is
// running. fn must not use Call() itself: on the loop's thread it would wait for a task that only
// that thread can run.
void PtyService::Call(const std::function<void(Controller&)>& fn)
{
    std::unique_lock lock(m_callMutex);
    if (!m_running) {
        fn(m_controller);
        return;
    }
    bool done = false;
    std::condition_variable cv;
    // Capturing by reference works because Call() does not return before done is set.
    m_pending.push_back([&] {
        fn(m_controller);
        // Held through notify_all: the waiter cannot leave wait() until the lock is free, so cv,
        // which is on its stack, still exists during the call.
        std::lock_guard inner(m_callMutex);
        done = true;
        cv.notify_all();
    });
    const char one = 1;
    [[maybe_unused]] const ssize_t r = ::write(m_wake[1], &one, 1);
    cv.wait(lock, [&] { return done; });
}

void PtyService::RunPending()
{
    std::vector<std::function<void()>> tasks;
    {
        // The tasks are taken out under the lock but run without it, since each one locks the same
        // mutex when it finishes.
        std::lock_guard lock(m_callMutex);
        tasks.swap(m_pending);
    }
    for (auto& t : tasks)
        t();
}

void PtyService::Send(const Bytes& bytes)
{
    // Goes behind bytes still waiting, so output never overtakes earlier output.
    m_outgoing.insert(m_outgoing.end(), bytes.begin(), bytes.end());
    Flush();
}

void PtyService::Flush()
{
    while (!m_outgoing.empty()) {
        const ssize_t w = ::write(m_master, m_outgoing.data(), m_outgoing.size());
        // A write may take only part: of 10 bytes with 4 taken, the other 6 stay and are tried
        // again.
        if (w > 0) {
            m_outgoing.erase(m_outgoing.begin(), m_outgoing.begin() + w);
            continue;
        }
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;  // the rest goes when the master has room (POLLOUT)
        // No host on the line: what was meant for it is lost.
        m_outgoing.clear();
        return;
    }
}

// Reads what the host wrote and answers it. Sets hungUp when no host has
// the port open.
void PtyService::ServiceMaster(short revents, const TextSink& trace)
{
    bool readSomething = false;
    // A hang-up is read as well, because a host may write and close at once, and its last bytes
    // are still there.
    if (revents & (POLLIN | POLLHUP | POLLERR)) {
        uint8_t buf[4096];
        for (;;) {
            const ssize_t r = ::read(m_master, buf, sizeof buf);
            if (r > 0) {
                readSomething = true;
                m_hostSeen = true;
                const std::span<const uint8_t> in(buf, static_cast<size_t>(r));
                if (trace)
                    trace("host> " + HexBytes(in) + "\n");
                const Bytes answer = m_controller.Receive(in);
                const uint32_t lateMs = m_controller.GetFaults().lateAckMs;
                // Not traced here: SendTimed() traces a late answer when it really leaves.
                if (!answer.empty() && lateMs > 0) {
                    m_delayed.push_back({Clock::now() + std::chrono::milliseconds(lateMs), answer});
                } else if (!answer.empty()) {
                    if (trace)
                        trace("sim > " + HexBytes(answer) + "\n");
                    Send(answer);
                }
                continue;
            }
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            // EIO (or end of file): the last host closed the slave.
            m_hungUp = true;
            break;
        }
    }
    if ((revents & POLLHUP) && !readSomething)
        m_hungUp = true;
    if (m_hungUp) {
        // No host: what was meant for the last one is lost, late answers too.
        m_outgoing.clear();
        m_delayed.clear();
        // Run() leaves the master out of its poll for kIdleRecheckMs from this moment.
        m_hungUpAt = std::chrono::steady_clock::now();
    } else if (revents & POLLOUT) {
        Flush();
    }
}

// Called once after a host has gone. It opens the port as a host would, which the exclusive flag
// itself refuses to an unprivileged process; so the flag can be cleared only where that open gets
// through.
void PtyService::ClearStaleExclusive(const TextSink& trace)
{
    int fd;
    do {
        fd = ::open(m_devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Only the flag refuses an open of our own slave. Said whether
        // traced or not: every host from now on is refused.
        if (errno == EBUSY)
            std::fprintf(stderr, "duvid-sim: the last host left %s exclusive (TIOCEXCL), and only root may clear "
                                 "that: restart duvid-sim to free it\n",
                         m_devicePath.c_str());
        return;
    }
    int exclusive = 0;
    if (::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0) {
        ::ioctl(fd, TIOCNXCL);
        if (trace)
            trace("the last host left the port exclusive (TIOCEXCL): cleared\n");
    }
    ::close(fd);
}

void PtyService::HandleCommandInput(int fd, bool& open, const TextSink& out, const TextSink& trace)
{
    char buf[1024];
    // One read for each poll: commandFd may be a blocking descriptor, and a second read could stop
    // the whole loop.
    const ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
        return;
    if (r <= 0) {
        // End of input: keep serving the line until stopped.
        open = false;
        // A last line without a newline gets one, so that an input ending in a bare "quit" still
        // quits.
        if (!m_commandBuffer.empty())
            m_commandBuffer += '\n';
        else
            return;
    } else {
        m_commandBuffer.append(buf, static_cast<size_t>(r));
    }
    size_t nl;
    // Only whole lines run. After "a\nb" the a is carried out and the b stays in the buffer for
    // the next read.
    while ((nl = m_commandBuffer.find('\n')) != std::string::npos) {
        std::string line = m_commandBuffer.substr(0, nl);
        m_commandBuffer.erase(0, nl + 1);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const CommandOutcome o = RunCommand(m_controller, line);
        if (out && !o.output.empty())
            out(o.output);
        if (!o.send.empty()) {
            if (trace)
                trace("sim > " + HexBytes(o.send) + "\n");
            Send(o.send);
        }
        // Just sets the flag: the lines already in the buffer still run, and Run() ends at its
        // next check.
        if (o.quit)
            m_stop.store(true);
    }
}

CommandOutcome PtyService::RunCommand(Controller& c, const std::string& line)
{
    if (m_hook) {
        if (std::optional<CommandOutcome> o = m_hook(c, line))
            return *o;
    }
    return RunTextCommand(c, line);
}

std::string PtyService::Command(const std::string& line)
{
    std::string output;
    // The send is part of the task, so that m_outgoing, too, is touched only by the loop's thread
    // while it runs.
    Call([&](Controller& c) {
        const CommandOutcome o = RunCommand(c, line);
        output = o.output;
        if (!o.send.empty())
            Send(o.send);
    });
    return output;
}

// Sends what has come due and returns the milliseconds until there is more to do, or -1 when
// nothing is timed.
int PtyService::SendTimed(const TextSink& trace)
{
    const Clock::time_point now = Clock::now();
    auto msUntil = [&](Clock::time_point t) {
        // Rounded up, so that the poll does not wake just before the time and spin; a time already
        // past gives 0.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(t - now).count();
        return static_cast<int>(ms < 0 ? 0 : ms);
    };
    int wait = -1;
    auto sooner = [&wait](int ms) { wait = wait < 0 || ms < wait ? ms : wait; };

    // Late answers, in the order they were made: a delay shortened
    // meanwhile does not let an answer overtake those already waiting.
    size_t sent = 0;
    while (sent < m_delayed.size() && m_delayed[sent].due <= now) {
        if (trace)
            trace("sim > " + HexBytes(m_delayed[sent].bytes) + "\n");
        Send(m_delayed[sent].bytes);
        ++sent;
    }
    m_delayed.erase(m_delayed.begin(), m_delayed.begin() + static_cast<long>(sent));
    if (!m_delayed.empty())
        sooner(msUntil(m_delayed.front().due));

    // The noise stream: a new rate starts now.
    const uint32_t rate = m_controller.GetFaults().streamRate;
    if (rate != m_streamRate) {
        m_streamRate = rate;
        m_streamStart = now;
        m_streamSent = 0;
    }
    if (m_streamRate > 0) {
        const auto elapsedUs =
            std::chrono::duration_cast<std::chrono::microseconds>(now - m_streamStart).count();
        // The 1 makes the first byte due at once. At a rate of 100, after 25000 µs, 25000 * 100 /
        // 1000000 + 1 = 3 bytes are due in all, and the fourth follows at 3 * 1000000 / 100 =
        // 30000 µs.
        const uint64_t due = static_cast<uint64_t>(elapsedUs) * m_streamRate / 1000000 + 1;
        if (due > m_streamSent) {
            const uint64_t n = due - m_streamSent;
            m_streamSent = due;
            // Noise beyond the backlog limit is dropped, yet m_streamSent counts it as sent, so a
            // host that reads slowly gets no burst later.
            const size_t room = m_outgoing.size() < kMaxBacklog ? kMaxBacklog - m_outgoing.size() : 0;
            Send(Bytes(static_cast<size_t>(n < room ? n : room), wire::kNoise));
        }
        sooner(msUntil(m_streamStart + std::chrono::microseconds(m_streamSent * 1000000 / m_streamRate)));
    }
    return wait;
}

void PtyService::Run(int commandFd, TextSink out, TextSink trace)
{
    {
        std::lock_guard lock(m_callMutex);
        // From here on Call() queues its work instead of running it on the caller's thread.
        m_running = true;
    }
    bool commandsOpen = commandFd >= 0;
    m_hungUp = false;
    while (!m_stop.load()) {
        pollfd fds[3];
        nfds_t n = 0;
        fds[n++] = {m_wake[0], POLLIN, 0};
        int masterIndex = -1;
        int commandIndex = -1;
        int timeoutMs = -1;
        // Without a host, poll() reports the hang-up immediately each time, and the loop would
        // spin. The master is therefore left out until the rest period is over, and the timeout
        // covers what remains of it.
        if (m_hungUp) {
            const auto rested = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - m_hungUpAt)
                                    .count();
            if (rested >= kIdleRecheckMs)
                m_hungUp = false;
            else
                timeoutMs = static_cast<int>(kIdleRecheckMs - rested);
        }
        const int timedMs = SendTimed(trace);
        if (timedMs >= 0 && (timeoutMs < 0 || timedMs < timeoutMs))
            timeoutMs = timedMs;
        if (!m_hungUp) {
            masterIndex = static_cast<int>(n);
            // POLLOUT is asked for only with bytes waiting; a master with room is always writable,
            // and poll() would never sleep.
            fds[n++] = {m_master, static_cast<short>(POLLIN | (m_outgoing.empty() ? 0 : POLLOUT)), 0};
        }
        if (commandsOpen) {
            commandIndex = static_cast<int>(n);
            fds[n++] = {commandFd, POLLIN, 0};
        }
        const auto pollStart = std::chrono::steady_clock::now();
        const int r = ::poll(fds, n, timeoutMs);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (masterIndex >= 0) {
            // Without a host the master reports the hang-up at once: a poll
            // that found none, or waited before it came, had a host.
            const short hostEvents = fds[masterIndex].revents;
            if (!(hostEvents & POLLHUP) ||
                std::chrono::steady_clock::now() - pollStart >= std::chrono::milliseconds(2))
                m_hostSeen = true;
        }
        // Drained before RunPending(): a task is queued before its byte is written, so one that
        // arrives after the drain leaves a byte that wakes the next poll.
        if (fds[0].revents) {
            char drain[64];
            while (::read(m_wake[0], drain, sizeof drain) > 0) {
            }
        }
        RunPending();
        if (masterIndex >= 0 && fds[masterIndex].revents) {
            ServiceMaster(fds[masterIndex].revents, trace);
            if (m_hungUp && m_hostSeen) {
                // Cleared so that the check runs once for each host that goes, not at every
                // recheck of an idle line.
                m_hostSeen = false;
                ClearStaleExclusive(trace);
            }
        }
        if (commandIndex >= 0 && fds[commandIndex].revents)
            HandleCommandInput(commandFd, commandsOpen, out, trace);
    }
    {
        // Once this is false, new calls run on their own thread; those queued earlier are picked
        // up below, or their callers would wait for ever.
        std::lock_guard lock(m_callMutex);
        m_running = false;
    }
    // A Call that came in as the loop ended still runs.
    RunPending();
}

} // namespace duvid::sim
