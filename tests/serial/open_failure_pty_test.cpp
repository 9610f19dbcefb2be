// Failed opens on real devices: the reason CPorts keeps, the one line it
// reports, and that another holder of the pseudo-terminal keeps what it holds.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>
#include <optional>

#include "pty_pair.h"
#include "tests/support/open_reports.h"
#include "serial/Ports.h"
#include "serial/line.h"
#include "serial/port_posix.h"
#include "tests/support/scoped_env.h"

extern char** environ;

namespace {

using duvid::serial::BusyMeans;
using duvid::serial::OpenFailureReason;

// Collects what CPorts::Open reports while the object lives.
using ReportRecorder = duvid::testsupport::OpenReports;

int OpenCom5(CPorts& port)
{
    return port.Open("COM5", 9600, 8, 0, 0, 0);
}

// Reads one byte; -1 at end of input or on error.
int ReadByte(int fd)
{
    char c;
    ssize_t r;
    do {
        r = ::read(fd, &c, 1);
    } while (r < 0 && errno == EINTR);
    return r == 1 ? static_cast<unsigned char>(c) : -1;
}

void WriteByte(int fd, char c)
{
    ssize_t r;
    do {
        r = ::write(fd, &c, 1);
    } while (r < 0 && errno == EINTR);
}

// Another program on the pseudo-terminal's slave: a child process that opens
// it as a plain terminal program would and then takes the lock or sets the
// exclusive flag, never both. It answers commands on a pipe: 'q' asks
// whether the slave's exclusive flag is set ('1' or '0'), 'c' clears it.
class OtherHolder {
public:
    enum class Takes { Lock, ExclusiveFlag };

    OtherHolder(const std::string& slavePath, Takes takes)
    {
        int toChild[2];
        int fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0)
            return;
        if (::pipe2(fromChild, O_CLOEXEC) != 0) {
            ::close(toChild[0]);
            ::close(toChild[1]);
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only async-signal-safe calls from here on. The parent's ends
            // go, so that the child sees the end of its input.
            ::close(toChild[1]);
            ::close(fromChild[0]);
            const int in = toChild[0];
            const int out = fromChild[1];
            const int fd = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY);
            const bool took = fd >= 0 && (takes == Takes::Lock ? ::flock(fd, LOCK_EX | LOCK_NB) == 0
                                                               : ::ioctl(fd, TIOCEXCL) == 0);
            WriteByte(out, took ? 'r' : 'f');
            for (int c; (c = ReadByte(in)) >= 0;) {
                if (c == 'q') {
                    int set = 0;
                    WriteByte(out, ::ioctl(fd, TIOCGEXCL, &set) != 0 ? 'e' : set ? '1' : '0');
                } else if (c == 'c') {
                    WriteByte(out, ::ioctl(fd, TIOCNXCL) == 0 ? 'k' : 'e');
                }
            }
            ::_exit(0);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        m_toChild = toChild[1];
        m_fromChild = fromChild[0];
        if (m_pid > 0)
            m_ready = ReadByte(m_fromChild) == 'r';
    }

    ~OtherHolder()
    {
        if (m_toChild >= 0)
            ::close(m_toChild);  // the child ends at the end of its input
        if (m_fromChild >= 0)
            ::close(m_fromChild);
        if (m_pid > 0) {
            int status;
            while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    OtherHolder(const OtherHolder&) = delete;
    OtherHolder& operator=(const OtherHolder&) = delete;

    bool Ready() const { return m_ready; }

    // As the holder sees the slave: '1', '0', or another byte on error.
    int ExclusiveFlag() { return Ask('q'); }
    bool ClearExclusiveFlag() { return Ask('c') == 'k'; }

private:
    int Ask(char command)
    {
        WriteByte(m_toChild, command);
        return ReadByte(m_fromChild);
    }

    pid_t m_pid = -1;
    int m_toChild = -1;
    int m_fromChild = -1;
    bool m_ready = false;
};

// The slave's exclusive flag as a fresh descriptor sees it (root only: as
// another user the open itself fails while the flag is set). -1 on error.
int ExclusiveFlagOf(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    int set = 0;
    const int r = ::ioctl(fd, TIOCGEXCL, &set);
    ::close(fd);
    return r == 0 ? (set != 0) : -1;
}

struct ProbeResult {
    int exitCode = -1;
    std::string stderrText;
};

// Runs serial_open_probe with args and collects its stderr.
ProbeResult RunProbe(const std::vector<std::string>& args)
{
    ProbeResult result;
    int err[2];
    if (::pipe2(err, O_CLOEXEC) != 0)
        return result;
    std::vector<char*> argv = {const_cast<char*>(DUVID_OPEN_PROBE)};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    pid_t pid;
    const int spawned = ::posix_spawn(&pid, DUVID_OPEN_PROBE, &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(err[1]);
    if (spawned == 0) {
        for (int c; (c = ReadByte(err[0])) >= 0;)
            result.stderrText += static_cast<char>(c);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ::close(err[0]);
    return result;
}

class OpenFailureOverPty : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_pty.Ok()) << "no pseudo-terminal"; }

    std::string Prefix() const { return "cannot open COM5 (" + m_pty.SlavePath() + "): "; }

    PtyPair m_pty;
    ReportRecorder m_reports;
};

TEST_F(OpenFailureOverPty, PathsThatAreNoSerialDevice)
{
    char file[] = "/tmp/duvid-not-a-port-XXXXXX";
    const int fd = ::mkstemp(file);
    ASSERT_GE(fd, 0);
    ::close(fd);

    struct Row {
        const char* port;
        std::string path;  // for DUVID_COM5
        OpenFailureReason reason;
        std::string line;
    };
    const Row rows[] = {
        {"COM5", "/nonexistent/com5", OpenFailureReason::NoSuchDevice,
         "cannot open COM5 (/nonexistent/com5): no such device"},
        {"LPT1", "", OpenFailureReason::NoSuchDevice, "cannot open LPT1: no such device"},
        {"COM5", "/dev/null", OpenFailureReason::NotSerialDevice, "cannot open COM5 (/dev/null): not a serial device"},
        {"COM5", file, OpenFailureReason::NotSerialDevice,
         std::string("cannot open COM5 (") + file + "): not a serial device"},
        {"COM5", "/tmp", OpenFailureReason::NotSerialDevice, "cannot open COM5 (/tmp): not a serial device"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        std::optional<duvid::testsupport::ScopedEnv> com5;
        if (!row.path.empty())
            com5.emplace(duvid::serial::kCom5PathVariable, row.path.c_str());
        m_reports.lines.clear();
        CPorts port;
        EXPECT_EQ(0, port.Open(row.port, 9600, 8, 0, 0, 0));
        EXPECT_EQ(0, port.m_bConnected);
        EXPECT_EQ(row.reason, port.LastOpenFailure().reason);
        EXPECT_EQ(row.path, port.LastOpenFailure().devicePath);
        EXPECT_EQ(std::vector<std::string>{row.line}, m_reports.lines);
    }
    ::unlink(file);
}

TEST_F(OpenFailureOverPty, AnotherHoldersExclusiveFlagRefusesTheOpenAndStays)
{
    OtherHolder holder(m_pty.SlavePath(), OtherHolder::Takes::ExclusiveFlag);
    ASSERT_TRUE(holder.Ready());

    CPorts port;
    // As root the device itself lets the open through; the port must not.
    EXPECT_EQ(0, OpenCom5(port));
    EXPECT_EQ(0, port.m_bConnected);
    EXPECT_EQ(OpenFailureReason::Busy, port.LastOpenFailure().reason);
    EXPECT_EQ(BusyMeans::ExclusiveFlag, port.LastOpenFailure().busyBy);
    EXPECT_EQ(std::vector<std::string>{Prefix() + "busy: another program holds it exclusively (TIOCEXCL)"},
              m_reports.lines);
    // Our failed attempt left the holder's flag alone.
    EXPECT_EQ('1', holder.ExclusiveFlag());

    // Once the holder lets go of the flag, the same open works.
    ASSERT_TRUE(holder.ClearExclusiveFlag());
    m_reports.lines.clear();
    EXPECT_EQ(1, OpenCom5(port));
    EXPECT_EQ(OpenFailureReason::None, port.LastOpenFailure().reason);
    EXPECT_TRUE(m_reports.lines.empty());
    EXPECT_EQ(1, port.Close());
}

TEST_F(OpenFailureOverPty, AnotherHoldersLockRefusesTheOpen)
{
    OtherHolder holder(m_pty.SlavePath(), OtherHolder::Takes::Lock);
    ASSERT_TRUE(holder.Ready());

    CPorts port;
    EXPECT_EQ(0, OpenCom5(port));
    EXPECT_EQ(OpenFailureReason::Busy, port.LastOpenFailure().reason);
    EXPECT_EQ(BusyMeans::Lock, port.LastOpenFailure().busyBy);
    EXPECT_EQ(std::vector<std::string>{Prefix() + "busy: another program holds it (flock)"}, m_reports.lines);
    // The refused open left no exclusive flag behind.
    EXPECT_EQ('0', holder.ExclusiveFlag());
}

TEST_F(OpenFailureOverPty, OurOwnExclusiveFlagGoesWithOurLine)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can look at the slave while the flag is set";
    CPorts port;
    ASSERT_EQ(1, OpenCom5(port));
    EXPECT_EQ(1, ExclusiveFlagOf(m_pty.SlavePath()));
    ASSERT_EQ(1, port.Close());
    EXPECT_EQ(0, ExclusiveFlagOf(m_pty.SlavePath()));

    // A line given up after the driver's open (settings it cannot take)
    // clears the flag too.
    EXPECT_EQ(0, port.Open("COM5", 12345, 8, 0, 0, 0));
    EXPECT_EQ(OpenFailureReason::Other, port.LastOpenFailure().reason);
    EXPECT_EQ(std::vector<std::string>{Prefix() + "line settings: Invalid argument"}, m_reports.lines);
    EXPECT_EQ(0, ExclusiveFlagOf(m_pty.SlavePath()));
}

TEST_F(OpenFailureOverPty, AnotherProcessGetsOneLineOnStderr)
{
    CPorts port;
    ASSERT_EQ(1, OpenCom5(port));
    const ProbeResult refused = RunProbe({});
    EXPECT_EQ(3, refused.exitCode);
    EXPECT_EQ("DuvidSetup: " + Prefix() + "busy: another program holds it (flock)\n", refused.stderrText);

    ASSERT_EQ(1, port.Close());
    const ProbeResult opened = RunProbe({});
    EXPECT_EQ(0, opened.exitCode);
    EXPECT_EQ("", opened.stderrText);
}

TEST_F(OpenFailureOverPty, PermissionDeniedNamesTheGroupThatMayOpen)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the slave away and drop privileges";
    const std::string nobody = "65534";

    // A group id without a name, for the fallback to the number.
    gid_t unnamed = 54321;
    while (::getgrgid(unnamed) != nullptr)
        ++unnamed;

    struct Row {
        gid_t group;
        mode_t mode;
        std::string why;
    };
    const Row rows[] = {
        {0, 0660, "permission denied; members of group 'root' may open it"},
        {unnamed, 0660, "permission denied; members of group " + std::to_string(unnamed) + " may open it"},
        // Read alone is not enough for a port.
        {0, 0640, "permission denied"},
        {0, 0600, "permission denied"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ASSERT_EQ(0, ::chown(m_pty.SlavePath().c_str(), 0, row.group));
        ASSERT_EQ(0, ::chmod(m_pty.SlavePath().c_str(), row.mode));
        const ProbeResult r = RunProbe({"--uid", nobody});
        if (r.exitCode == 4)
            GTEST_SKIP() << "cannot become user " << nobody << " here";
        EXPECT_EQ(3, r.exitCode);
        EXPECT_EQ("DuvidSetup: " + Prefix() + row.why + "\n", r.stderrText);
    }

    // A device behind a directory that the user may not search cannot be
    // looked at, let alone opened: the line names the usual group.
    char dir[] = "/tmp/duvid-private-XXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(dir));
    ASSERT_EQ(0, ::chmod(dir, 0700));
    const std::string link = std::string(dir) + "/com5";
    ASSERT_EQ(0, ::symlink(m_pty.SlavePath().c_str(), link.c_str()));
    ASSERT_EQ(0, ::chmod(m_pty.SlavePath().c_str(), 0666));
    std::optional<duvid::testsupport::ScopedEnv> com5(std::in_place, duvid::serial::kCom5PathVariable, link.c_str());
    const ProbeResult hidden = RunProbe({"--uid", nobody});
    com5.reset();
    ::unlink(link.c_str());
    ::rmdir(dir);
    EXPECT_EQ(3, hidden.exitCode);
    EXPECT_EQ("DuvidSetup: cannot open COM5 (" + link + "): permission denied; members of group 'dialout' may open it\n",
              hidden.stderrText);
}

// A process ended by a signal while it holds the port leaves no exclusive
// flag behind once it asked for that: a pseudo-terminal keeps the flag
// while its master is open, and every later open would be refused as busy.
// Without the handlers the flag stays, which is what they are for.
TEST(ReleasePortsOnSignals, ASignalClearsTheFlagBeforeTheProcessEnds)
{
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    for (const bool release : {false, true}) {
        SCOPED_TRACE(release ? "with the handlers" : "without them");
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (release)
                duvid::serial::ReleasePortsOnSignals();
            duvid::serial::OpenFailure failure;
            const auto line = duvid::serial::PosixSerialDriver().Open("COM5", {}, failure);
            WriteByte(ready[1], line ? 'y' : 'n');
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        EXPECT_EQ(ReadByte(ready[0]), 'y');
        ::close(ready[0]);
        ::kill(child, SIGTERM);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        // The flag as the next opener meets it: root's open passes it, and
        // anyone else's is refused while it is set.
        int exclusive = 1;
        const int fd = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::ioctl(fd, TIOCGEXCL, &exclusive);
            ::ioctl(fd, TIOCNXCL);
            ::close(fd);
        }
        EXPECT_EQ(exclusive != 0, !release);
    }
}

} // namespace
