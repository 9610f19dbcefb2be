#pragma once
// duvid-sim as a separate process, driven the way a person drives it: its
// commands written to its standard input, its answers read line by line
// from its standard output. Its standard error (its trace of the bytes on
// the line, without --quiet) goes to /dev/null unless a file is named.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace duvid::testsupport {

class SimProcess {
public:
    // program: the path of duvid-sim.
    explicit SimProcess(std::string program) : m_program(std::move(program)) {}
    // Ends it as Stop() does if it still runs.
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Starts it with these arguments (the program path comes first on its
    // own), its standard error into errorFile (made anew); false when the
    // pipes or the process could not be made.
    bool Start(const std::vector<std::string>& args, const std::string& errorFile = "/dev/null");

    // One line of its standard output without the newline; empty on
    // time-out or once the output has ended.
    std::string ReadLine(std::chrono::milliseconds within = std::chrono::seconds(5));

    // Writes one command line; false when it could not all be written.
    bool Send(const std::string& line);

    // The readers' state as "show" prints it, up to its last line (the
    // card reader's error code, or with --hid the USB card reader's
    // faults); fewer lines when the output stops first, none when the
    // command could not be written. Every command sent before it has been
    // carried out once its lines are back.
    std::vector<std::string> Show();

    // Closes its standard input: from then on it serves the line until it
    // is terminated.
    void CloseInput();

    // Its exit status (128 + the signal when one ended it), or -1 when it
    // has not ended in time or was never started or already waited for.
    int Wait(std::chrono::milliseconds within = std::chrono::seconds(5));

    // SIGTERM, so that it removes its --link symlink on the way out, and
    // SIGKILL should it still run after a bounded wait.
    void Stop();

    pid_t Pid() const { return m_pid; }

private:
    std::string m_program;
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_buffer;
    // How the last line of "show" starts.
    std::string m_showEnds;
};

} // namespace duvid::testsupport
