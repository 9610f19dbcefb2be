// DuvidSetup with --all-pages end to end: the real program on a private X
// server, driven by real input, its USB drawer page against the drawer
// controller that duvid-sim serves on its HID socket (and, for the test
// without a controller, against this machine's own HID devices through
// hidapi). What the page shows is read from the program's UI trace, what
// the controller got from the simulator's "drawer show". Screenshots are
// kept in the build folder.
#include <dirent.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e_fixture.h"

namespace duvid::guitest {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;

constexpr const char* kPage = "133";
constexpr int kVersion = 1013, kDrawer1Open = 1043, kDrawer2Open = 1044, kSet12V = 1011, kSet24V = 1012,
              kSupply = 1045, kStatus = 1046, kReadStart = 1047;

class DrawerEndToEnd : public PageEndToEnd {
protected:
    DrawerEndToEnd() : PageEndToEnd(kPage, "drawer") {}

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(PageEndToEnd::SetUp());
        const std::string stem = ::testing::TempDir() + "duvid_drawer_e2e_" + std::to_string(::getpid());
        m_link = stem + "_com5";
        m_socket = stem + "_hid";
        std::remove(m_link.c_str());
        std::remove(m_socket.c_str());
    }

    // The simulator with the controller's settings given as commands.
    void StartSimulator(const std::vector<std::string>& commands = {})
    {
        StartSim({"--link", m_link, "--hid", m_socket, "--quiet"});
        ASSERT_FALSE(HasFatalFailure());
        ExpectUsbService(m_socket);
        for (const std::string& c : commands)
            ASSERT_TRUE(sim.Send(c));
        ASSERT_FALSE(DrawerShow().empty());
    }

    // The controller's state; every command sent before it has been
    // carried out once its lines are back.
    std::vector<std::string> DrawerShow()
    {
        std::vector<std::string> lines;
        if (!sim.Send("drawer show"))
            return lines;
        for (std::string line; !(line = sim.ReadLine()).empty();) {
            lines.push_back(line);
            if (line.rfind("faults:", 0) == 0)
                break;
        }
        return lines;
    }

    void StartAllPages(const std::map<std::string, std::string>& env)
    {
        GuiProgramTest::StartProgram(DUVID_SETUP_PROGRAM, "duvid_drawer_e2e_trace_" + TestName(), ProgramEnvironment(env),
                                     {"--all-pages"});
        WaitForSheet();
    }

    void StartAgainstSimulator() { StartAllPages({{"DUVID_COM5", m_link}, {"DUVID_HID", m_socket}}); }

    void ChooseDrawerTab() { ChooseTab(2, "USB Drawer", kPage, 20s); }

    std::string m_link;
    std::string m_socket;
};

TEST_F(DrawerEndToEnd, TheDrawerTabShowsTheVersionAndStatusTheControllerReports)
{
    StartSimulator({"drawer release 2A05", "drawer open 2", "drawer supply 24"});
    StartAgainstSimulator();
    ASSERT_FALSE(HasFailure());

    // Every page, the Dallas page shown; the drawer page not yet created.
    EXPECT_THAT(SheetTabs(), ElementsAre("MCR/MSR", "Dallas", "USB Drawer"));
    EXPECT_TRUE(trace->WaitFor("control", {{"window", "106"}}, 0ms));
    EXPECT_FALSE(trace->WaitFor("control", {{"window", kPage}}, 0ms));
    EXPECT_TRUE(Screenshot(Display(), Picture("all_pages")));

    ChooseDrawerTab();
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(Control(kVersion).Get("text"), "USB 2.A05");
    for (int id : {kDrawer1Open, kDrawer2Open, kSet12V, kSet24V})
        EXPECT_EQ(Control(id).Get("enabled"), "1") << id;
    EXPECT_EQ(Control(kReadStart).Get("visible"), "0");

    // The first poll, about two seconds after the page came up.
    EXPECT_TRUE(WaitForText(kStatus, "OPEN-Ready")) << Control(kStatus).Get("text");
    // The supply label is set just after the status label, in the same
    // poll: its trace line may still be on its way.
    EXPECT_TRUE(WaitForText(kSupply, "24V")) << Control(kSupply).Get("text");
    EXPECT_TRUE(Screenshot(Display(), Picture("status")));

    // What changes at the controller shows at a later poll.
    size_t from = trace->Size();
    ASSERT_TRUE(sim.Send("drawer close 2"));
    ASSERT_TRUE(sim.Send("drawer supply 12"));
    EXPECT_TRUE(WaitForText(kStatus, "CLOSED-Ready", from));
    EXPECT_TRUE(WaitForText(kSupply, "12V", from));

    // The supply commands reach the controller.
    from = trace->Size();
    ASSERT_TRUE(ClickAt(kSet24V));
    ASSERT_TRUE(Handled(kSet24V, from));
    EXPECT_TRUE(WaitForText(kSupply, "24V", from));
    EXPECT_THAT(DrawerShow(), Contains("supply: 24V"));
}

TEST_F(DrawerEndToEnd, AnOpenWhileChargingGoesOutOnlyWhenTheChargeHasEnded)
{
    StartSimulator({"drawer charging 3000"});
    StartAgainstSimulator();
    ChooseDrawerTab();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(WaitForText(kStatus, "CLOSED-Ready"));

    size_t from = trace->Size();
    ASSERT_TRUE(ClickAt(kDrawer1Open));
    const auto first = Handled(kDrawer1Open, from);
    ASSERT_TRUE(first);
    ASSERT_TRUE(WaitForText(kStatus, "OPEN-Charging"));

    from = trace->Size();
    ASSERT_TRUE(ClickAt(kDrawer2Open));
    ASSERT_TRUE(trace->WaitFor("event", {{"window", kPage}, {"id", std::to_string(kDrawer2Open)}}, 10s, from));
    // The page is in its wait: the controller has had the first open only.
    std::vector<std::string> during = DrawerShow();
    EXPECT_THAT(during, Contains("drawer 2: closed"));
    EXPECT_THAT(during, Contains("output reports: 1, last 00 01 01"));
    EXPECT_TRUE(Screenshot(Display(), Picture("charging")));

    const auto second = Handled(kDrawer2Open, from);
    ASSERT_TRUE(second);
    // Held until the charge that the first open started had run its 3 s.
    EXPECT_GE(second->Int("t") - first->Int("t"), 2800);
    const std::vector<std::string> after = DrawerShow();
    EXPECT_THAT(after, Contains("drawer 2: open"));
    EXPECT_THAT(after, Contains("output reports: 2, last 00 02 01"));
    EXPECT_THAT(after, Contains("opens ignored while charging: 0, unknown commands: 0"));
    // The next poll reads the new charge: the label reads as before, and is
    // not set again.
    EXPECT_TRUE(trace->WaitFor("timer", {{"window", kPage}, {"id", "1"}}, 10s, trace->Size()));
    EXPECT_EQ(Control(kStatus).Get("text"), "OPEN-Charging");
}

TEST_F(DrawerEndToEnd, AClickMadeDuringTheWaitIsNotReplayedAfterIt)
{
    // Drawer 1's open starts a charge of 9 s. Drawer 2's open waits 5 s for
    // it and gives up; a second click on it, made 1.1 s into that wait, is
    // held by the toolkit until the wait is over, and must not start
    // another wait that would open the drawer when the charge ends.
    StartSimulator({"drawer charging 9000"});
    StartAgainstSimulator();
    ChooseDrawerTab();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(WaitForText(kStatus, "CLOSED-Ready"));

    size_t from = trace->Size();
    ASSERT_TRUE(ClickAt(kDrawer1Open));
    ASSERT_TRUE(Handled(kDrawer1Open, from));
    const auto chargeStarted = std::chrono::steady_clock::now();

    from = trace->Size();
    ASSERT_TRUE(ClickAt(kDrawer2Open));
    auto matchClick = [&](const TraceEvent& e) {
        return e.name == "event" && e.Get("window") == kPage && e.Int("id") == kDrawer2Open;
    };
    size_t firstAt = 0;
    const auto first = trace->WaitFor(matchClick, 10s, from, &firstAt);
    ASSERT_TRUE(first);
    std::this_thread::sleep_for(1100ms);
    ASSERT_TRUE(ClickAt(kDrawer2Open));
    const auto firstDone = Handled(kDrawer2Open, firstAt);
    ASSERT_TRUE(firstDone);
    EXPECT_GE(firstDone->Int("t") - first->Int("t"), 4900) << "the wait gives up after 5 s";
    EXPECT_LE(firstDone->Int("t") - first->Int("t"), 6000);

    // The queued click reaches the page once the wait is over, made
    // seconds before it was handled, and returns at once.
    size_t secondAt = 0;
    const auto second = trace->WaitFor(matchClick, 10s, firstAt + 1, &secondAt);
    ASSERT_TRUE(second);
    EXPECT_GE(second->Int("age"), 3000) << "the event time of a click queued during the wait";
    const auto secondDone = Handled(kDrawer2Open, secondAt);
    ASSERT_TRUE(secondDone);
    EXPECT_LE(secondDone->Int("t") - second->Int("t"), 500);

    // Past the end of the charge, drawer 2 is still shut: no open went out.
    std::this_thread::sleep_until(chargeStarted + 10s);
    const std::vector<std::string> shown = DrawerShow();
    EXPECT_THAT(shown, Contains("drawer 2: closed"));
    EXPECT_THAT(shown, Contains("output reports: 1, last 00 01 01"));
    EXPECT_TRUE(WaitForText(kStatus, "OPEN-Ready", secondAt));
    EXPECT_TRUE(Screenshot(Display(), Picture("after_queued_click")));

    // A click made now, with the charge over, opens drawer 2.
    from = trace->Size();
    ASSERT_TRUE(ClickAt(kDrawer2Open));
    ASSERT_TRUE(Handled(kDrawer2Open, from));
    EXPECT_THAT(DrawerShow(), Contains("drawer 2: open"));
}

// Only where the controller is a whole USB device that can be pulled out
// (the VM of tests/vm, DUVID_E2E_USBIP): the socket seam has no unplug.
TEST_F(DrawerEndToEnd, AControllerPulledOutDuringThePollLeavesTheLastStatusAndThePageAnswers)
{
    if (!std::getenv("DUVID_E2E_USBIP"))
        GTEST_SKIP() << "needs the controller as a USB device (tests/vm)";
    StartSimulator({"drawer supply 24"});
    StartAgainstSimulator();
    ChooseDrawerTab();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(WaitForText(kStatus, "CLOSED-Ready"));
    ASSERT_TRUE(WaitForText(kSupply, "24V"));

    DetachAll();
    // The poll runs on, each read failing: the labels keep the last good
    // read's texts.
    const size_t from = trace->Size();
    EXPECT_TRUE(trace->WaitFor("timer", {{"window", kPage}, {"id", "1"}}, 10s, from));
    EXPECT_TRUE(trace->WaitFor("timer", {{"window", kPage}, {"id", "1"}}, 10s, trace->Size()));
    EXPECT_EQ(Control(kStatus).Get("text"), "CLOSED-Ready");
    EXPECT_EQ(Control(kSupply).Get("text"), "24V");
    // The page still answers, and an open reaches no drawer.
    ASSERT_TRUE(ClickControl(kDrawer1Open));
    EXPECT_THAT(DrawerShow(), Contains("drawer 1: closed"));
    EXPECT_TRUE(Screenshot(Display(), Picture("pulled_out")));
}

TEST_F(DrawerEndToEnd, WithoutAControllerTheLabelReadsUnkonwnAndTheButtonsAreDisabled)
{
    // This machine's own HID devices, through hidapi.
    if (OurHidDevicePresent())
        GTEST_SKIP() << "a HID device of vendor 1C8A is present";
    StartAllPages({{"DUVID_COM5", "/nonexistent/duvid-com5"}});
    ChooseDrawerTab();
    ASSERT_FALSE(HasFailure());

    EXPECT_EQ(Control(kVersion).Get("text"), "Unkonwn");
    for (int id : {kDrawer1Open, kDrawer2Open, kSet12V, kSet24V})
        EXPECT_EQ(Control(id).Get("enabled"), "0") << id;
    EXPECT_EQ(Control(kReadStart).Get("visible"), "0");
    // The poll runs on, and the labels stay empty.
    const size_t from = trace->Size();
    EXPECT_TRUE(trace->WaitFor("timer", {{"window", kPage}, {"id", "1"}}, 10s, from));
    EXPECT_TRUE(trace->WaitFor("timer", {{"window", kPage}, {"id", "1"}}, 10s, trace->Size()));
    EXPECT_EQ(Control(kStatus).Get("text"), "");
    EXPECT_EQ(Control(kSupply).Get("text"), "");
    EXPECT_FALSE(trace->WaitFor("box-shown", {}, 0ms));
    EXPECT_TRUE(Screenshot(Display(), Picture("no_controller")));
}

} // namespace
} // namespace duvid::guitest
