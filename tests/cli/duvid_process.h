#pragma once
// duvid as a separate process: its arguments, its standard output and
// error (each kept in a file of its own) and its exit status.
#include <sys/types.h>

#include <string>
#include <vector>

namespace duvid::testsupport {

struct DuvidResult {
    int status = -1;  // the exit status; 128 + the signal when one ended it
    std::string out;
    std::string err;
};

class DuvidProcess {
public:
    explicit DuvidProcess(std::string program) : m_program(std::move(program)) {}
    ~DuvidProcess();
    DuvidProcess(const DuvidProcess&) = delete;
    DuvidProcess& operator=(const DuvidProcess&) = delete;

    // Starts it; extraEnv as NAME=VALUE.
    bool Start(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {});
    void Signal(int signal);
    // Waits for it to end (killing it after timeoutMs) and gives what it
    // printed. When it ended by itself, its JSON output (with --json) is
    // checked against the schema files.
    DuvidResult Wait(int timeoutMs = 60000);
    // What it has printed on stdout so far.
    std::string OutSoFar() const;
    // And on stderr.
    std::string ErrSoFar() const;

    // Start and Wait.
    static DuvidResult Run(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& extraEnv = {});

private:
    std::string m_program;
    std::vector<std::string> m_args;
    pid_t m_pid = -1;
    std::string m_outFile;
    std::string m_errFile;
};

} // namespace duvid::testsupport
