#include "json_output_check.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace duvid::testsupport {

namespace {

// The checker: a child process that answers one line per request.
class Checker {
public:
    ~Checker()
    {
        if (m_to)
            std::fclose(m_to);  // end of its input: it ends
        if (m_from)
            std::fclose(m_from);
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
    }

    std::string Check(const std::string& stream, const std::string& text)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_started)
            Start();
        if (!m_to || !m_from)
            return "the JSON checker could not be started (" DUVID_SCHEMA_PYTHON " with python3-jsonschema)";
        const std::string request =
            nlohmann::json{{"stream", stream}, {"text", text}}.dump(-1, ' ', false,
                                                                   nlohmann::json::error_handler_t::replace) +
            "\n";
        if (std::fwrite(request.data(), 1, request.size(), m_to) != request.size() || std::fflush(m_to) != 0)
            return "the JSON checker went away";
        std::string answer;
        for (int c = std::fgetc(m_from); c != EOF && c != '\n'; c = std::fgetc(m_from))
            answer.push_back(static_cast<char>(c));
        if (answer == "ok")
            return {};
        return answer.empty() ? "the JSON checker gave no answer" : answer;
    }

private:
    void Start()
    {
        m_started = true;
        // Close-on-exec: the programs the tests start later must not hold
        // the checker's input open, or it would never see its end.
        int toChild[2];
        int fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0)
            return;
        if (::pipe2(fromChild, O_CLOEXEC) != 0) {
            ::close(toChild[0]);
            ::close(toChild[1]);
            return;
        }
        // A checker that dies must not take the test program with it.
        ::signal(SIGPIPE, SIG_IGN);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(toChild[0], 0);
            ::dup2(fromChild[1], 1);
            // Nor may the checker hold what the test has open (a simulator's
            // input, a pseudo-terminal).
            for (int fd = 3; fd < 1024; ++fd)
                ::close(fd);
            const char* argv[] = {DUVID_SCHEMA_PYTHON, DUVID_JSON_CHECKER, DUVID_SCHEMA_DIR, nullptr};
            ::execv(argv[0], const_cast<char* const*>(argv));
            ::_exit(127);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        if (m_pid < 0) {
            ::close(toChild[1]);
            ::close(fromChild[0]);
            return;
        }
        m_to = ::fdopen(toChild[1], "w");
        m_from = ::fdopen(fromChild[0], "r");
    }

    std::mutex m_mutex;
    bool m_started = false;
    pid_t m_pid = -1;
    FILE* m_to = nullptr;
    FILE* m_from = nullptr;
};

Checker& TheChecker()
{
    static Checker checker;
    return checker;
}

} // namespace

std::string JsonOutputProblem(const std::string& stream, const std::string& text)
{
    return TheChecker().Check(stream, text);
}

void ExpectJsonOutputConforms(const std::vector<std::string>& args, const std::string& out, const std::string& err)
{
    auto given = [&args](const char* option) { return std::find(args.begin(), args.end(), option) != args.end(); };
    if (!given("--json"))
        return;
    // --help and --version print text whatever else is given.
    if (given("--help") || given("-h") || given("--version"))
        return;
    EXPECT_EQ(JsonOutputProblem("stdout", out), "") << "duvid's standard output:\n" << out;
    if (given("--trace")) {
        EXPECT_EQ(JsonOutputProblem("trace", err), "") << "duvid's standard error:\n" << err;
    }
}

} // namespace duvid::testsupport
