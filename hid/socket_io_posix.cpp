// The HID socket client's calls on POSIX: a local socket, or TCP on the
// loopback.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "hid/socket_io.h"

namespace duvid::hid::net {
namespace {

int MillisecondsLeft(Deadline deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 60000));
}

// A non-blocking connect on TCP goes on in the background: it is made once
// the socket is writable and no error is pending.
bool FinishConnect(int fd, Deadline deadline)
{
    if (!WaitReady(fd, Direction::Write, deadline))
        return false;
    int error = 0;
    socklen_t size = sizeof error;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

int ConnectLocal(const std::string& path, Deadline deadline)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return -1;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0)
            return fd;
        // A local connect does not wait in the background: EAGAIN means
        // that the listener's queue is full, and it is tried again.
        if (errno == EINPROGRESS && FinishConnect(fd, deadline))
            return fd;
        if ((errno != EAGAIN && errno != EINTR) || MillisecondsLeft(deadline) == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::close(fd);
    return -1;
}

int ConnectTcp(uint16_t port, Deadline deadline)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    // Small requests, each waiting for its reply: none may wait for more.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 ||
        (errno == EINPROGRESS && FinishConnect(fd, deadline)))
        return fd;
    ::close(fd);
    return -1;
}

} // namespace

bool LocalSocketsAvailable()
{
    return true;
}

SocketHandle Connect(const SocketAddress& address, Deadline deadline)
{
    return address.kind == SocketAddress::Kind::Tcp ? ConnectTcp(address.port, deadline)
                                                    : ConnectLocal(address.path, deadline);
}

void Close(SocketHandle socket)
{
    if (socket != kNoSocket)
        ::close(static_cast<int>(socket));
}

bool WaitReady(SocketHandle socket, Direction direction, Deadline deadline)
{
    for (;;) {
        const int left = MillisecondsLeft(deadline);
        if (left == 0)
            return false;
        pollfd p{static_cast<int>(socket), static_cast<short>(direction == Direction::Read ? POLLIN : POLLOUT), 0};
        const int r = ::poll(&p, 1, left);
        if (r > 0)
            return true;
        if (r < 0 && errno != EINTR)
            return false;
    }
}

std::ptrdiff_t SendSome(SocketHandle socket, const uint8_t* data, size_t n)
{
    const ssize_t w = ::send(static_cast<int>(socket), data, n, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (w < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
        return 0;
    return w <= 0 ? -1 : w;
}

std::ptrdiff_t ReceiveSome(SocketHandle socket, uint8_t* data, size_t n)
{
    const ssize_t r = ::recv(static_cast<int>(socket), data, n, MSG_DONTWAIT);
    if (r < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
        return 0;
    return r <= 0 ? -1 : r;
}

} // namespace duvid::hid::net
