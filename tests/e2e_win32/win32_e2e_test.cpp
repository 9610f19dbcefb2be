// DuvidSetup.exe end to end under Wine: the Windows program on its Win32
// window layer, on a private X server (Wine's windows are X windows there),
// driven by real input, against duvid-sim on the pseudo-terminal that the
// Wine prefix maps COM5 to, and for the card reader and drawer pages
// against its USB devices on a TCP port of the loopback (DUVID_HID; Wine's
// Winsock has no AF_UNIX). What the program shows is read from its UI
// trace, what reaches the devices from the simulator's byte trace and its
// "show", "usbcard show" and "drawer show". Screenshots are kept in the
// build folder.
//
// It needs the cross-built program and a prefix made by scripts/wine-prefix:
//     DUVID_WIN32_SETUP=build-win/shell/DuvidSetup.exe WINEPREFIX=DIR win32_e2e_tests
// (scripts/test-windows runs it so); without them it is skipped.
#include <gmock/gmock.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e_fixture.h"

namespace duvid::guitest {
namespace {

using ::testing::Contains;

constexpr const char* kPage = "106";
constexpr const char* kAssistantKey =
    "HKCU\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Compatibility Assistant\\Persisted";

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The standard output of a command of the shell.
std::string CommandOutput(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// The Windows program and the simulator, for the page under test.
class Win32Program : public PageEndToEnd {
protected:
    Win32Program(std::string page, std::string pictures) : PageEndToEnd(std::move(page), std::move(pictures)) {}

    void SetUp() override
    {
        m_program = Environment("DUVID_WIN32_SETUP");
        m_prefix = Environment("WINEPREFIX");
        if (m_program.empty() || m_prefix.empty())
            GTEST_SKIP() << "needs DUVID_WIN32_SETUP (the cross-built DuvidSetup.exe) and WINEPREFIX (a prefix made "
                            "by scripts/wine-prefix); scripts/test-windows sets both";
        ASSERT_NO_FATAL_FAILURE(PageEndToEnd::SetUp());
        m_simTrace = ::testing::TempDir() + "duvid_win32_e2e_sim.txt";
        // Wine's desktop takes its display from the first program of a
        // session, and a session that began without one (console tests)
        // makes no windows: this test begins a session of its own. Its
        // server and services keep the output of the program that starts
        // them, which is kept out of the test's.
        CommandOutput("WINEPREFIX='" + m_prefix + "' wineserver -k 2>/dev/null; WINEPREFIX='" + m_prefix +
                      "' wineserver -w 2>/dev/null");
        Wine("cmd /c exit </dev/null >/dev/null 2>&1");
    }

    // The simulator on the link that the prefix maps COM5 to, tracing the
    // bytes on the line.
    void StartSimulator()
    {
        StartSim({"--link", m_prefix + "/duvid-com5", "--firmware", "STD 2.02"}, m_simTrace);
    }

    // The same, serving its USB devices too, on a free port of the
    // loopback that the program is then given in DUVID_HID; commands are
    // carried out before the program starts.
    void StartSimulatorWithUsb(const std::vector<std::string>& commands = {})
    {
        StartSim({"--link", m_prefix + "/duvid-com5", "--firmware", "STD 2.02", "--hid", "tcp:127.0.0.1:0"},
                 m_simTrace);
        ASSERT_FALSE(HasFatalFailure());
        const std::string served = sim.ReadLine();
        ASSERT_EQ(served.rfind("hid tcp:127.0.0.1:", 0), 0u) << served;
        m_hid = served.substr(4);
        for (const std::string& c : commands)
            ASSERT_TRUE(sim.Send(c));
        ASSERT_FALSE(SimShow("drawer show", "faults:").empty());
    }

    void StartWindowsProgram(const std::vector<std::string>& args = {})
    {
        std::vector<std::string> all{m_program};
        all.insert(all.end(), args.begin(), args.end());
        std::map<std::string, std::string> env{{"WINEDEBUG", "-all"}};
        if (!m_hid.empty())
            env["DUVID_HID"] = m_hid;
        StartProgram("wine", "duvid_win32_e2e_trace_" + TestName(), env, all);
    }

    // The simulator's answer to command, up to its line that starts with
    // last; every command sent before it has been carried out once it is
    // back.
    std::vector<std::string> SimShow(const std::string& command, const std::string& last)
    {
        std::vector<std::string> lines;
        if (!sim.Send(command))
            return lines;
        for (std::string line; !(line = sim.ReadLine()).empty();) {
            lines.push_back(line);
            if (line.rfind(last, 0) == 0)
                break;
        }
        return lines;
    }

    // The frames that the program wrote to the simulator so far.
    std::vector<std::string> HostFrames() const
    {
        std::vector<std::string> frames;
        std::ifstream in(m_simTrace);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("host> ", 0) == 0)
                frames.push_back(line.substr(6));
        return frames;
    }

    // The standard output of a Wine program in the prefix, on the test's
    // display.
    std::string Wine(const std::string& args) const
    {
        return CommandOutput("DISPLAY='" + Display() + "' WINEPREFIX='" + m_prefix + "' WINEDEBUG=-all wine " + args);
    }

private:
    std::string m_program;
    std::string m_prefix;
    std::string m_simTrace;
    std::string m_hid;
};

class Win32EndToEnd : public Win32Program {
protected:
    Win32EndToEnd() : Win32Program(kPage, "win32") {}
};

// One start of the program, as a technician uses it: the splash, the sheet
// over it filled from the reader, a setting changed and written with SET, a
// test read of a key, and Cancel.
TEST_F(Win32EndToEnd, ReadsSetsTestReadsAndEndsOnCancel)
{
    StartSimulator();
    // A user-defined prefix: the reading sequence asks for it too.
    ASSERT_TRUE(sim.Send("code prefix 41 42"));
    // The compatibility assistant's key, which the page marks when it exists.
    Wine("reg add \"" + std::string(kAssistantKey) + "\" /f");
    StartWindowsProgram();
    ASSERT_FALSE(HasFailure());

    // The splash alone first, then the sheet over it.
    auto splash = trace->WaitFor("window-shown", {{"kind", "dialog"}, {"window", "130"}}, 60s);
    ASSERT_TRUE(splash) << "the splash did not show";
    EXPECT_EQ(splash->Get("title"), "Vexo Duvid Setup");
    EXPECT_TRUE(Screenshot(Display(), Picture("splash")));
    size_t sheetAt = 0;
    auto sheet = trace->WaitFor("window-shown", {{"kind", "sheet"}}, 60s, 0, &sheetAt);
    ASSERT_TRUE(sheet) << "the sheet did not show";
    EXPECT_EQ(sheet->Get("title"), "Tarvik Serial Dallas Setup Utility V2.3.0.6");
    WaitForSheet(10s);
    ASSERT_FALSE(HasFatalFailure());
    auto openTimer = trace->WaitFor("timer", {{"window", "130"}, {"id", "1"}}, 0ms);
    ASSERT_TRUE(openTimer);
    EXPECT_GE(openTimer->Int("t") - splash->Int("t"), 400) << "the splash is shown alone for about 500 ms";
    EXPECT_EQ(SheetTabs(), (std::vector<std::string>{"Dallas"}));
    EXPECT_EQ(SheetButtons(), (std::vector<std::string>{"OK", "Cancel"}));

    // The reading sequence, frame by frame, in its order.
    EXPECT_EQ(HostFrames(), (std::vector<std::string>{"10 05 02 10 FF", "10 05 02 12 FF", "10 05 02 13 FF"}));
    EXPECT_EQ(Control(1042).Get("text"), "Dallas Version :  STD 2.02");
    EXPECT_EQ(Control(1028).Get("check"), "1");
    EXPECT_EQ(Control(1035).Get("text"), "AB");
    EXPECT_EQ(Control(1035).Get("enabled"), "1");
    EXPECT_EQ(Control(1035).Get("limit"), "100");
    EXPECT_EQ(Control(1048).Get("enabled"), "1");
    EXPECT_TRUE(Screenshot(Display(), Picture("sheet")));

    // The page marked the program, by its Windows path, for the assistant.
    const std::string marks = Wine("reg query \"" + std::string(kAssistantKey) + "\"");
    EXPECT_THAT(marks, ::testing::ContainsRegex("DuvidSetup\\.exe +REG_DWORD +0x1"));

    // Typed at the end of the prefix, the checksum switched on, SET.
    ASSERT_TRUE(ClickAt(1035));
    ASSERT_TRUE(Key(Display(), "End"));
    ASSERT_TRUE(TypeText(Display(), "\\x0D"));
    ASSERT_TRUE(trace->WaitFor("event", {{"kind", "change"}, {"id", "1035"}}, 10s));
    ASSERT_TRUE(ClickControl(1038));
    const size_t beforeSet = trace->Size();
    ASSERT_TRUE(ClickAt(1031));
    ASSERT_TRUE(trace->WaitFor("box-shown", {{"text", "Setup complete!"}}, 30s, beforeSet));
    EXPECT_TRUE(KeyInBox(kBoxCaption, "Return"));
    ASSERT_TRUE(trace->WaitFor("handled", {{"window", kPage}, {"id", "1031"}}, 10s, beforeSet));
    const std::vector<std::string> shown = sim.Show();
    EXPECT_THAT(shown, Contains("prefix: user (41 42 0D)"));
    EXPECT_THAT(shown, Contains("suffix: default (10 03)"));
    EXPECT_THAT(shown, Contains("checksum: on"));
    EXPECT_THAT(shown, Contains("ascii mode: off"));

    // The test read shows the bytes of a key as the reader now sends them:
    // the new prefix, the key's data, the checksum, the default suffix.
    ASSERT_TRUE(ClickControl(1041));
    ASSERT_TRUE(WaitForText(1041, "STOP"));
    ASSERT_TRUE(sim.Send("key 0123456789ABCDEF"));
    EXPECT_TRUE(WaitForText(1039, "41 42 0D 01 23 45 67 89 AB CD EF C0 10 03 "))
        << "field 1039: " << Control(1039).Get("text");
    EXPECT_TRUE(Screenshot(Display(), Picture("test_read")));
    ASSERT_TRUE(ClickControl(1041));
    ASSERT_TRUE(WaitForText(1041, "Read"));

    // Cancel: the sheet closes, the splash half a second later, and the
    // program ends.
    const size_t beforeCancel = trace->Size();
    ASSERT_TRUE(ClickSheetButton("cancel"));
    auto sheetClosed = trace->WaitFor("window-closed", {{"kind", "sheet"}}, 20s, beforeCancel);
    ASSERT_TRUE(sheetClosed);
    EXPECT_EQ(sheetClosed->Get("result"), "2");
    auto splashClosed = trace->WaitFor("window-closed", {{"kind", "dialog"}, {"window", "130"}}, 20s, beforeCancel);
    ASSERT_TRUE(splashClosed);
    const int closing = splashClosed->Int("t") - sheetClosed->Int("t");
    EXPECT_GE(closing, 450);
    EXPECT_LE(closing, 1500);
    EXPECT_EQ(program->Wait(20s), 0);
}

// Every page: the sheet moves between them only as the pages allow, and a
// page is made when its tab is first chosen.
TEST_F(Win32EndToEnd, AllPagesOpenOnDallasAndEachTabMakesItsPage)
{
    StartSimulator();
    StartWindowsProgram({"--all-pages"});
    ASSERT_FALSE(HasFailure());
    WaitForSheet(60s);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(SheetTabs(), (std::vector<std::string>{"MCR/MSR", "Dallas", "USB Drawer"}));
    const auto pagesTraced = [&] {
        std::set<std::string> pages;
        for (const TraceEvent& e : trace->Events())
            if (e.name == "control" && e.Get("window") != "130")
                pages.insert(e.Get("window"));
        return pages;
    };
    EXPECT_EQ(pagesTraced(), (std::set<std::string>{kPage}));
    // Only the Dallas page talked to the controller.
    EXPECT_EQ(HostFrames(), (std::vector<std::string>{"10 05 02 10 FF", "10 05 02 12 FF"}));

    for (const auto& [index, window] : {std::pair{2, "133"}, std::pair{0, "102"}}) {
        size_t from = 0;
        ChooseTab(index, "", window, 30s, &from);
        ASSERT_FALSE(HasFatalFailure()) << "tab " << index;
        EXPECT_TRUE(trace->WaitFor("page-shown", {{"window", window}}, 0ms, from));
    }
    EXPECT_EQ(pagesTraced(), (std::set<std::string>{"102", kPage, "133"}));
    // The drawer page searched the system's HID devices, among them Wine's
    // own virtual mouse and keyboard, and found no drawer controller.
    EXPECT_EQ(Control(1013, "133").Get("text"), "Unkonwn");
    for (int id : {1043, 1044, 1011, 1012})
        EXPECT_EQ(Control(id, "133").Get("enabled"), "0") << id;
    EXPECT_TRUE(Screenshot(Display(), Picture("all_pages")));

    // OK: the current page's rules allow it, and the program ends.
    const size_t beforeOk = trace->Size();
    ASSERT_TRUE(ClickSheetButton("ok"));
    auto closed = trace->WaitFor("window-closed", {{"kind", "sheet"}}, 20s, beforeOk);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->Get("result"), "1");
    EXPECT_EQ(program->Wait(20s), 0);
}

// A click that the user makes while a page holds the window thread waits in
// the system's queue until the page lets go; the window layer gives its
// handler the time it was made (the message's time), so a page can tell it
// from a click made afterwards (the drawer page drops such opens).
TEST_F(Win32EndToEnd, AClickQueuedWhileAPageHoldsTheWindowKeepsTheTimeItWasMade)
{
    StartSimulator();
    StartWindowsProgram({"--all-pages"});
    ASSERT_FALSE(HasFailure());
    WaitForSheet(60s);
    ASSERT_FALSE(HasFatalFailure());
    auto tab = trace->WaitFor("tab", {{"window", "sheet"}, {"index", "0"}}, 0ms);
    auto cancel = trace->WaitFor("button", {{"window", "sheet"}, {"name", "cancel"}}, 0ms);
    ASSERT_TRUE(tab && cancel);

    // The card reader page reads the reader through the controller while
    // its window is made, holding the window thread for about a second
    // (its version query alone waits 500 ms for the reply). Cancel is
    // clicked as soon as the first query of that reading is on the line.
    const size_t framesBefore = HostFrames().size();
    const size_t from = trace->Size();
    ASSERT_TRUE(Click(Display(), tab->CentreX(), tab->CentreY()));
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (HostFrames().size() == framesBefore && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    ASSERT_GT(HostFrames().size(), framesBefore) << "the card reader page did not read";
    ASSERT_TRUE(Click(Display(), cancel->CentreX(), cancel->CentreY()));

    size_t readyAt = 0;
    const auto ready = trace->WaitFor("window-ready", {{"window", "102"}}, 30s, from, &readyAt);
    ASSERT_TRUE(ready);
    const auto pressed = trace->WaitFor("event", {{"kind", "cancel"}, {"window", "sheet"}}, 20s, from);
    ASSERT_TRUE(pressed);
    ASSERT_TRUE(pressed->Has("age"));
    // Handled once the page was ready, and made before that.
    EXPECT_GE(pressed->Int("t"), ready->Int("t"));
    EXPECT_LT(pressed->Int("t") - pressed->Int("age"), ready->Int("t"))
        << "handled at " << pressed->Int("t") << " ms, " << pressed->Int("age") << " ms after it was made";
    EXPECT_TRUE(Screenshot(Display(), Picture("queued_cancel")));
    EXPECT_EQ(program->Wait(20s), 0);
}

// The card reader page over USB: the tab searches the HID devices through
// the socket client on Winsock, reads the USB reader's settings report, and
// SET writes what the page shows inside the reader's setup.
class Win32CardReaderEndToEnd : public Win32Program {
protected:
    Win32CardReaderEndToEnd() : Win32Program("102", "win32_cardreader") {}

    static constexpr int kSet = 1, kTrack1 = 1003, kStartSentinel1 = 1007, kVersion = 1013, kPair23 = 1017,
                         kErrorCode = 1023;
};

TEST_F(Win32CardReaderEndToEnd, OverUsbThePageReadsTheReaderAndSetWritesIt)
{
    StartSimulatorWithUsb({"usbcard release 2A05"});
    StartWindowsProgram({"--all-pages"});
    ASSERT_FALSE(HasFailure());
    WaitForSheet(60s);
    ChooseTab(0, "MCR/MSR", Page(), 30s);
    ASSERT_FALSE(HasFatalFailure());

    // The USB version text, and the settings from the USB settings report.
    EXPECT_EQ(Control(kVersion).Get("text"), "USB 2.A05");
    EXPECT_EQ(Control(kStartSentinel1).Get("text"), "%");
    EXPECT_EQ(Control(kErrorCode).Get("text"), "E");
    EXPECT_EQ(Control(kSet).Get("enabled"), "1");
    EXPECT_FALSE(trace->WaitFor("box-shown", {}, 0ms));
    EXPECT_TRUE(Screenshot(Display(), Picture("read")));

    // Pair 2/3, "#" typed after the error code, SET.
    ASSERT_TRUE(ClickControl(kPair23));
    EXPECT_EQ(Control(kTrack1).Get("enabled"), "0");
    ASSERT_TRUE(ClickAt(kErrorCode));
    ASSERT_TRUE(Key(Display(), "End"));
    const size_t beforeTyping = trace->Size();
    ASSERT_TRUE(TypeText(Display(), "#"));
    ASSERT_TRUE(trace->WaitFor("handled", {{"window", Page()}, {"id", "1023"}, {"kind", "change"}}, 10s, beforeTyping));
    const size_t beforeSet = trace->Size();
    ASSERT_TRUE(ClickAt(kSet));
    ASSERT_TRUE(trace->WaitFor("box-shown", {{"text", "Setup complete!"}}, 60s, beforeSet));
    ASSERT_TRUE(KeyInBox(kBoxCaption, "Return"));
    ASSERT_TRUE(Handled(kSet, beforeSet));
    EXPECT_TRUE(Screenshot(Display(), Picture("set")));

    const std::vector<std::string> shown = SimShow("usbcard show", "usb card reader faults:");
    EXPECT_THAT(shown, Contains("usb card reader: plugged in, release 0x2A05 (USB 2.A05), setup closed, "
                                "ignored commands 0"));
    EXPECT_THAT(shown, Contains("usb card reader: pair 2/3, tracks 1 2 3"));
    EXPECT_THAT(shown, Contains("usb card reader error code: on, \"E#\""));
    EXPECT_EQ(Control(kSet).Get("enabled"), "1");
}

// The USB drawer page: the controller's version, the status poll following
// the controller, the supply voltage, an open, and a second open that
// waits while the first one's charge runs and goes out once it is over.
class Win32DrawerEndToEnd : public Win32Program {
protected:
    Win32DrawerEndToEnd() : Win32Program("133", "win32_drawer") {}

    static constexpr int kVersion = 1013, kDrawer1Open = 1043, kDrawer2Open = 1044, kSet12V = 1011,
                         kSet24V = 1012, kSupply = 1045, kStatus = 1046;

    std::vector<std::string> DrawerShow() { return SimShow("drawer show", "faults:"); }
};

TEST_F(Win32DrawerEndToEnd, VersionStatusSupplyAndAnOpenThatWaitsForTheCharge)
{
    StartSimulatorWithUsb({"drawer release 2A05", "drawer charging 3000"});
    StartWindowsProgram({"--all-pages"});
    ASSERT_FALSE(HasFailure());
    WaitForSheet(60s);
    ChooseTab(2, "USB Drawer", Page(), 30s);
    ASSERT_FALSE(HasFatalFailure());

    EXPECT_EQ(Control(kVersion).Get("text"), "USB 2.A05");
    for (int id : {kDrawer1Open, kDrawer2Open, kSet12V, kSet24V})
        EXPECT_EQ(Control(id).Get("enabled"), "1") << id;
    EXPECT_TRUE(WaitForText(kStatus, "CLOSED-Ready")) << Control(kStatus).Get("text");
    EXPECT_TRUE(WaitForText(kSupply, "12V")) << Control(kSupply).Get("text");

    // What changes at the controller shows at a later poll.
    size_t from = trace->Size();
    ASSERT_TRUE(sim.Send("drawer open 2"));
    EXPECT_TRUE(WaitForText(kStatus, "OPEN-Ready", from));
    EXPECT_TRUE(Screenshot(Display(), Picture("status")));
    ASSERT_TRUE(sim.Send("drawer close 2"));
    from = trace->Size();
    EXPECT_TRUE(WaitForText(kStatus, "CLOSED-Ready", from));

    // The supply command reaches the controller.
    from = trace->Size();
    ASSERT_TRUE(ClickAt(kSet24V));
    ASSERT_TRUE(Handled(kSet24V, from));
    EXPECT_TRUE(WaitForText(kSupply, "24V", from));
    EXPECT_THAT(DrawerShow(), Contains("supply: 24V"));

    // Drawer 1 opens, and its charge begins.
    from = trace->Size();
    ASSERT_TRUE(ClickAt(kDrawer1Open));
    const auto first = Handled(kDrawer1Open, from);
    ASSERT_TRUE(first);
    ASSERT_TRUE(WaitForText(kStatus, "OPEN-Charging", from));

    // Drawer 2's open waits while the controller charges.
    from = trace->Size();
    ASSERT_TRUE(ClickAt(kDrawer2Open));
    ASSERT_TRUE(trace->WaitFor("event", {{"window", Page()}, {"id", std::to_string(kDrawer2Open)}}, 10s, from));
    const std::vector<std::string> during = DrawerShow();
    EXPECT_THAT(during, Contains("drawer 2: closed"));
    EXPECT_THAT(during, Contains("output reports: 2, last 00 01 01"));
    EXPECT_TRUE(Screenshot(Display(), Picture("charging")));

    const auto second = Handled(kDrawer2Open, from);
    ASSERT_TRUE(second);
    // Held until the charge that the first open started had run its 3 s.
    EXPECT_GE(second->Int("t") - first->Int("t"), 2800);
    const std::vector<std::string> after = DrawerShow();
    EXPECT_THAT(after, Contains("drawer 2: open"));
    EXPECT_THAT(after, Contains("output reports: 3, last 00 02 01"));
    EXPECT_THAT(after, Contains("opens ignored while charging: 0, unknown commands: 0"));
    // The next poll reads the new charge: the label reads as before, and is
    // not set again.
    EXPECT_TRUE(trace->WaitFor("timer", {{"window", Page()}, {"id", "1"}}, 10s, trace->Size()));
    EXPECT_EQ(Control(kStatus).Get("text"), "OPEN-Charging");
    EXPECT_TRUE(Screenshot(Display(), Picture("opened")));
}

} // namespace
} // namespace duvid::guitest
