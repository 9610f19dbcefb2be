// CPorts over a real pseudo-terminal: the termios line, the reader thread
// and the exclusive open, end to end.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>
#include <optional>

#include "pty_pair.h"
#include "queue_drain.h"
#include "serial/Ports.h"
#include "tests/support/scoped_env.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

std::vector<uint8_t> Pattern(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
    return v;
}

class PortOverPty : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_pty.Ok()) << "no pseudo-terminal"; }

    // The slave's settings as the master sees them (termios calls on the
    // master reach the slave).
    termios SlaveSettings() const
    {
        termios t{};
        EXPECT_EQ(0, ::tcgetattr(m_pty.Master(), &t));
        return t;
    }

    PtyPair m_pty;
};

TEST_F(PortOverPty, OpenWriteReceiveClose)
{
    CPorts port;
    ASSERT_EQ(1, port.Open("COM5", 9600, 8, 0, 0, 0));
    EXPECT_EQ(1, port.m_bConnected);
    EXPECT_NE(0u, port.m_dwThreadId.load());
    EXPECT_EQ("COM5", port.m_strPortName);

    const std::vector<uint8_t> command = {0x10, 0x05, 0x02, 'V', 0x00};
    EXPECT_EQ(command.size(), port.Write(command.data(), static_cast<uint32_t>(command.size())));
    EXPECT_EQ(command, m_pty.Receive(command.size(), 5s));

    // Bytes that a raw line must pass untouched: CR, NL, XON, XOFF, NUL, ^C.
    const std::vector<uint8_t> reply = {0x06, '\r', '\n', 0x11, 0x13, 0x00, 0x03, 0xFF};
    ASSERT_TRUE(m_pty.Send(reply));
    EXPECT_EQ(reply, DrainQueue(port.m_RxQueue, reply.size(), 5s));

    EXPECT_EQ(1, port.Close());
    EXPECT_EQ(0, port.m_bConnected);
    EXPECT_EQ(0u, port.m_dwThreadId.load());
    EXPECT_EQ(0, port.Close());
    EXPECT_EQ("COM5", port.m_strPortName);
}

TEST_F(PortOverPty, EachOpenStartsWithAnEmptyQueue)
{
    CPorts port;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(1, port.Open("COM5", 9600, 8, 0, 0, 0));
        EXPECT_TRUE(port.m_RxQueue.IsEmpty());
        EXPECT_EQ(0u, port.m_RxQueue.GetCount());

        // Leave bytes behind in the queue: they stay there after Close and
        // are gone at the next Open.
        const std::vector<uint8_t> bytes = Pattern(20, static_cast<uint8_t>(round));
        ASSERT_TRUE(m_pty.Send(bytes));
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (port.m_RxQueue.GetCount() < bytes.size() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        ASSERT_EQ(bytes.size(), port.m_RxQueue.GetCount());
        ASSERT_EQ(1, port.Close());
        EXPECT_EQ(bytes.size(), port.m_RxQueue.GetCount());
    }
}

TEST_F(PortOverPty, BytesSentWhileClosedAreNotReceived)
{
    CPorts port;
    ASSERT_EQ(1, port.Open("COM5", 9600, 8, 0, 0, 0));
    ASSERT_EQ(1, port.Close());
    // The slave keeps bytes that arrive while no one has it open; the purge
    // at the next Open drops them.
    ASSERT_TRUE(m_pty.Send({1, 2, 3}));
    std::this_thread::sleep_for(50ms);
    ASSERT_EQ(1, port.Open("COM5", 9600, 8, 0, 0, 0));
    ASSERT_TRUE(m_pty.Send({4, 5}));
    EXPECT_EQ((std::vector<uint8_t>{4, 5}), DrainQueue(port.m_RxQueue, 2, 5s));
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(port.m_RxQueue.IsEmpty());
}

TEST_F(PortOverPty, BytesArriveInOrder)
{
    CPorts port;
    ASSERT_EQ(1, port.Open("COM5", 9600, 8, 0, 0, 0));
    // Blocks small enough that the queue never fills, however the reader's
    // chunks fall.
    for (int block = 0; block < 10; ++block) {
        const std::vector<uint8_t> bytes = Pattern(1000, static_cast<uint8_t>(block * 31));
        ASSERT_TRUE(m_pty.Send(bytes));
        ASSERT_EQ(bytes, DrainQueue(port.m_RxQueue, bytes.size(), 10s)) << "block " << block;
    }
}

TEST_F(PortOverPty, OpenOnAnOpenPortChangesNothing)
{
    CPorts port;
    ASSERT_EQ(1, port.Open("COM5", 9600, 8, 0, 0, 0));
    const uint32_t reader = port.m_dwThreadId.load();
    ASSERT_TRUE(m_pty.Send({0xAA}));
    ASSERT_EQ(std::vector<uint8_t>{0xAA}, DrainQueue(port.m_RxQueue, 1, 5s));
    ASSERT_TRUE(m_pty.Send({0xBB}));
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (port.m_RxQueue.IsEmpty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);

    EXPECT_EQ(0, port.Open("COM5", 19200, 8, 2, 1, 1));
    EXPECT_EQ(1, port.m_bConnected);
    EXPECT_EQ(reader, port.m_dwThreadId.load());
    const termios now = SlaveSettings();
    EXPECT_EQ(B9600, ::cfgetospeed(&now));
    // Neither the queue nor the line was touched.
    EXPECT_EQ(std::vector<uint8_t>{0xBB}, DrainQueue(port.m_RxQueue, 1, 5s));
    ASSERT_TRUE(m_pty.Send({0xCC}));
    EXPECT_EQ(std::vector<uint8_t>{0xCC}, DrainQueue(port.m_RxQueue, 1, 5s));
    EXPECT_EQ(1u, port.Write("x", 1));
    EXPECT_EQ(std::vector<uint8_t>{'x'}, m_pty.Receive(1, 5s));
}

TEST_F(PortOverPty, PortsThatDoNotExistStayClosed)
{
    for (const char* name : {"COM0", "COM", "LPT1", "", "/dev/null", "COM5x"}) {
        SCOPED_TRACE(name);
        CPorts port;
        EXPECT_EQ(0, port.Open(name, 9600, 8, 0, 0, 0));
        EXPECT_EQ(0, port.m_bConnected);
        EXPECT_EQ(0, port.Close());
        EXPECT_EQ("", port.m_strPortName);
    }
    // A path that is missing, and one that is no terminal.
    for (const char* path : {"/nonexistent/com5", "/dev/null"}) {
        SCOPED_TRACE(path);
        const duvid::testsupport::ScopedEnv com5(duvid::serial::kCom5PathVariable, path);
        CPorts port;
        EXPECT_EQ(0, port.Open("COM5", 9600, 8, 0, 0, 0));
        EXPECT_EQ(0, port.m_bConnected);
        EXPECT_EQ(0, port.Close());
        EXPECT_EQ(0u, port.Write("x", 1));
    }
}

TEST_F(PortOverPty, ASecondOpenInThisProcessIsRefused)
{
    CPorts first;
    CPorts second;
    ASSERT_EQ(1, first.Open("COM5", 9600, 8, 0, 0, 0));
    EXPECT_EQ(0, second.Open("COM5", 9600, 8, 0, 0, 0));
    EXPECT_EQ(0, second.m_bConnected);

    ASSERT_TRUE(m_pty.Send({0x42}));
    EXPECT_EQ(std::vector<uint8_t>{0x42}, DrainQueue(first.m_RxQueue, 1, 5s));

    // Free again once the first has closed.
    ASSERT_EQ(1, first.Close());
    EXPECT_EQ(1, second.Open("COM5", 9600, 8, 0, 0, 0));
}

int RunProbe()
{
    char* argv[] = {const_cast<char*>(DUVID_OPEN_PROBE), nullptr};
    pid_t pid;
    if (::posix_spawn(&pid, DUVID_OPEN_PROBE, nullptr, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(PortOverPty, AnOpenFromAnotherProcessIsRefused)
{
    CPorts port;
    ASSERT_EQ(1, port.Open("COM5", 9600, 8, 0, 0, 0));
    EXPECT_EQ(3, RunProbe());
    ASSERT_EQ(1, port.Close());
    EXPECT_EQ(0, RunProbe());
}

TEST_F(PortOverPty, DestroyingAnOpenPortReleasesTheDevice)
{
    {
        CPorts port;
        ASSERT_EQ(1, port.Open("COM5", 9600, 8, 0, 0, 0));
        ASSERT_TRUE(m_pty.Send({1, 2, 3}));
    }
    // With the slave closed, the master reads end with EIO at once.
    uint8_t b;
    errno = 0;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    ssize_t r;
    while ((r = ::read(m_pty.Master(), &b, 1)) < 0 && errno == EAGAIN && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(-1, r);
    EXPECT_EQ(EIO, errno);

    CPorts again;
    EXPECT_EQ(1, again.Open("COM5", 9600, 8, 0, 0, 0));
}

struct SettingsCase {
    uint32_t baud;
    uint8_t stopBits;
    uint8_t parity;
    speed_t speed;
    bool twoStopBits;
    // A pseudo-terminal forces CS8 and clears PARENB whatever is asked, but
    // keeps PARODD and CMSPAR: those tell the parity that was set.
    bool parOdd;
    bool cmSpar;
};

void PrintTo(const SettingsCase& c, std::ostream* os)
{
    *os << c.baud << " stop " << int(c.stopBits) << " parity " << int(c.parity);
}

class LineSettingsOverPty : public PortOverPty, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(LineSettingsOverPty, AreSetOnTheDeviceInRawMode)
{
    const SettingsCase c = GetParam();
    // Start from a cooked line, as a tty comes up.
    termios cooked = SlaveSettings();
    cooked.c_lflag |= ECHO | ICANON | ISIG | IEXTEN;
    cooked.c_iflag |= ICRNL | IXON | INLCR;
    cooked.c_oflag |= OPOST;
    cooked.c_cflag &= ~CLOCAL;
    cooked.c_cflag |= PARODD | CMSPAR | CSTOPB;
    ASSERT_EQ(0, ::tcsetattr(m_pty.Master(), TCSANOW, &cooked));

    CPorts port;
    ASSERT_EQ(1, port.Open("COM5", c.baud, 8, c.stopBits, c.parity, 0));
    const termios t = SlaveSettings();
    EXPECT_EQ(c.speed, ::cfgetospeed(&t));
    EXPECT_EQ(c.speed, ::cfgetispeed(&t));
    EXPECT_EQ(static_cast<tcflag_t>(CS8), t.c_cflag & CSIZE);
    EXPECT_EQ(c.twoStopBits, (t.c_cflag & CSTOPB) != 0);
    EXPECT_EQ(c.parOdd, (t.c_cflag & PARODD) != 0);
    EXPECT_EQ(c.cmSpar, (t.c_cflag & CMSPAR) != 0);
    EXPECT_EQ(static_cast<tcflag_t>(CLOCAL | CREAD), t.c_cflag & (CLOCAL | CREAD));
    EXPECT_EQ(0u, t.c_lflag & (ECHO | ECHONL | ICANON | ISIG | IEXTEN));
    EXPECT_EQ(0u, t.c_iflag & (ICRNL | INLCR | IGNCR | IXON | ISTRIP));
    EXPECT_EQ(0u, t.c_oflag & OPOST);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LineSettingsOverPty,
    ::testing::Values(SettingsCase{9600, 0, 0, B9600, false, false, false},
                      SettingsCase{19200, 2, 1, B19200, true, true, false},
                      SettingsCase{115200, 1, 2, B115200, true, false, false},
                      SettingsCase{1200, 0, 3, B1200, false, true, true},
                      SettingsCase{4800, 0, 4, B4800, false, false, true}),
    [](const ::testing::TestParamInfo<SettingsCase>& info) {
        return "baud" + std::to_string(info.param.baud) + "_stop" + std::to_string(info.param.stopBits) + "_parity" +
               std::to_string(info.param.parity);
    });

struct RefusedSettings {
    const char* what;
    uint32_t baud;
    uint8_t dataBits;
    uint8_t stopBits;
    uint8_t parity;
};

TEST_F(PortOverPty, SettingsTheLineCannotTakeFailTheOpen)
{
    for (const RefusedSettings& c : {RefusedSettings{"baud", 12345, 8, 0, 0}, RefusedSettings{"data bits", 9600, 9, 0, 0},
                                     RefusedSettings{"stop bits", 9600, 8, 3, 0}, RefusedSettings{"parity", 9600, 8, 0, 5}}) {
        SCOPED_TRACE(c.what);
        CPorts port;
        EXPECT_EQ(0, port.Open("COM5", c.baud, c.dataBits, c.stopBits, c.parity, 0));
        EXPECT_EQ(0, port.m_bConnected);
        EXPECT_EQ(0, port.Close());
    }
    // Each failed open let go of the device.
    CPorts port;
    EXPECT_EQ(1, port.Open("COM5", 9600, 8, 0, 0, 0));
}

TEST_F(PortOverPty, FlowControlModes)
{
    struct Row {
        uint8_t mode;
        bool before;
        bool after;
    };
    for (const Row& row : {Row{0, true, false}, Row{1, false, true}, Row{2, true, true}, Row{2, false, false},
                           Row{7, true, true}}) {
        SCOPED_TRACE(::testing::Message() << "mode " << int(row.mode) << " from " << row.before);
        termios t = SlaveSettings();
        if (row.before)
            t.c_cflag |= CRTSCTS;
        else
            t.c_cflag &= ~CRTSCTS;
        ASSERT_EQ(0, ::tcsetattr(m_pty.Master(), TCSANOW, &t));

        CPorts port;
        ASSERT_EQ(1, port.Open("COM5", 9600, 8, 0, 0, row.mode));
        EXPECT_EQ(row.after, (SlaveSettings().c_cflag & CRTSCTS) != 0);
    }
}

TEST_F(PortOverPty, AWriteGivesUpAfterItsTimeOut)
{
    // A descriptor of our own on the slave, taken before the port's
    // exclusive open, to stop the slave's output as a peer's flow control would.
    const int slave = ::open(m_pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    CPorts port;
    ASSERT_EQ(1, port.Open("COM5", 9600, 8, 0, 0, 0));
    ASSERT_EQ(0, ::tcflow(slave, TCOOFF));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0u, port.Write("abc", 3));
    // 100 ms per byte: it waited for its time-out, and then no longer.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 250ms);

    ASSERT_EQ(0, ::tcflow(slave, TCOON));
    EXPECT_EQ(3u, port.Write("def", 3));
    EXPECT_EQ((std::vector<uint8_t>{'d', 'e', 'f'}), m_pty.Receive(3, 5s));
    port.Close();
    ::close(slave);
}

double ProcessCpuSeconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

TEST_F(PortOverPty, AHungUpLineDoesNotSpin)
{
    CPorts port;
    ASSERT_EQ(1, port.Open("COM5", 9600, 8, 0, 0, 0));
    ASSERT_TRUE(m_pty.Send({7, 8, 9}));
    EXPECT_EQ((std::vector<uint8_t>{7, 8, 9}), DrainQueue(port.m_RxQueue, 3, 5s));
    // The far end goes away: from now on poll reports a hang-up at once.
    m_pty.CloseMaster();

    // A reader that spun on the hang-up would burn a whole core here.
    const double before = ProcessCpuSeconds();
    std::this_thread::sleep_for(1s);
    EXPECT_LT(ProcessCpuSeconds() - before, 0.3);

    EXPECT_EQ(1, port.m_bConnected);
    EXPECT_EQ(1, port.Close());
    EXPECT_EQ(0u, port.m_dwThreadId.load());
}

TEST_F(PortOverPty, AnIdlePortCostsNoCpu)
{
    CPorts port;
    ASSERT_EQ(1, port.Open("COM5", 9600, 8, 0, 0, 0));
    const double before = ProcessCpuSeconds();
    std::this_thread::sleep_for(500ms);
    EXPECT_LT(ProcessCpuSeconds() - before, 0.15);
}

} // namespace
