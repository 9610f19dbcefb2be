/*
 * Runs a program as a child process, with its standard input from /dev/null and its output and
 * error going to temporary files, which unlike pipes do not stall it when nobody reads. Start
 * makes the files and forks, Wait polls until the child ends and then reads them, and the
 * destructor kills a child not waited for and deletes the files. The shared state is m_pid, above
 * zero only while a child is still to be reaped.
 */
#include "duvid_process.h"

#include "json_output_check.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace duvid::testsupport {
namespace {

std::string TempFile(const char* what)
{
    std::string name = std::string("/tmp/duvid-cli-") + what + "-XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd >= 0)
        ::close(fd);
    return name;
}

std::string ReadAll(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

DuvidProcess::~DuvidProcess()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (!m_outFile.empty())
        ::unlink(m_outFile.c_str());
    if (!m_errFile.empty())
        ::unlink(m_errFile.c_str());
}

bool DuvidProcess::Start(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv)
{
    m_outFile = TempFile("out");
    m_errFile = TempFile("err");
    m_args = args;
    // All strings are in place before their pointers are taken, as a growing vector could move
    // them; execv needs the null at the end.
    std::vector<std::string> all{m_program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    m_pid = ::fork();
    if (m_pid < 0)
        return false;
    if (m_pid == 0) {
        const int out = ::open(m_outFile.c_str(), O_WRONLY | O_TRUNC);
        const int err = ::open(m_errFile.c_str(), O_WRONLY | O_TRUNC);
        const int in = ::open("/dev/null", O_RDONLY);
        // _exit leaves without flushing stdio buffers copied from the parent, which would print
        // their text twice.
        if (out < 0 || err < 0 || in < 0)
            ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // putenv keeps the pointer itself, which stays good until execv as extraEnv outlives the
        // call; only the child's environment changes.
        for (const std::string& e : extraEnv)
            ::putenv(const_cast<char*>(e.c_str()));
        ::execv(m_program.c_str(), argv.data());
        ::_exit(127);
    }
    return true;
}

void DuvidProcess::Signal(int signal)
{
    if (m_pid > 0)
        ::kill(m_pid, signal);
}

std::string DuvidProcess::OutSoFar() const
{
    return ReadAll(m_outFile);
}

std::string DuvidProcess::ErrSoFar() const
{
    return ReadAll(m_errFile);
}

DuvidResult DuvidProcess::Wait(int timeoutMs)
{
    DuvidResult r;
    if (m_pid <= 0)
        return r;
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid)
            break;
        if (std::chrono::steady_clock::now() > until) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Once reaped, the number may go to another process, so neither Signal nor the destructor may
    // use it again.
    m_pid = -1;
    // Exit code 3 gives 3, a SIGKILL (9) gives 137.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = ReadAll(m_outFile);
    r.err = ReadAll(m_errFile);
    // Output cut off by a kill is no output of duvid's to hold to the schema.
    if (WIFEXITED(status))
        ExpectJsonOutputConforms(m_args, r.out, r.err);
    return r;
}

DuvidResult DuvidProcess::Run(const std::string& program, const std::vector<std::string>& args,
                              const std::vector<std::string>& extraEnv)
{
    DuvidProcess p(program);
    if (!p.Start(args, extraEnv))
        return {};
    return p.Wait();
}

} // namespace duvid::testsupport
