// duvid-sim as a person (or the GUI tests) runs it: a separate process on a
// pseudo-terminal, commands on its standard input, a host that writes the
// frames by hand.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim_process.h"

namespace {

using duvid::testsupport::SimProcess;
using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

// The host end, writing and reading frames by hand.
class HandHost {
public:
    explicit HandHost(const std::string& path)
    {
        m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_fd < 0)
            return;
        termios t{};
        ::tcgetattr(m_fd, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(m_fd, TCSANOW, &t);
    }
    ~HandHost()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool Ok() const { return m_fd >= 0; }

    void Write(const Bytes& bytes) { ASSERT_EQ(::write(m_fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }

    // Reads until want bytes came or the time is up.
    Bytes Read(size_t want, std::chrono::milliseconds within = 3s)
    {
        Bytes got;
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (got.size() < want && std::chrono::steady_clock::now() < deadline) {
            pollfd p{m_fd, POLLIN, 0};
            ::poll(&p, 1, 20);
            uint8_t buf[256];
            const ssize_t r = ::read(m_fd, buf, sizeof buf);
            if (r > 0)
                got.insert(got.end(), buf, buf + r);
        }
        return got;
    }

private:
    int m_fd = -1;
};

const Bytes kVersionQuery{0x10, 0x05, 0x02, 0x10, 0xFF};
const Bytes kVersion202{0x06, 0x10, 0x02, 0x56, 0x53, 0x54, 0x44, 0x20, 0x32, 0x2E, 0x30, 0x32, 0xCD, 0x10, 0x03};

class Program : public testing::Test {
protected:
    void SetUp() override
    {
        char dir[] = "/tmp/duvid-sim-test-XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        m_dir = dir;
        link = m_dir + "/com5";
    }
    void TearDown() override
    {
        // Ended first, so that it removes its own link on the way out.
        sim.Stop();
        ::unlink(link.c_str());
        ::rmdir(m_dir.c_str());
    }

    // Starts it with a link and reads its first two lines.
    void StartLinked(std::vector<std::string> extra = {})
    {
        std::vector<std::string> args{"--link", link, "--quiet"};
        args.insert(args.end(), extra.begin(), extra.end());
        ASSERT_TRUE(sim.Start(args));
        device = sim.ReadLine();
        ASSERT_EQ(device.rfind("/dev/pts/", 0), 0u) << device;
        ASSERT_EQ(sim.ReadLine(), "link " + link + " -> " + device);
        char target[256] = {};
        ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0);
        EXPECT_EQ(device, target);
    }

    // A command to it; one that cannot be written ends the test.
    void Send(const std::string& line) { ASSERT_TRUE(sim.Send(line)) << "writing to duvid-sim: " << line; }

    // The lines of "show", always eight so that a short answer fails an
    // expectation instead of reading past the end. Its output also tells
    // that every command sent before it has been carried out.
    std::vector<std::string> Show()
    {
        std::vector<std::string> lines = sim.Show();
        lines.resize(8);
        return lines;
    }

    bool LinkExists() const
    {
        struct stat st{};
        return ::lstat(link.c_str(), &st) == 0;
    }

    std::string m_dir;
    std::string link;
    std::string device;
    SimProcess sim{DUVID_SIM_PROGRAM};
};

TEST_F(Program, AnswersFramesWrittenByHandAcrossReopenings)
{
    StartLinked();
    for (int opening = 0; opening < 3; ++opening) {
        HandHost host(link);
        ASSERT_TRUE(host.Ok());
        host.Write(kVersionQuery);
        EXPECT_EQ(host.Read(kVersion202.size()), kVersion202) << "opening " << opening;
        host.Write({0x10, 0x05, 0x02, 0x17, 0x02, 0x41, 0x42});
        EXPECT_EQ(host.Read(1), Bytes{0x06});
        host.Write({0x10, 0x05, 0x02, 0x13, 0xFF});
        EXPECT_EQ(host.Read(10), (Bytes{0x06, 0x10, 0x02, 0x50, 0x02, 0x41, 0x42, 0x83, 0x10, 0x03}));
    }
    Send("quit");
    EXPECT_EQ(sim.Wait(), 0);
    EXPECT_FALSE(LinkExists());
}

TEST_F(Program, TakesCommandsOnStandardInput)
{
    StartLinked({"--firmware", "STD 2.00"});
    HandHost host(link);
    ASSERT_TRUE(host.Ok());
    host.Write(kVersionQuery);
    const Bytes v = host.Read(15);
    ASSERT_EQ(v.size(), 15u);
    EXPECT_EQ(std::string(v.begin() + 4, v.begin() + 12), "STD 2.00");

    Send("version STD 2.10");
    Send("key 0123456789ABCDEF");
    EXPECT_EQ(host.Read(12), (Bytes{0x10, 0x02, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x10, 0x03}));
    host.Write(kVersionQuery);
    const Bytes v2 = host.Read(15);
    ASSERT_EQ(v2.size(), 15u);
    EXPECT_EQ(std::string(v2.begin() + 4, v2.begin() + 12), "STD 2.10");

    Send("fault silence on");
    EXPECT_EQ(Show()[1], "faults: silence");
    host.Write({0x10, 0x05, 0x02, 0x16, 0xFF});
    EXPECT_EQ(host.Read(1, 300ms), Bytes{});
    Send("fault clear");
    Send("fault noise 2");
    EXPECT_EQ(Show()[1], "faults: noise 2");
    host.Write({0x10, 0x05, 0x02, 0x16, 0xFF});
    EXPECT_EQ(host.Read(3), (Bytes{0x15, 0x15, 0x06}));
    EXPECT_EQ(Show()[2], "dallas: off");

    Send("bogus");
    EXPECT_EQ(sim.ReadLine().rfind("error: unknown command: bogus", 0), 0u);
    Send("quit");
    EXPECT_EQ(sim.Wait(), 0);
}

TEST_F(Program, TimingFaultsRunOnItsClockAndStopWhenCleared)
{
    StartLinked();
    HandHost host(link);
    ASSERT_TRUE(host.Ok());

    Send("fault lateack 400");
    EXPECT_EQ(Show()[1], "faults: lateack 400");
    host.Write({0x10, 0x05, 0x02, 0x16, 0xFF});
    EXPECT_EQ(host.Read(1, 250ms), Bytes{});
    EXPECT_EQ(host.Read(1, 1s), Bytes{0x06});

    Send("fault clear");
    Send("fault stream 100");
    EXPECT_EQ(Show()[1], "faults: stream 100");
    const Bytes noise = host.Read(1000, 500ms);
    EXPECT_GE(noise.size(), 30u);
    EXPECT_LE(noise.size(), 70u);
    EXPECT_EQ(noise, Bytes(noise.size(), 0x15));
    Send("fault clear");
    EXPECT_EQ(Show()[1], "faults: none");
    host.Read(1000, 50ms);  // what was on its way
    EXPECT_EQ(host.Read(1, 300ms), Bytes{});
}

TEST_F(Program, KeepsServingAfterItsInputEndsUntilTerminated)
{
    StartLinked();
    sim.CloseInput();
    HandHost host(link);
    ASSERT_TRUE(host.Ok());
    host.Write(kVersionQuery);
    EXPECT_EQ(host.Read(kVersion202.size()), kVersion202);
    ::kill(sim.Pid(), SIGTERM);
    EXPECT_EQ(sim.Wait(), 0);
    EXPECT_FALSE(LinkExists());
}

TEST_F(Program, IdleWithoutAHostItDoesNotSpin)
{
    StartLinked();
    {
        // A host came and went: the master now reports a hang-up.
        HandHost host(link);
        ASSERT_TRUE(host.Ok());
        host.Write(kVersionQuery);
        ASSERT_EQ(host.Read(kVersion202.size()).size(), kVersion202.size());
    }
    auto cpuTicks = [this] {
        std::ifstream stat("/proc/" + std::to_string(sim.Pid()) + "/stat");
        std::string s((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        std::istringstream rest(s.substr(s.rfind(')') + 2));
        std::string field;
        long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14)
                utime = std::stol(field);
            if (i == 15)
                stime = std::stol(field);
        }
        return utime + stime;
    };
    const long before = cpuTicks();
    std::this_thread::sleep_for(1s);
    const long used = cpuTicks() - before;
    // A spinning loop would use about a second (100 ticks); resting between
    // looks at the master costs next to nothing.
    EXPECT_LT(used, 30) << "ticks of CPU in one idle second";
    // And it still answers the next host.
    HandHost host(link);
    host.Write(kVersionQuery);
    EXPECT_EQ(host.Read(kVersion202.size()), kVersion202);
}

TEST_F(Program, NeverReplacesAFileThatIsNotALink)
{
    {
        std::ofstream f(link);
        f << "keep me";
    }
    ASSERT_TRUE(sim.Start({"--link", link, "--quiet"}));
    EXPECT_EQ(sim.Wait(), 1);
    std::ifstream f(link);
    std::string content;
    std::getline(f, content);
    EXPECT_EQ(content, "keep me");
}

TEST_F(Program, ReplacesAStaleLink)
{
    ASSERT_EQ(::symlink("/dev/pts/nonexistent", link.c_str()), 0);
    StartLinked();
    Send("quit");
    EXPECT_EQ(sim.Wait(), 0);
}

// A second simulator given a running one's link and socket leaves both
// alone and says why; the running one goes on serving, and removes them
// when it ends. A simulator that was killed leaves them stale, and the
// next one takes them.
TEST_F(Program, ASecondSimulatorLeavesARunningOnesLinkAndSocketAlone)
{
    const std::string socket = m_dir + "/hid.sock";
    const std::string errors = m_dir + "/second.err";
    auto exists = [](const std::string& path) {
        struct stat st{};
        return ::lstat(path.c_str(), &st) == 0;
    };
    StartLinked({"--hid", socket});
    ASSERT_EQ(sim.ReadLine(), "hid " + socket);

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--link", link, "--quiet"}, {"--hid", socket, "--quiet"}}) {
        SimProcess second{DUVID_SIM_PROGRAM};
        ASSERT_TRUE(second.Start(args, errors));
        EXPECT_EQ(second.Wait(), 1);
        std::ifstream f(errors);
        std::stringstream said;
        said << f.rdbuf();
        EXPECT_NE(said.str().find("of a running duvid-sim"), std::string::npos) << said.str();
        EXPECT_NE(said.str().find("; stop that one, or give another path"), std::string::npos)
            << said.str();
    }
    // The first one's, untouched, and still answering.
    char target[256] = {};
    ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(device, target);
    ASSERT_TRUE(exists(socket));
    {
        HandHost host(link);
        host.Write(kVersionQuery);
        EXPECT_EQ(host.Read(kVersion202.size()), kVersion202);
    }
    EXPECT_EQ(Show()[0].empty(), false);

    // Killed, it leaves both behind; the next one takes them over.
    ::kill(sim.Pid(), SIGKILL);
    sim.Wait();
    ASSERT_TRUE(exists(link));
    ASSERT_TRUE(exists(socket));
    SimProcess next{DUVID_SIM_PROGRAM};
    ASSERT_TRUE(next.Start({"--link", link, "--hid", socket, "--quiet"}));
    const std::string nextDevice = next.ReadLine();
    EXPECT_EQ(next.ReadLine(), "link " + link + " -> " + nextDevice);
    EXPECT_EQ(next.ReadLine(), "hid " + socket);
    // Ended by SIGTERM, and given the time to end on its own (a sanitizer
    // build takes seconds), so that it removes what it made.
    ::kill(next.Pid(), SIGTERM);
    EXPECT_EQ(next.Wait(std::chrono::seconds(60)), 0);
    EXPECT_FALSE(exists(link));
    EXPECT_FALSE(exists(socket));
}

// Started in the background of an interactive shell, its standard input is
// the terminal: reading it would have the shell stop the simulator. It
// reads commands from a terminal only when --commands - asks for it.
TEST_F(Program, ATerminalOnStandardInputIsReadOnlyWhenAsked)
{
    for (const bool asked : {false, true}) {
        SCOPED_TRACE(asked);
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
        ASSERT_GE(terminal, 0);
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::dup2(terminal, STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDERR_FILENO);
            if (asked)
                ::execl(DUVID_SIM_PROGRAM, DUVID_SIM_PROGRAM, "--quiet", "--commands", "-", static_cast<char*>(nullptr));
            else
                ::execl(DUVID_SIM_PROGRAM, DUVID_SIM_PROGRAM, "--quiet", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(terminal);
        ::close(out[1]);
        // Up once it has printed its device.
        pollfd p{out[0], POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 5000), 1);
        const char quit[] = "quit\n";
        ASSERT_EQ(::write(master, quit, sizeof quit - 1), static_cast<ssize_t>(sizeof quit - 1));
        int status = 0;
        pid_t ended = 0;
        for (int i = 0; i < 40 && ended == 0; ++i) {
            std::this_thread::sleep_for(50ms);
            ended = ::waitpid(pid, &status, WNOHANG);
        }
        if (asked) {
            EXPECT_EQ(ended, pid) << "quit typed on the terminal did not end it";
        } else {
            EXPECT_EQ(ended, 0) << "it read the terminal";
            ::kill(pid, SIGTERM);
            ::waitpid(pid, &status, 0);
        }
        ::close(out[0]);
        ::close(master);
    }
}

TEST_F(Program, HelpAndBadArguments)
{
    {
        SimProcess help{DUVID_SIM_PROGRAM};
        ASSERT_TRUE(help.Start({"--help"}));
        EXPECT_EQ(help.ReadLine().rfind("Usage: duvid-sim", 0), 0u);
        EXPECT_EQ(help.Wait(), 0);
    }
    SimProcess bad{DUVID_SIM_PROGRAM};
    ASSERT_TRUE(bad.Start({"--frobnicate"}));
    EXPECT_EQ(bad.Wait(), 2);
}

// --version alone is the simulator's own version; followed by a text that is
// no option, it is the old spelling of --firmware.
TEST_F(Program, VersionIsItsOwnAndFirmwareIsTheReadersText)
{
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--version"}, {"--quiet", "--version", "--help"}}) {
        SimProcess own{DUVID_SIM_PROGRAM};
        ASSERT_TRUE(own.Start(args));
        EXPECT_EQ(own.ReadLine(), "duvid-sim " DUVID_VERSION_TEXT);
        EXPECT_EQ(own.Wait(), 0);
    }
    for (const char* option : {"--firmware", "--version"}) {
        SimProcess reader{DUVID_SIM_PROGRAM};
        ASSERT_TRUE(reader.Start({"--quiet", option, "STD 1.99"}));
        HandHost host(reader.ReadLine());
        ASSERT_TRUE(host.Ok()) << option;
        host.Write(kVersionQuery);
        const Bytes v = host.Read(15);
        ASSERT_EQ(v.size(), 15u) << option;
        EXPECT_EQ(std::string(v.begin() + 4, v.begin() + 12), "STD 1.99") << option;
    }
}

} // namespace
