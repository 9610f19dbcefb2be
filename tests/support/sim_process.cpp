/*
 * Runs a child program with its standard input and output on two pipes and its standard error in a
 * file. Start must succeed before the other calls are of use; Send then writes commands, and
 * ReadLine cuts the output into lines through a buffer that outlives each call. Show combines the
 * two. A process id of -1 means there is no child to wait for or signal, which lets Wait and Stop
 * be called again harmlessly.
 */
#include "sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

extern char** environ;

namespace duvid::testsupport {

using namespace std::chrono_literals;

SimProcess::~SimProcess()
{
    CloseInput();
    Stop();
    // Closed last, so the child can still write while it shuts down.
    if (m_out >= 0)
        ::close(m_out);
}

bool SimProcess::Start(const std::vector<std::string>& args, const std::string& errorFile)
{
    // With its USB devices, "show" ends with the USB card reader's lines.
    const bool usb = std::find(args.begin(), args.end(), "--hid") != args.end();
    m_showEnds = usb ? "usb card reader faults:" : "card reader error code:";
    int in[2], out[2];
    if (::pipe(in) != 0)
        return false;
    if (::pipe(out) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return false;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Runs after the two dup2 actions, in the order added. If the child kept its copy of in[1],
    // its input would not end when CloseInput closes ours.
    for (int fd : {in[0], in[1], out[0], out[1]})
        posix_spawn_file_actions_addclose(&fa, fd);
    std::vector<char*> argv{m_program.data()};
    std::vector<std::string> argCopy = args;
    for (std::string& a : argCopy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int r = ::posix_spawn(&m_pid, m_program.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (r != 0)
        m_pid = -1;
    ::close(in[0]);
    ::close(out[1]);
    m_in = in[1];
    m_out = out[0];
    return r == 0;
}

std::string SimProcess::ReadLine(std::chrono::milliseconds within)
{
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
        // One read may bring several lines: from "a\nb\nc" this call returns "a", the next "b",
        // and "c" waits for its newline.
        const size_t nl = m_buffer.find('\n');
        if (nl != std::string::npos) {
            std::string line = m_buffer.substr(0, nl);
            m_buffer.erase(0, nl + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return {};
        pollfd p{m_out, POLLIN, 0};
        // A time-out or an interrupted poll goes back to the deadline check, which ends the loop.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buf[512];
        const ssize_t r = ::read(m_out, buf, sizeof buf);
        if (r <= 0)
            return {};
        m_buffer.append(buf, static_cast<size_t>(r));
    }
}

bool SimProcess::Send(const std::string& line)
{
    const std::string text = line + "\n";
    return ::write(m_in, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

std::vector<std::string> SimProcess::Show()
{
    std::vector<std::string> lines;
    if (!Send("show"))
        return lines;
    for (;;) {
        std::string line = ReadLine();
        if (line.empty())
            return lines;
        lines.push_back(line);
        // Matches only at the start of the line, so whatever value follows the label does not
        // matter.
        if (line.rfind(m_showEnds, 0) == 0)
            return lines;
    }
}

void SimProcess::CloseInput()
{
    if (m_in >= 0)
        ::close(m_in);
    m_in = -1;
}

int SimProcess::Wait(std::chrono::milliseconds within)
{
    // Once reaped there is nothing to wait for, and waitpid(-1) would reap
    // some other child of the test.
    if (m_pid <= 0)
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid) {
            m_pid = -1;
            // Exit status 3 gives 3; death by SIGTERM (15) gives 143.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(10ms);
    }
    return -1;
}

void SimProcess::Stop()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    // Death by the signal counts as ended too, since 143 is not negative.
    if (Wait(5s) >= 0)
        return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

} // namespace duvid::testsupport
