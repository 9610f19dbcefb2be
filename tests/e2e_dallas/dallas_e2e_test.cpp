// DuvidSetup end to end: the real program on a private X server, driven by
// real input, against duvid-sim on a pseudo-terminal. What the page shows
// is read from the program's UI trace, what the reader holds from the
// simulator's "show". Screenshots are kept in the build folder.
#include <unistd.h>

#include <gmock/gmock.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "e2e_fixture.h"

namespace duvid::guitest {
namespace {

constexpr const char* kPage = "106";

class DallasEndToEnd : public PageEndToEnd {
protected:
    DallasEndToEnd() : PageEndToEnd(kPage, "dallas") {}

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(PageEndToEnd::SetUp());
        m_link = ::testing::TempDir() + "duvid_e2e_com5_" + std::to_string(::getpid());
        std::remove(m_link.c_str());
    }

    void StartSimulator(const std::string& version) { StartSim({"--link", m_link, "--firmware", version, "--quiet"}); }

    // Starts DuvidSetup on the simulator's link.
    void StartProgram(int run = 1)
    {
        GuiProgramTest::StartProgram(DUVID_SETUP_PROGRAM,
                                     "duvid_e2e_trace_" + TestName() + "_" + std::to_string(run),
                                     {{"DUVID_COM5", m_link}});
    }

private:
    std::string m_link;
};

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

TEST_F(DallasEndToEnd, ACodeLongerThanTheFieldIsShownWholeAndSetNamesTheLimit)
{
    // 30 control bytes read back are 120 characters "\x01": more than the
    // 100 that may be typed, but the field shows them, and SET stops at the
    // limit message with nothing written.
    StartSimulator("STD 2.02");
    std::string code = "code prefix";
    std::string shownCode, storedCode;
    for (int i = 0; i < 30; ++i) {
        code += " 01";
        shownCode += "\\x01";
        storedCode += i ? " 01" : "01";
    }
    ASSERT_TRUE(sim.Send(code));
    StartProgram();
    WaitForSheet();
    ASSERT_FALSE(HasFailure());

    EXPECT_EQ(Control(1028).Get("check"), "1");
    EXPECT_EQ(Control(1035).Get("text"), shownCode);
    EXPECT_EQ(Control(1035).Get("enabled"), "1");
    EXPECT_EQ(Control(1035).Get("limit"), "100");
    ASSERT_TRUE(ClickControl(1038));  // not taken: it comes after the field

    const size_t beforeSet = trace->Size();
    ASSERT_TRUE(ClickAt(1031));
    ASSERT_TRUE(trace->WaitFor("box-shown", {{"text", "Enter no more than 100 characters."}}, 30s, beforeSet));
    PictureOfBox("limit");
    ASSERT_TRUE(AnswerBox("Enter no more than 100 characters.", "Return", beforeSet));
    ASSERT_TRUE(trace->WaitFor("handled", {{"window", kPage}, {"id", "1031"}}, 10s, beforeSet));
    EXPECT_FALSE(trace->WaitFor("box-shown", {{"text", "Setup complete!"}}, 0ms, beforeSet));

    // The field has the focus (its text selected), and the limit holds
    // typing only: at the end of the text a character more is refused,
    // deleting one is not.
    const TraceEvent field = Control(1035);
    ASSERT_TRUE(MoveTo(Display(), field.CentreX(), field.CentreY()));
    ASSERT_TRUE(Key(Display(), "End"));
    const auto changes = [&] {
        size_t n = 0;
        for (size_t i = beforeSet; i < trace->Events().size(); ++i) {
            const TraceEvent& e = trace->Events()[i];
            n += e.name == "event" && e.Get("kind") == "change" && e.Get("id") == "1035";
        }
        return n;
    };
    ASSERT_TRUE(TypeText(Display(), "x"));
    ASSERT_TRUE(Key(Display(), "BackSpace"));
    ASSERT_TRUE(trace->WaitFor("event", {{"kind", "change"}, {"id", "1035"}}, 10s, beforeSet));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(changes(), 1u);
    EXPECT_TRUE(Screenshot(Display(), Picture("after_limit")));

    const std::vector<std::string> shown = sim.Show();
    EXPECT_THAT(shown, ::testing::Contains("prefix: user (" + storedCode + ")"));
    EXPECT_THAT(shown, ::testing::Contains("checksum: off"));
}

// "User define" gives its code field the focus, as on Windows: the text
// stays unselected, so what is typed next goes after it, not over it.
TEST_F(DallasEndToEnd, TheFocusThatUserDefineGivesLeavesTheCodeUnselected)
{
    StartSimulator("STD 2.02");
    ASSERT_TRUE(sim.Send("code prefix 41 42"));
    StartProgram();
    WaitForSheet();
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(Control(1035).Get("text"), "AB");

    ASSERT_TRUE(ClickControl(1027));
    ASSERT_TRUE(trace->WaitFor("control-changed", {{"window", kPage}, {"id", "1035"}, {"enabled", "0"}}));
    const size_t from = trace->Size();
    ASSERT_TRUE(ClickControl(1028));
    ASSERT_TRUE(trace->WaitFor("control-changed", {{"window", kPage}, {"id", "1035"}, {"enabled", "1"}}, 10s, from));
    ASSERT_TRUE(trace->WaitFor("handled", {{"window", kPage}, {"id", "1028"}}, 10s, from));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(TypeText(Display(), "C"));
    ASSERT_TRUE(trace->WaitFor("event", {{"kind", "change"}, {"id", "1035"}}, 10s, from));
    EXPECT_TRUE(Screenshot(Display(), Picture("user_define_typed")));
    // What the field holds, as SET writes it.
    const size_t beforeSet = trace->Size();
    ASSERT_TRUE(ClickAt(1031));
    ASSERT_TRUE(trace->WaitFor("box-shown", {{"text", "Setup complete!"}}, 30s, beforeSet));
    ASSERT_TRUE(AnswerBox("Setup complete!", "Return", beforeSet));
    ASSERT_TRUE(trace->WaitFor("handled", {{"window", kPage}, {"id", "1031"}}, 10s, beforeSet));
    EXPECT_THAT(sim.Show(), ::testing::Contains("prefix: user (41 42 43)"));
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
