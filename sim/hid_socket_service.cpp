/*
 * Serves the simulated USB devices to any number of stream-socket clients from one thread. Open()
 * binds the socket, Start() runs the poll loop on the service thread, and Stop() ends it and
 * removes the socket file. In the loop, bytes gather per connection until a whole request is
 * there, m_devices answers it, and the reply goes out at once or waits in that connection's queue.
 * Replies on one connection keep the order of their requests, even when some are made late.
 */
#include "sim/hid_socket_service.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <chrono>
#include <deque>
#include <list>

namespace duvid::sim {
namespace {

namespace hidwire = hid::wire;

using Clock = std::chrono::steady_clock;

// A reply that a device makes wait (a late-answer fault).
struct Held {
    // Never earlier than the due time of the reply queued before it, so looking at the front of
    // the queue is enough.
    Clock::time_point due;
    hidwire::Bytes bytes;
};

// One client. The descriptor is a plain int that nothing closes by itself: Run() closes it when it
// drops the connection or ends.
struct Connection {
    int fd = -1;
    hidwire::Bytes in;
    UsbDevices::Session session;
    // Replies not yet sent, in the order of their requests.
    std::deque<Held> held;
};

} // namespace

HidSocketService::~HidSocketService()
{
    Stop();
}

bool HidSocketService::Open(const std::string& address, std::string& error)
{
    hid::SocketAddress bound;
    if (!hid::ParseSocketAddress(address, hid::SocketUse::Listen, bound, error)) {
        error = "HID socket " + error;
        return false;
    }
    // Large enough for either address family; size says how much of it is in use.
    sockaddr_storage storage{};
    socklen_t size = 0;
    if (bound.kind == hid::SocketAddress::Kind::Local) {
        sockaddr_un& addr = reinterpret_cast<sockaddr_un&>(storage);
        addr.sun_family = AF_UNIX;
        const std::string& path = bound.path;
        // The terminating zero must fit as well, so a path exactly as long as sun_path is refused.
        if (path.size() >= sizeof addr.sun_path) {
            error = "HID socket path is too long: " + path;
            return false;
        }
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        size = sizeof addr;
        struct stat st{};
        // lstat looks at the name itself, so a symbolic link here is refused as not a socket, even
        // if it leads to one.
        if (::lstat(path.c_str(), &st) == 0) {
            if (!S_ISSOCK(st.st_mode)) {
                error = path + " exists and is not a socket";
                return false;
            }
            // A socket that takes a connection is a running simulator's:
            // taking it over would cut its programs off from it. One that
            // refuses is left from a simulator that ended without removing
            // it.
            const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const bool live = probe >= 0 && ::connect(probe, reinterpret_cast<const sockaddr*>(&storage), size) == 0;
            if (probe >= 0)
                ::close(probe);
            if (live) {
                error = path + " is the socket of a running duvid-sim; stop that one, or give another path";
                return false;
            }
            ::unlink(path.c_str());
        }
    } else {
        // The loopback alone: the devices are for programs on this machine.
        sockaddr_in& addr = reinterpret_cast<sockaddr_in&>(storage);
        addr.sin_family = AF_INET;
        addr.sin_port = htons(bound.port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        size = sizeof addr;
    }
    m_listen = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    // The steps run left to right and stop at the first that fails. SO_REUSEADDR lets a restarted
    // simulator bind its TCP port while old connections are still in TIME_WAIT.
    if (m_listen < 0 ||
        (bound.kind == hid::SocketAddress::Kind::Tcp &&
         ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) ||
        ::bind(m_listen, reinterpret_cast<const sockaddr*>(&storage), size) != 0 || ::listen(m_listen, 8) != 0 ||
        !m_thread.Open()) {
        error = "HID socket " + address + ": " + std::strerror(errno);
        if (m_listen >= 0)
            ::close(m_listen);
        // With -1 here Start() starts no thread and Stop() has no socket to close or remove.
        m_listen = -1;
        return false;
    }
    // With port 0 the kernel chose one at bind; reading it back lets Address() name the real port.
    if (bound.kind == hid::SocketAddress::Kind::Tcp) {
        sockaddr_in addr{};
        socklen_t length = sizeof addr;
        if (::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
            bound.port = ntohs(addr.sin_port);
    }
    m_bound = bound;
    if (bound.kind == hid::SocketAddress::Kind::Local) {
        struct stat st{};
        if (::lstat(bound.path.c_str(), &st) == 0)
            m_made = {st.st_dev, st.st_ino};
    }
    return true;
}

void HidSocketService::Start()
{
    if (m_listen >= 0)
        m_thread.Start([this] { Run(); });
}

void HidSocketService::Stop()
{
    // The thread has to end first, because Run() polls and accepts on m_listen.
    m_thread.Stop();
    if (m_listen >= 0) {
        ::close(m_listen);
        m_listen = -1;
        // Only the socket this service made: one that another simulator
        // put there since is that one's.
        struct stat st{};
        // The path alone proves nothing, since another file may have taken it; device and inode
        // together identify the one made in Open().
        if (m_bound.kind == hid::SocketAddress::Kind::Local && m_made &&
            ::lstat(m_bound.path.c_str(), &st) == 0 && st.st_dev == m_made->first && st.st_ino == m_made->second)
            ::unlink(m_bound.path.c_str());
        m_made.reset();
    }
}

void HidSocketService::Run()
{
    std::list<Connection> connections;
    for (;;) {
        // Slot 0 is the wake descriptor, slot 1 the listener, and the connections follow from slot
        // 2 in list order. The loop below relies on that order.
        std::vector<pollfd> fds{{m_thread.WakeFd(), POLLIN, 0}, {m_listen, POLLIN, 0}};
        int timeoutMs = -1;
        for (const Connection& c : connections) {
            fds.push_back({c.fd, POLLIN, 0});
            if (!c.held.empty()) {
                // Rounded up: with 0.4 ms left, a timeout of 0 would spin until the reply is due,
                // while 1 ms sleeps past it.
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(c.held.front().due - Clock::now());
                const int ms = static_cast<int>(std::max<long long>(0, left.count()));
                timeoutMs = timeoutMs < 0 ? ms : std::min(timeoutMs, ms);
            }
        }
        if (::poll(fds.data(), fds.size(), timeoutMs) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents)
            break;
        if (fds[1].revents & POLLIN) {
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                // Each reply is one small write that the client waits for.
                const int on = 1;
                if (m_bound.kind == hid::SocketAddress::Kind::Tcp)
                    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                connections.push_back(Connection{fd, {}, {}, {}});
            }
        }
        // Moves on with every connection, erased ones too, and so stays in step with fds.
        size_t i = 2;
        for (auto it = connections.begin(); it != connections.end(); ++i) {
            Connection& c = *it;
            bool alive = true;
            // A connection accepted in this round is at the end of the list and has no slot in fds
            // yet; it is first read after the next poll.
            if (i < fds.size() && fds[i].revents) {
                uint8_t buf[4096];
                const ssize_t r = ::recv(c.fd, buf, sizeof buf, 0);
                if (r > 0)
                    c.in.insert(c.in.end(), buf, buf + r);
                else if (r == 0 || (errno != EINTR && errno != EAGAIN))
                    alive = false;
                // Answer every whole request that has come in.
                while (alive && c.in.size() >= hidwire::kHeaderLength) {
                    uint8_t op = 0;
                    uint32_t length = 0;
                    if (!hidwire::ParseHeader(c.in.data(), op, length)) {
                        alive = false;
                        break;
                    }
                    // The rest of this request is still to come; what is here stays in c.in for
                    // the next read.
                    if (c.in.size() < hidwire::kHeaderLength + length)
                        break;
                    const hidwire::Bytes payload(c.in.begin() + hidwire::kHeaderLength,
                                              c.in.begin() + static_cast<std::ptrdiff_t>(hidwire::kHeaderLength + length));
                    c.in.erase(c.in.begin(), c.in.begin() + static_cast<std::ptrdiff_t>(hidwire::kHeaderLength + length));
                    uint32_t lateMs = 0;
                    hidwire::Bytes reply = m_devices.Serve(c.session, op, payload, &lateMs);
                    // A reply that is not late still has to queue when others are waiting, or it
                    // would overtake them.
                    if (lateMs == 0 && c.held.empty()) {
                        alive = SendAll(c.fd, reply);
                    } else {
                        // Behind every reply held before it, as the requests came.
                        Clock::time_point due = Clock::now() + std::chrono::milliseconds(lateMs);
                        // A reply held until 1300 pushes one made at 1100 without delay to 1300 as
                        // well.
                        if (!c.held.empty())
                            due = std::max(due, c.held.back().due);
                        c.held.push_back(Held{due, std::move(reply)});
                    }
                }
            }
            // Runs for connections without new input too, since the poll may have ended only
            // because a held reply came due.
            while (alive && !c.held.empty() && c.held.front().due <= Clock::now()) {
                alive = SendAll(c.fd, c.held.front().bytes);
                c.held.pop_front();
            }
            if (alive) {
                ++it;
            } else {
                ::close(c.fd);
                it = connections.erase(it);
            }
        }
    }
    for (Connection& c : connections)
        ::close(c.fd);
}

} // namespace duvid::sim
