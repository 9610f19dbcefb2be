// The HID socket client's calls on Winsock: TCP on the loopback. Wine's
// Winsock has no AF_UNIX (socket() fails with WSAEAFNOSUPPORT), so a path
// in DUVID_HID is not reached on Windows.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>

#include "hid/socket_io.h"

namespace duvid::hid::net {
namespace {

// Once for the process; Winsock stays started until it ends.
bool Started()
{
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

timeval TimeLeft(Deadline deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const long long ms = std::clamp<long long>(left.count(), 0, 60000);
    return timeval{static_cast<long>(ms / 1000), static_cast<long>(ms % 1000 * 1000)};
}

bool Passed(Deadline deadline)
{
    return std::chrono::steady_clock::now() >= deadline;
}

enum class Readiness { TimedOut, SelectFailed, Ready, Failed };

// Waits until the socket is ready in the direction, or has failed, or the
// deadline passes.
Readiness Await(SOCKET s, Direction direction, Deadline deadline)
{
    while (!Passed(deadline)) {
        fd_set ready, failed;
        FD_ZERO(&ready);
        FD_ZERO(&failed);
        FD_SET(s, &ready);
        FD_SET(s, &failed);
        timeval left = TimeLeft(deadline);
        const int r = direction == Direction::Read ? ::select(0, &ready, nullptr, &failed, &left)
                                                   : ::select(0, nullptr, &ready, &failed, &left);
        if (r == SOCKET_ERROR)
            return Readiness::SelectFailed;
        if (FD_ISSET(s, &failed))
            return Readiness::Failed;
        if (FD_ISSET(s, &ready))
            return Readiness::Ready;
    }
    return Readiness::TimedOut;
}

// A non-blocking connect goes on in the background: Winsock marks the
// socket writable once it is made, and reports a refusal as an exception
// (not as writable, as POSIX does).
bool FinishConnect(SOCKET s, Deadline deadline)
{
    if (Await(s, Direction::Write, deadline) != Readiness::Ready)
        return false;
    int error = 0;
    int size = sizeof error;
    return ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) == 0 && error == 0;
}

} // namespace

bool LocalSocketsAvailable()
{
    return false;
}

SocketHandle Connect(const SocketAddress& address, Deadline deadline)
{
    if (address.kind != SocketAddress::Kind::Tcp || !Started())
        return kNoSocket;
    // Not inherited by the programs that this one starts.
    const SOCKET s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                  WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET)
        return kNoSocket;
    u_long nonBlocking = 1;
    // Small requests, each waiting for its reply: none may wait for more.
    const BOOL noDelay = TRUE;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = ::htons(address.port);
    addr.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    if (::ioctlsocket(s, FIONBIO, &nonBlocking) == 0 &&
        ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay) == 0) {
        if (::connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 ||
            (::WSAGetLastError() == WSAEWOULDBLOCK && FinishConnect(s, deadline)))
            return static_cast<SocketHandle>(s);
    }
    ::closesocket(s);
    return kNoSocket;
}

void Close(SocketHandle socket)
{
    if (socket != kNoSocket)
        ::closesocket(static_cast<SOCKET>(socket));
}

bool WaitReady(SocketHandle socket, Direction direction, Deadline deadline)
{
    // A failed socket is ready too: the call that follows says so.
    const Readiness r = Await(static_cast<SOCKET>(socket), direction, deadline);
    return r == Readiness::Ready || r == Readiness::Failed;
}

std::ptrdiff_t SendSome(SocketHandle socket, const uint8_t* data, size_t n)
{
    const int chunk = static_cast<int>(std::min<size_t>(n, 1 << 20));
    const int w = ::send(static_cast<SOCKET>(socket), reinterpret_cast<const char*>(data), chunk, 0);
    if (w == SOCKET_ERROR)
        return ::WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
    return w <= 0 ? -1 : w;
}

std::ptrdiff_t ReceiveSome(SocketHandle socket, uint8_t* data, size_t n)
{
    const int chunk = static_cast<int>(std::min<size_t>(n, 1 << 20));
    const int r = ::recv(static_cast<SOCKET>(socket), reinterpret_cast<char*>(data), chunk, 0);
    if (r == SOCKET_ERROR)
        return ::WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
    return r <= 0 ? -1 : r;
}

} // namespace duvid::hid::net
