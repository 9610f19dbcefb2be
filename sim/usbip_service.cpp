#include "sim/usbip_service.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <list>
#include <memory>

#include "sim/usbip_connection.h"

namespace duvid::sim {
namespace {

using Clock = std::chrono::steady_clock;

struct Peer {
    int fd;
    std::unique_ptr<UsbIpConnection> connection;
};

} // namespace

UsbIpService::~UsbIpService()
{
    Stop();
}

bool UsbIpService::Open(uint16_t port, std::string& error)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    // The loopback alone: the devices are for the kernel of this machine.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    if (m_listen < 0 || ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::bind(m_listen, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listen, 8) != 0 ||
        !m_thread.Open()) {
        error = "USB/IP port " + std::to_string(port) + ": " + std::strerror(errno);
        if (m_listen >= 0)
            ::close(m_listen);
        m_listen = -1;
        return false;
    }
    socklen_t length = sizeof addr;
    if (::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
        m_port = ntohs(addr.sin_port);
    return true;
}

void UsbIpService::Start()
{
    if (m_listen >= 0)
        m_thread.Start([this] { Run(); });
}

void UsbIpService::Stop()
{
    m_thread.Stop();
    if (m_listen >= 0) {
        ::close(m_listen);
        m_listen = -1;
    }
}

void UsbIpService::Run()
{
    UsbIpExports exports(m_devices);
    std::list<Peer> peers;
    for (;;) {
        std::vector<pollfd> fds{{m_thread.WakeFd(), POLLIN, 0}, {m_listen, POLLIN, 0}};
        int timeoutMs = -1;
        const auto now = Clock::now();
        for (const Peer& p : peers) {
            fds.push_back({p.fd, POLLIN, 0});
            int ms = -1;
            if (const auto due = p.connection->NextDue()) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - now);
                ms = static_cast<int>(std::max<long long>(0, left.count()));
            }
            // The presence of the device and the drawer's status for its
            // interrupt endpoint are looked at while it is attached.
            if (p.connection->Attached()) {
                const int check = std::min(kPresenceCheckMs, UsbIpConnection::kInterruptCheckMs);
                ms = ms < 0 ? check : std::min(ms, check);
            }
            if (ms >= 0)
                timeoutMs = timeoutMs < 0 ? ms : std::min(timeoutMs, ms);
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
                // Request blocks are small and each is waited for.
                const int on = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                peers.push_back(Peer{fd, std::make_unique<UsbIpConnection>(exports)});
            }
        }
        size_t i = 2;
        for (auto it = peers.begin(); it != peers.end(); ++i) {
            Peer& p = *it;
            bool alive = true;
            if (i < fds.size() && fds[i].revents) {
                uint8_t buf[4096];
                const ssize_t r = ::recv(p.fd, buf, sizeof buf, 0);
                if (r > 0)
                    alive = p.connection->Receive(buf, static_cast<size_t>(r), Clock::now());
                else if (r == 0 || (errno != EINTR && errno != EAGAIN))
                    alive = false;
            }
            if (alive)
                alive = SendAll(p.fd, p.connection->TakeOutput(Clock::now()));
            // A device pulled out takes its link with it, as a cable would.
            if (alive && p.connection->DeviceGone())
                alive = false;
            if (alive) {
                ++it;
            } else {
                ::close(p.fd);
                it = peers.erase(it);
            }
        }
    }
    for (Peer& p : peers)
        ::close(p.fd);
}

} // namespace duvid::sim
