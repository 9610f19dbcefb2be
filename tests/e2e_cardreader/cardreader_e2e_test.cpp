// DuvidSetup with --all-pages end to end on its MCR/MSR tab: the real
// program on a private X server, driven by real input, its card reader page
// against the card reader that duvid-sim serves behind the controller on a
// pseudo-terminal, or as a USB device on its HID socket. What the page
// shows is read from the program's UI trace, what the reader keeps from the
// simulator's "show" and "usbcard show". Screenshots are kept in the build
// folder.
#include <dirent.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <cctype>
#include <chrono>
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

constexpr const char* kPage = "102";
constexpr int kSet = 1, kSetDefault = 2, kUseEndSentinel = 1001, kTrack1 = 1003, kTrack3 = 1005, kStartSentinel1 = 1007,
              kEndSentinel1 = 1010, kVersion = 1013, kPair23 = 1017, kCr1 = 1018, kCr3 = 1020,
              kErrorCode = 1023;

class CardReaderEndToEnd : public PageEndToEnd {
protected:
    CardReaderEndToEnd() : PageEndToEnd(kPage, "cardreader") {}

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(PageEndToEnd::SetUp());
        const std::string stem = ::testing::TempDir() + "duvid_card_e2e_" + std::to_string(::getpid());
        m_link = stem + "_com5";
        m_socket = stem + "_hid";
        std::remove(m_link.c_str());
        std::remove(m_socket.c_str());
    }

    void StartSimulator(const std::vector<std::string>& args)
    {
        std::vector<std::string> all{"--link", m_link};
        all.insert(all.end(), args.begin(), args.end());
        all.push_back("--quiet");
        StartSim(all);
    }

    void StartAllPages(const std::map<std::string, std::string>& env)
    {
        GuiProgramTest::StartProgram(DUVID_SETUP_PROGRAM, "duvid_card_e2e_trace_" + TestName(), ProgramEnvironment(env),
                                     {"--all-pages"});
        WaitForSheet();
    }

    // The MCR/MSR tab; its page reads the reader before it shows.
    void ChooseCardReaderTab() { ChooseTab(0, "MCR/MSR", kPage, 30s); }

    // Presses a button whose handler ends with "Setup complete!", answers
    // it and waits for the handler to return.
    void SetAndConfirm(int button, const std::string& picture, const std::string& question = "")
    {
        const size_t from = trace->Size();
        ASSERT_TRUE(ClickAt(button));
        if (!question.empty()) {
            ASSERT_TRUE(AnswerBox(question, "Return", from));  // Yes is the default button
        }
        ASSERT_TRUE(trace->WaitFor("box-shown", {{"text", "Setup complete!"}}, 60s, from));
        PictureOfBox(picture);
        ASSERT_TRUE(AnswerBox("Setup complete!", "Return", from));
        ASSERT_TRUE(trace->WaitFor("handled", {{"window", kPage}, {"id", std::to_string(button)}}, 10s, from));
    }

    // The USB card reader's state; every command sent before it has been
    // carried out once its lines are back.
    std::vector<std::string> UsbCardShow()
    {
        std::vector<std::string> lines;
        if (!sim.Send("usbcard show"))
            return lines;
        for (std::string line; !(line = sim.ReadLine()).empty();) {
            lines.push_back(line);
            if (line.rfind("usb card reader faults:", 0) == 0)
                break;
        }
        return lines;
    }

    std::string m_link;
    std::string m_socket;
};

TEST_F(CardReaderEndToEnd, OverTheSerialLinkSetWritesWhatThePageShows)
{
    // Without DUVID_HID the page searches this machine's own HID devices.
    if (OurHidDevicePresent())
        GTEST_SKIP() << "a HID device of vendor 1C8A is present";
    // The Dallas page, shown first, reads the same firmware version and
    // takes 2.00 on: the simulator's own version serves both pages.
    StartSimulator({});
    StartAllPages({{"DUVID_COM5", m_link}});
    ChooseCardReaderTab();
    ASSERT_FALSE(HasFailure());

    // Read from the simulated reader's factory state, pair 1/2.
    EXPECT_EQ(Control(kVersion).Get("text"), " STD 2.02");
    EXPECT_EQ(Control(kStartSentinel1).Get("text"), "%");
    EXPECT_EQ(Control(kErrorCode).Get("text"), "E");
    EXPECT_EQ(Control(kTrack3).Get("check"), "1");
    EXPECT_EQ(Control(kTrack3).Get("enabled"), "0");
    EXPECT_EQ(Control(kCr3).Get("enabled"), "0");
    EXPECT_EQ(Control(kSet).Get("enabled"), "1");
    EXPECT_FALSE(trace->WaitFor("box-shown", {}, 0ms));
    EXPECT_TRUE(Screenshot(Display(), Picture("read")));

    // Pair 2/3, end sentinels off, "#" typed after the code, SET.
    ASSERT_TRUE(ClickControl(kPair23));
    EXPECT_EQ(Control(kTrack1).Get("enabled"), "0");
    EXPECT_EQ(Control(kCr1).Get("enabled"), "0");
    ASSERT_TRUE(ClickControl(kUseEndSentinel));
    EXPECT_EQ(Control(kEndSentinel1).Get("enabled"), "0");
    ASSERT_TRUE(ClickAt(kErrorCode));
    ASSERT_TRUE(Key(Display(), "End"));
    const size_t beforeTyping = trace->Size();
    ASSERT_TRUE(TypeText(Display(), "#"));
    ASSERT_TRUE(trace->WaitFor("handled", {{"window", kPage}, {"id", "1023"}, {"kind", "change"}}, 10s, beforeTyping));
    SetAndConfirm(kSet, "set");
    ASSERT_FALSE(HasFailure());

    const std::vector<std::string> shown = sim.Show();
    EXPECT_THAT(shown, Contains("card reader: pair 2/3, tracks 1 2 3"));
    EXPECT_THAT(shown, Contains("card reader start sentinels: on, % ; ;"));
    EXPECT_THAT(shown, Contains("card reader end sentinels: off, ? ? ?"));
    EXPECT_THAT(shown, Contains("card reader carriage return: after 2"));
    EXPECT_THAT(shown, Contains("card reader error code: on, \"E#\""));
    // Done: the progress bar back at 0, the buttons usable again.
    EXPECT_EQ(Control(kSet).Get("enabled"), "1");
}

TEST_F(CardReaderEndToEnd, OverUsbSetDefaultIsWrittenInsideTheSetup)
{
    StartSimulator({"--hid", m_socket});
    ExpectUsbService(m_socket);
    ASSERT_TRUE(sim.Send("usbcard release 2A05"));
    ASSERT_FALSE(UsbCardShow().empty());
    StartAllPages({{"DUVID_COM5", m_link}, {"DUVID_HID", m_socket}});
    ChooseCardReaderTab();
    ASSERT_FALSE(HasFailure());

    // The USB version text, and the settings from the USB settings report.
    EXPECT_EQ(Control(kVersion).Get("text"), "USB 2.A05");
    EXPECT_EQ(Control(kStartSentinel1).Get("text"), "%");
    EXPECT_EQ(Control(kErrorCode).Get("text"), "E");
    EXPECT_EQ(Control(kTrack3).Get("enabled"), "0");
    EXPECT_FALSE(trace->WaitFor("box-shown", {}, 0ms));
    EXPECT_TRUE(Screenshot(Display(), Picture("read")));

    // Pair 2/3, then the factory settings for it.
    ASSERT_TRUE(ClickControl(kPair23));
    SetAndConfirm(kSetDefault, "set_default", "All setting will change to factory setting.\nAre you agree?");
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(trace->WaitFor("box-closed", {{"answer", "yes"}}, 0ms));

    const std::vector<std::string> shown = UsbCardShow();
    EXPECT_THAT(shown, Contains("usb card reader: plugged in, release 0x2A05 (USB 2.A05), setup closed, "
                                "ignored commands 0"));
    EXPECT_THAT(shown, Contains("usb card reader: pair 2/3, tracks 1 2 3"));
    EXPECT_THAT(shown, Contains("usb card reader carriage return: after 2 3"));
    EXPECT_THAT(shown, Contains("usb card reader error code: on, \"E\""));
    EXPECT_EQ(Control(kSet).Get("enabled"), "1");
}

} // namespace
} // namespace duvid::guitest
