// The socket client on Winsock, under Wine: against a loopback TCP server
// in this test that answers with the simulator's USB devices (the same
// request handling that duvid-sim serves), and against servers that refuse,
// drop or never answer, which must fail the calls in bounded time.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <mutex>

#include "common/scoped_install.h"
#include "hid/hid.h"
#include "hid/socket_client.h"
#include "hid/socket_protocol.h"
#include "sim/usb_devices.h"

namespace duvid::hid {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr HidDeviceMatch kDrawerMatch{0x1C8A, 0x0202};

// Winsock calls fail in a process until WSAStartup has succeeded. The fixture keeps one of these
// as a member, so it outlives the servers and clients that are locals of a test body.
struct Winsock {
    Winsock()
    {
        WSADATA data;
        started = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~Winsock() { ::WSACleanup(); }
    bool started = false;
};

// TCP is a byte stream, so one recv may bring only part of what was sent: for n = 5 it can return
// 2 and then 3. A return of 0 (the peer closed) or a negative one (an error, or the socket closed
// by the destructor) gives false. With n = 0 it returns true without calling recv.
bool ReadExactly(SOCKET s, uint8_t* data, size_t n)
{
    while (n > 0) {
        const int r = ::recv(s, reinterpret_cast<char*>(data), static_cast<int>(n), 0);
        if (r <= 0)
            return false;
        data += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// A listener on a free port of the loopback, on its own thread. How it
// treats the requests of each connection it accepts:
enum class Behaviour {
    Serve,     // answers them with the simulator's USB devices
    DropOnce,  // closes the first connection at its first request, then serves
    Silent,    // reads them and never answers
};

// Serves one connection at a time on a single thread: a second client waits in the listen backlog
// until the first connection ends.
class LoopbackServer {
public:
    explicit LoopbackServer(Behaviour behaviour) : m_behaviour(behaviour)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        // The zeroed address leaves the port at 0, which asks the system for a free one;
        // getsockname below reads back which it chose.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
        int size = sizeof addr;
        // The first step that fails ends the constructor with m_port still 0 and no thread
        // running, which is why tests compare Port() with 0.
        if (m_listen == INVALID_SOCKET || ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), size) != 0 ||
            ::listen(m_listen, 4) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &size) != 0)
            return;
        m_port = ::ntohs(addr.sin_port);
        // Started last, so that the thread finds m_listen and m_port already set and they need no
        // lock.
        m_thread = std::thread([this] { Run(); });
    }

    ~LoopbackServer()
    {
        // Set before the sockets close: when the failing recv brings Run back to its loop
        // condition, the loop must end there instead of accepting again.
        m_stop = true;
        // Unblocks accept and the connection's recv.
        ::closesocket(m_listen);
        ::closesocket(m_connection.exchange(INVALID_SOCKET));
        // There is no thread to join when the constructor gave up early; destroying a thread that
        // is still joinable would end the process.
        if (m_thread.joinable())
            m_thread.join();
    }

    uint16_t Port() const { return m_port; }
    std::string Address() const { return "tcp:127.0.0.1:" + std::to_string(m_port); }
    // The server thread works on these devices while it serves, so a test locks their Mutex()
    // before it looks at them.
    sim::UsbDevices& Devices() { return m_devices; }
    int Accepted() const { return m_accepted; }

private:
    void Run()
    {
        while (!m_stop) {
            const SOCKET c = ::accept(m_listen, nullptr, nullptr);
            if (c == INVALID_SOCKET)
                return;
            m_connection = c;
            // Looked at before the count goes up: the first connection sees 0 and is dropped, the
            // second sees 1 and is served.
            const bool drop = m_behaviour == Behaviour::DropOnce && m_accepted == 0;
            ++m_accepted;
            // A new session for each connection, so nothing held in it carries over to the next
            // client.
            sim::UsbDevices::Session session;
            for (;;) {
                uint8_t header[wire::kHeaderLength];
                uint8_t op = 0;
                uint32_t length = 0;
                if (!ReadExactly(c, header, sizeof header) || !wire::ParseHeader(header, op, length))
                    break;
                wire::Bytes payload(length);
                if (length && !ReadExactly(c, payload.data(), length))
                    break;
                // The request has been read in full by now, so the client loses the connection
                // while it is owed a reply, not halfway through sending.
                if (drop)
                    break;
                // Going on reading keeps the connection open. Leaving the loop would close it, and
                // the client would see a drop instead of silence.
                if (m_behaviour == Behaviour::Silent)
                    continue;
                const wire::Bytes reply = m_devices.Serve(session, op, payload);
                if (::send(c, reinterpret_cast<const char*>(reply.data()), static_cast<int>(reply.size()), 0) !=
                    static_cast<int>(reply.size()))
                    break;
            }
            ::closesocket(m_connection.exchange(INVALID_SOCKET));
        }
    }

    Behaviour m_behaviour;
    sim::UsbDevices m_devices;
    SOCKET m_listen = INVALID_SOCKET;
    // Both Run and the destructor close this socket. The exchange hands the handle to just one of
    // them and INVALID_SOCKET to the other, so it is not closed twice.
    std::atomic<SOCKET> m_connection{INVALID_SOCKET};
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    std::thread m_thread;
};

class SocketWin32Test : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(winsock.started); }

    Winsock winsock;
};

TEST_F(SocketWin32Test, TheDrawerIsFoundReadAndCommandedOverTcp)
{
    LoopbackServer server(Behaviour::Serve);
    ASSERT_NE(server.Port(), 0);
    SocketHidPlatform client(server.Address());
    ScopedInstall<&SetHid> installed(&client);

    std::string path;
    HidHandle handle;
    const HidSearchResult found = FindHidDevice(kDrawerMatch, path, handle);
    ASSERT_EQ(found.result, 0);
    EXPECT_EQ(found.versionText, "USB 0.105");
    handle = OpenHidDevice(path);
    ASSERT_TRUE(IsValid(handle));

    // The 0xEE bytes differ from the expected answer, so a read that reports success without
    // filling the buffer is noticed.
    std::array<uint8_t, 3> status{0x00, 0xEE, 0xEE};
    ASSERT_TRUE(GetInputReport(handle, status));
    EXPECT_EQ(status, (std::array<uint8_t, 3>{0x00, 0x00, 0x01}));
    ASSERT_TRUE(SetOutputReport(handle, std::array<uint8_t, 3>{0x00, 0x02, 0x01}));
    {
        std::lock_guard<std::mutex> lock(server.Devices().Mutex());
        EXPECT_TRUE(server.Devices().Drawer().IsOpen(2));
        EXPECT_FALSE(server.Devices().Drawer().IsOpen(1));
    }
    ASSERT_TRUE(GetInputReport(handle, status));
    EXPECT_EQ(status[1], 0x03) << "open and charging";
    CloseHidDevice(handle);
    EXPECT_EQ(server.Accepted(), 1) << "one connection for every call";
}

TEST_F(SocketWin32Test, APortWithoutAListenerFailsAtOnce)
{
    uint16_t port = 0;
    {
        // Taking a port and giving it up again yields a number that was free a moment ago, so that
        // a connect to it is refused.
        LoopbackServer gone(Behaviour::Serve);
        port = gone.Port();
    }
    ASSERT_NE(port, 0);
    SocketHidPlatform client("tcp:127.0.0.1:" + std::to_string(port));
    // Winsock reports the refused connect as an exception, not as the
    // socket becoming writable: waiting for the latter alone would last
    // until the deadline.
    const auto start = Clock::now();
    EXPECT_EQ(client.PresentInterfaces(), nullptr);
    EXPECT_LT(Clock::now() - start, 2s);
}

TEST_F(SocketWin32Test, AConnectionDroppedByTheServerFailsTheCallAndTheNextConnects)
{
    LoopbackServer server(Behaviour::DropOnce);
    SocketHidPlatform client(server.Address());
    const auto start = Clock::now();
    EXPECT_EQ(client.PresentInterfaces(), nullptr);
    EXPECT_LT(Clock::now() - start, 2s);
    // A client that quietly reconnected within the first call would have been served there, and
    // the expectation of nullptr above would fail. The two calls therefore account for the two
    // accepted connections.
    EXPECT_NE(client.PresentInterfaces(), nullptr);
    EXPECT_EQ(server.Accepted(), 2);
}

TEST_F(SocketWin32Test, AServerThatNeverAnswersFailsTheCallAtTheReplyTimeOut)
{
    LoopbackServer server(Behaviour::Silent);
    SocketHidPlatform client(server.Address());
    const auto start = Clock::now();
    EXPECT_EQ(client.PresentInterfaces(), nullptr);
    const auto took = Clock::now() - start;
    // The lower bound tells a real time-out from an early failure such as a lost connection, with
    // 100 ms of slack for the clocks; the upper one leaves 3 s for a slow machine.
    EXPECT_GE(took, std::chrono::milliseconds(SocketHidPlatform::kReplyTimeoutMs - 100));
    EXPECT_LT(took, std::chrono::milliseconds(SocketHidPlatform::kReplyTimeoutMs + 3000));
}

} // namespace
} // namespace duvid::hid
