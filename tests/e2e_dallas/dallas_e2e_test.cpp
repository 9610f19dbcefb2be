// DuvidSetup end to end: the real program on a private X server, driven by
// real input, against duvid-sim on a pseudo-terminal. What the page shows
// is read from the program's UI trace, what the reader holds from the
// simulator's "show". Screenshots are kept in the build folder.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gui_tools.h"

extern char** environ;

namespace duvid::guitest {
namespace {

constexpr const char* kPage = "106";
constexpr const char* kBoxCaption = "DuvidSetup";

// duvid-sim with its standard input and output on pipes.
class Simulator {
public:
    ~Simulator()
    {
        if (m_in >= 0)
            ::close(m_in);
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            ::close(m_out);
    }

    bool Start(const std::vector<std::string>& args)
    {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0)
            return false;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        for (int fd : {in[0], in[1], out[0], out[1]})
            posix_spawn_file_actions_addclose(&fa, fd);
        std::vector<char*> argv{const_cast<char*>(DUVID_SIM_PROGRAM)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int r = ::posix_spawn(&m_pid, DUVID_SIM_PROGRAM, &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        ::close(in[0]);
        ::close(out[1]);
        m_in = in[1];
        m_out = out[0];
        return r == 0;
    }

    // One line of output without its newline; empty on time-out.
    std::string ReadLine(std::chrono::milliseconds within = 5s)
    {
        const auto deadline = std::chrono::steady_clock::now() + within;
        for (;;) {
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
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char buf[512];
            const ssize_t r = ::read(m_out, buf, sizeof buf);
            if (r <= 0)
                return {};
            m_buffer.append(buf, static_cast<size_t>(r));
        }
    }

    bool Send(const std::string& line)
    {
        const std::string text = line + "\n";
        return ::write(m_in, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    // The reader's state as "show" prints it, up to its last line.
    std::vector<std::string> Show()
    {
        std::vector<std::string> lines;
        if (!Send("show"))
            return lines;
        for (;;) {
            std::string line = ReadLine();
            if (line.empty())
                return lines;
            lines.push_back(line);
            if (line.rfind("ascii mode:", 0) == 0)
                return lines;
        }
    }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_buffer;
};

class DallasEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_x = new Xvfb; }
    static void TearDownTestSuite()
    {
        delete s_x;
        s_x = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_x->Ok()) << "Xvfb did not start";
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_name = info->name();
        m_link = ::testing::TempDir() + "duvid_e2e_com5_" + std::to_string(::getpid());
        std::remove(m_link.c_str());
    }

    void TearDown() override
    {
        if (HasFailure())
            Screenshot(Display(), Picture("failure"));
        program.reset();
    }

    const std::string& Display() const { return s_x->Display(); }
    std::string Picture(const std::string& what) const
    {
        return std::string(DUVID_SCREENSHOT_DIR) + "/dallas_" + m_name + "_" + what + ".png";
    }

    // The box is traced before it is drawn: a moment for the picture.
    void PictureOfBox(const std::string& what)
    {
        std::this_thread::sleep_for(500ms);
        EXPECT_TRUE(Screenshot(Display(), Picture(what)));
    }

    void StartSimulator(const std::string& version)
    {
        ASSERT_TRUE(sim.Start({"--link", m_link, "--version", version, "--quiet"}));
        ASSERT_EQ(sim.ReadLine().rfind("/dev/", 0), 0u) << "duvid-sim did not start";
        ASSERT_EQ(sim.ReadLine().rfind("link ", 0), 0u);
    }

    // Starts DuvidSetup on the simulator's link and waits for the sheet.
    void StartProgram(int run = 1)
    {
        m_tracePath = ::testing::TempDir() + "duvid_e2e_trace_" + m_name + "_" + std::to_string(run) + ".txt";
        std::remove(m_tracePath.c_str());
        program = std::make_unique<Process>(std::vector<std::string>{DUVID_SETUP_PROGRAM},
                                            std::map<std::string, std::string>{
                                                {"DISPLAY", Display()},
                                                {"DUVID_UI_TRACE", m_tracePath},
                                                {"DUVID_COM5", m_link},
                                            });
        ASSERT_TRUE(program->Started());
        trace = std::make_unique<TraceFile>(m_tracePath);
    }

    void WaitForSheet()
    {
        ASSERT_TRUE(trace->WaitFor("window-ready", {{"window", "sheet"}}, 30s)) << "the sheet did not show";
    }

    // The page's control as last traced.
    TraceEvent Control(int id)
    {
        TraceEvent found;
        for (const TraceEvent& e : trace->Events())
            if ((e.name == "control" || e.name == "control-changed") && e.Get("window") == kPage &&
                e.Int("id") == id)
                found = e;
        return found;
    }

    // Waits until the page's control shows text.
    bool WaitForText(int id, const std::string& text, std::chrono::milliseconds within = 10s)
    {
        return trace
            ->WaitFor(
                [&](const TraceEvent& e) {
                    return (e.name == "control" || e.name == "control-changed") && e.Get("window") == kPage &&
                           e.Int("id") == id && e.Get("text") == text;
                },
                within)
            .has_value();
    }

    // A real click on the centre of the page's control.
    bool ClickAt(int id)
    {
        const TraceEvent c = Control(id);
        return !c.name.empty() && Click(Display(), c.CentreX(), c.CentreY());
    }

    // A click, and the wait until its handler has returned.
    bool ClickControl(int id)
    {
        const size_t from = trace->Size();
        if (!ClickAt(id))
            return false;
        return trace
            ->WaitFor(
                [&](const TraceEvent& e) {
                    return e.name == "handled" && e.Get("window") == kPage && e.Int("id") == id;
                },
                10s, from)
            .has_value();
    }

    // Waits for a box with this text and answers it with keys (the pointer
    // on the box: without a window manager the keyboard follows it).
    bool AnswerBox(const std::string& text, const std::string& keys, size_t from = 0)
    {
        if (!trace->WaitFor("box-shown", {{"text", text}}, 30s, from))
            return false;
        for (int tries = 0; tries < 100; ++tries) {
            auto windows = FindWindows(Display(), kBoxCaption);
            int x, y, w, h;
            if (windows.size() == 1 && WindowRect(Display(), windows[0], x, y, w, h))
                return MoveTo(Display(), x + w / 2, y + 5) && Key(Display(), keys);
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    static Xvfb* s_x;
    Simulator sim;
    std::unique_ptr<Process> program;
    std::unique_ptr<TraceFile> trace;

private:
    std::string m_name;
    std::string m_link;
    std::string m_tracePath;
};

Xvfb* DallasEndToEnd::s_x = nullptr;

TEST_F(DallasEndToEnd, SetWritesWhatThePageShowsAndThePageReadsItBack)
{
    StartSimulator("STD 2.02");
    StartProgram(1);
    WaitForSheet();
    ASSERT_FALSE(HasFailure());

    // Filled from the reader's defaults.
    EXPECT_EQ(Control(1042).Get("text"), "Dallas Version :  STD 2.02");
    EXPECT_EQ(Control(1026).Get("check"), "1");
    EXPECT_EQ(Control(1027).Get("check"), "1");
    EXPECT_EQ(Control(1038).Get("check"), "0");
    EXPECT_EQ(Control(1035).Get("enabled"), "0");
    EXPECT_EQ(Control(1048).Get("enabled"), "1");
    EXPECT_TRUE(Screenshot(Display(), Picture("read")));

    // A user-defined prefix typed in, the checksum switched on, SET.
    ASSERT_TRUE(ClickControl(1028));
    ASSERT_TRUE(trace->WaitFor("control-changed", {{"window", kPage}, {"id", "1035"}, {"enabled", "1"}}));
    ASSERT_TRUE(ClickAt(1035));
    // \xE9 is a byte above 0x7F: it comes back as the character é.
    ASSERT_TRUE(TypeText(Display(), "AB\\x0D\\xE9"));
    ASSERT_TRUE(ClickControl(1038));
    const size_t beforeSet = trace->Size();
    // SET's handler returns only once its box is answered.
    ASSERT_TRUE(ClickAt(1031));
    ASSERT_TRUE(trace->WaitFor("box-shown", {{"text", "Setup complete!"}}, 30s, beforeSet));
    PictureOfBox("set");
    ASSERT_TRUE(AnswerBox("Setup complete!", "Return", beforeSet));
    ASSERT_TRUE(trace->WaitFor("handled", {{"window", kPage}, {"id", "1031"}}, 10s, beforeSet));

    const std::vector<std::string> shown = sim.Show();
    EXPECT_THAT(shown, ::testing::Contains("dallas: on"));
    EXPECT_THAT(shown, ::testing::Contains("prefix: user (41 42 0D E9)"));
    EXPECT_THAT(shown, ::testing::Contains("suffix: default (10 03)"));
    EXPECT_THAT(shown, ::testing::Contains("removal code: on, default (00)"));
    EXPECT_THAT(shown, ::testing::Contains("checksum: on"));
    EXPECT_THAT(shown, ::testing::Contains("ascii mode: off"));

    // OK closes the program; a new run reads the new settings back.
    auto ok = trace->WaitFor("button", {{"name", "ok"}});
    ASSERT_TRUE(ok);
    ASSERT_TRUE(Click(Display(), ok->CentreX(), ok->CentreY()));
    ASSERT_EQ(program->Wait(20s), 0);

    StartProgram(2);
    WaitForSheet();
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(Control(1028).Get("check"), "1");
    EXPECT_EQ(Control(1035).Get("text"), "AB\\x0D\u00E9");
    EXPECT_EQ(Control(1035).Get("enabled"), "1");
    EXPECT_EQ(Control(1038).Get("check"), "1");
    EXPECT_TRUE(Screenshot(Display(), Picture("read_back")));
}

TEST_F(DallasEndToEnd, TestReadShowsTheBytesOfAKeyRead)
{
    StartSimulator("STD 2.02");
    StartProgram();
    WaitForSheet();
    ASSERT_FALSE(HasFailure());

    ASSERT_TRUE(ClickControl(1041));
    ASSERT_TRUE(WaitForText(1041, "STOP"));
    EXPECT_EQ(Control(1031).Get("enabled"), "0");
    EXPECT_EQ(Control(1039).Get("enabled"), "1");
    ASSERT_TRUE(sim.Send("key 0123456789ABCDEF"));
    EXPECT_TRUE(WaitForText(1039, "10 02 01 23 45 67 89 AB CD EF 10 03 "))
        << "field 1039: " << Control(1039).Get("text");
    ASSERT_TRUE(sim.Send("remove"));
    EXPECT_TRUE(WaitForText(1039, "10 02 01 23 45 67 89 AB CD EF 10 03 00 "));
    EXPECT_TRUE(Screenshot(Display(), Picture("test_read")));

    // OK while the test read runs: the page says so, stops, and the sheet
    // closes.
    const size_t beforeOk = trace->Size();
    auto ok = trace->WaitFor("button", {{"name", "ok"}});
    ASSERT_TRUE(ok);
    ASSERT_TRUE(Click(Display(), ok->CentreX(), ok->CentreY()));
    ASSERT_TRUE(AnswerBox("Dallas test read window is now working.\nIt will be closed....", "Return", beforeOk));
    auto closed = trace->WaitFor("window-closed", {{"kind", "sheet"}}, 20s, beforeOk);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->Get("result"), "1");
    EXPECT_EQ(program->Wait(20s), 0);
}

TEST_F(DallasEndToEnd, FirmwareBelow200EndsTheSheetWithCancel)
{
    StartSimulator("STD 1.50");
    StartProgram();
    const std::string message =
        "Firmware Version ERROR( STD 1.50 ).\nThis utility need the firmware version STD 2.00 or higher.\n"
        "Please update your device firmware.";
    ASSERT_TRUE(trace->WaitFor("box-shown", {{"text", message}}, 30s));
    PictureOfBox("old_firmware");
    ASSERT_TRUE(AnswerBox(message, "Return"));
    auto closed = trace->WaitFor("window-closed", {{"kind", "sheet"}}, 20s);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->Get("result"), "2");
    // The sheet never came on screen.
    EXPECT_FALSE(trace->WaitFor("window-shown", {{"kind", "sheet"}}, 0ms));
    EXPECT_EQ(program->Wait(20s), 0);
}

} // namespace
} // namespace duvid::guitest
