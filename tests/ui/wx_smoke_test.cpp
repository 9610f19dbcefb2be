// The wx backend end to end: a small program on a private X server, what it
// shows read from its UI trace, and real clicks and keys through XTEST.
#include <gmock/gmock.h>

#include <thread>

#include "gui_tools.h"

namespace duvid::guitest {
namespace {

using ::testing::ElementsAre;

// Each test runs its own instance of the program, with a trace named after the test. Input goes in
// as real clicks and keys at positions read from the trace, and the effects are read back from the
// same trace.
class WxSmokeTest : public GuiProgramTest {
protected:
    void SetUp() override
    {
        // A fatal failure inside a called function leaves only that function; this macro stops
        // SetUp too, before it uses a program or trace that is not there.
        ASSERT_NO_FATAL_FAILURE(GuiProgramTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(StartProgram(DUVID_SMOKE_PROGRAM, "duvid_ui_trace_" + TestName()));
        ASSERT_TRUE(trace->WaitFor("window-ready", {{"window", "9201"}}, 20s)) << "the dialog did not show";
    }

    // The last "control" line of a control (the snapshot when shown).
    TraceEvent Control(const std::string& window, int id)
    {
        // The loop keeps overwriting the match, so a sheet opened again gives its newest
        // positions. With no match the event stays default, with an empty name.
        TraceEvent found;
        for (const auto& e : trace->Events())
            if (e.name == "control" && e.Get("window") == window && e.Int("id") == id)
                found = e;
        return found;
    }

    bool ClickControl(const std::string& window, int id)
    {
        TraceEvent c = Control(window, id);
        // The empty name of a control that was not found fails here, before a click lands at
        // meaningless coordinates.
        return !c.name.empty() && Click(Display(), c.CentreX(), c.CentreY());
    }

    // Closes the top-level window with this title as its close box does.
    bool CloseBox(const std::string& title)
    {
        auto windows = FindWindows(Display(), title);
        // Demands exactly one match, so a missing window or an ambiguous title returns false and
        // closes nothing.
        return windows.size() == 1 && SendDeleteWindow(Display(), windows[0]);
    }
};

TEST_F(WxSmokeTest, ShowsTheTemplateAndRunsTheHandlerOfAClickedCheckBox)
{
    TraceEvent shown = *trace->WaitFor("window-shown", {{"window", "9201"}});
    EXPECT_EQ(shown.Get("title"), "Smoke dialog");
    EXPECT_EQ(shown.Get("kind"), "dialog");
    TraceEvent box = Control("9201", 1001);
    EXPECT_EQ(box.Get("kind"), "checkbox");
    EXPECT_EQ(box.Get("text"), "Enable");
    EXPECT_EQ(box.Get("check"), "0");
    EXPECT_EQ(Control("9201", 1010).Get("limit"), "5");
    // Placed inside the window, in template order from the top.
    EXPECT_GT(box.Int("x"), shown.Int("x"));
    EXPECT_LT(box.Int("y"), Control("9201", 1020).Int("y"));

    size_t at = 0;
    ASSERT_TRUE(ClickControl("9201", 1001));
    ASSERT_TRUE(trace->WaitFor("handled", {{"kind", "clicked"}, {"id", "1001"}}, 10s, 0, &at));
    auto label = trace->WaitFor("control-changed", {{"id", "1022"}}, 1s);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->Get("text"), "On");

    ASSERT_TRUE(CloseBox("Smoke dialog"));
    EXPECT_TRUE(trace->WaitFor("window-closed", {{"window", "9201"}, {"result", "2"}}));
    // main returns the result of DoModal, so the exit code repeats the IDCANCEL of the trace line
    // above.
    EXPECT_EQ(program->Wait(10s), 2);
}

TEST_F(WxSmokeTest, SheetHasOneTabAndOkCancelAndClosesEveryWay)
{
    // Position in the trace of the last event matched. Later waits start from it, so that a line
    // from an earlier sheet cannot satisfy them.
    size_t from = 0;
    ASSERT_TRUE(ClickControl("9201", 1020));
    ASSERT_TRUE(trace->WaitFor("window-ready", {{"window", "sheet"}}, 10s, from, &from));
    auto shown = trace->WaitFor("window-shown", {{"kind", "sheet"}});
    EXPECT_EQ(shown->Get("title"), "Smoke sheet");
    EXPECT_THAT(SheetTabs(), ElementsAre("Smoke page"));
    EXPECT_THAT(SheetButtons(), ElementsAre("OK", "Cancel"));
    // The page was initialised from its members: "Second" checked.
    EXPECT_EQ(Control("9202", 1003).Get("check"), "1");
    EXPECT_EQ(Control("9202", 1002).Get("check"), "0");

    // OK.
    auto ok = *trace->WaitFor("button", {{"name", "ok"}});
    ASSERT_TRUE(Click(Display(), ok.CentreX(), ok.CentreY()));
    ASSERT_TRUE(trace->WaitFor("window-closed", {{"kind", "sheet"}, {"result", "1"}}, 10s, from, &from));
    // OnSheet writes this label after DoModal has returned, so the search starts at the sheet's
    // closing line.
    auto result = trace->WaitFor("control-changed", {{"id", "1023"}}, 5s, from);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->Get("text"), "sheet 1 page text");

    // The close box: Cancel.
    ASSERT_TRUE(ClickControl("9201", 1020));
    // The + 1 steps past the closing event that the last wait matched.
    ASSERT_TRUE(trace->WaitFor("window-ready", {{"window", "sheet"}}, 10s, from + 1, &from));
    ASSERT_TRUE(CloseBox("Smoke sheet"));
    ASSERT_TRUE(trace->WaitFor("window-closed", {{"kind", "sheet"}, {"result", "2"}}, 10s, from, &from));

    // EndDialog from the page ends the sheet with its result.
    ASSERT_TRUE(ClickControl("9201", 1020));
    ASSERT_TRUE(trace->WaitFor("window-ready", {{"window", "sheet"}}, 10s, from + 1, &from));
    // Clicks kEnd on the page, whose handler passes IDOK to EndDialog; hence result 1 though OK
    // was not pressed.
    ASSERT_TRUE(ClickControl("9202", 1025));
    ASSERT_TRUE(trace->WaitFor("window-closed", {{"kind", "sheet"}, {"result", "1"}}, 10s, from, &from));

    ASSERT_TRUE(CloseBox("Smoke dialog"));
    EXPECT_EQ(program->Wait(10s), 2);
}

TEST_F(WxSmokeTest, BoxesAreCaptionedWithTheProgramAndAnswered)
{
    size_t from = 0;
    ASSERT_TRUE(ClickControl("9201", 1024));
    auto box = trace->WaitFor("box-shown", {}, 10s, from, &from);
    ASSERT_TRUE(box);
    // The caption comes from the executable's file name, so renaming the smoke program breaks this
    // and the KeyInBox calls.
    EXPECT_EQ(box->Get("caption"), "duvid_ui_wx_smoke");
    EXPECT_EQ(box->Get("text"), "Continue?");
    EXPECT_EQ(box->Get("type"), "yesno");
    // Return presses the default button, Yes.
    ASSERT_TRUE(KeyInBox("duvid_ui_wx_smoke", "Return"));
    ASSERT_TRUE(trace->WaitFor("box-closed", {{"answer", "yes"}}, 10s, from, &from));
    auto answer = trace->WaitFor("control-changed", {{"id", "1023"}}, 5s, from);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->Get("text"), "answer yes");

    ASSERT_TRUE(ClickControl("9201", 1024));
    ASSERT_TRUE(trace->WaitFor("box-shown", {}, 10s, from + 1, &from));
    // The box has no Cancel button; Escape counts as No.
    ASSERT_TRUE(KeyInBox("duvid_ui_wx_smoke", "Escape"));
    ASSERT_TRUE(trace->WaitFor("box-closed", {{"answer", "no"}}, 10s, from, &from));

    ASSERT_TRUE(CloseBox("Smoke dialog"));
    EXPECT_EQ(program->Wait(10s), 2);
}

TEST_F(WxSmokeTest, TypingStopsAtTheLimit)
{
    // "abc" in a field of 5: two more characters go in, the rest not.
    size_t from = 0;
    ASSERT_TRUE(ClickControl("9201", 1010));
    // The click can leave the caret anywhere in "abc"; End moves it behind the c, so that the
    // typed characters are appended.
    ASSERT_TRUE(Key(Display(), "End"));
    ASSERT_TRUE(TypeText(Display(), "defgh"));
    EXPECT_TRUE(trace->WaitFor("control-changed", {{"id", "1026"}, {"text", "abcde"}}, 10s, from, &from));
    // Gives the refused f, g and h time to arrive. Without the pause a late "abcdef" could come
    // after the check and go unseen.
    std::this_thread::sleep_for(300ms);
    std::string last;
    // Takes the newest echo: the wait above proves that "abcde" appeared, this that nothing
    // replaced it.
    for (const auto& e : trace->Events())
        if (e.name == "control-changed" && e.Get("id") == "1026")
            last = e.Get("text");
    EXPECT_EQ(last, "abcde");

    ASSERT_TRUE(CloseBox("Smoke dialog"));
    EXPECT_EQ(program->Wait(10s), 2);
}

TEST_F(WxSmokeTest, AMultiLineEditTakesEnterAsANewLine)
{
    EXPECT_EQ(Control("9201", 1012).Get("multiline"), "1");
    EXPECT_EQ(Control("9201", 1010).Get("multiline"), "0");
    size_t from = 0;
    ASSERT_TRUE(ClickControl("9201", 1012));
    ASSERT_TRUE(TypeText(Display(), "one"));
    ASSERT_TRUE(Key(Display(), "Return"));
    ASSERT_TRUE(TypeText(Display(), "two"));
    // The line break must come back as a single "\n".
    auto echo = trace->WaitFor("control-changed", {{"id", "1026"}, {"text", "one\ntwo"}}, 10s, from, &from);
    EXPECT_TRUE(echo) << "the edit's text did not become two lines";
    // Enter stayed in the edit: the dialog is still there.
    EXPECT_FALSE(trace->WaitFor("window-closed", {}, 0ms));

    ASSERT_TRUE(CloseBox("Smoke dialog"));
    EXPECT_EQ(program->Wait(10s), 2);
}

TEST_F(WxSmokeTest, AReaderBoxShowsAfterTheWaitingHandlerHasReturned)
{
    // Both searches start at 0, so the two positions can be compared whichever event came first.
    size_t handled = 0, shown = 0;
    ASSERT_TRUE(ClickControl("9201", 1021));
    ASSERT_TRUE(trace->WaitFor("handled", {{"id", "1021"}}, 10s, 0, &handled));
    auto box = trace->WaitFor("box-shown", {}, 10s, 0, &shown);
    ASSERT_TRUE(box);
    // The text was posted while OnReader was still in its join, yet the box must come later in the
    // trace than the end of that handler.
    EXPECT_GT(shown, handled);
    EXPECT_EQ(box->Get("text"), "Receive Queue FULL!");
    EXPECT_EQ(box->Get("type"), "ok");
    EXPECT_EQ(box->Get("caption"), "duvid_ui_wx_smoke");
    ASSERT_TRUE(KeyInBox("duvid_ui_wx_smoke", "Return"));
    ASSERT_TRUE(trace->WaitFor("box-closed", {{"answer", "ok"}}, 10s, shown));

    ASSERT_TRUE(CloseBox("Smoke dialog"));
    EXPECT_EQ(program->Wait(10s), 2);
}

} // namespace
} // namespace duvid::guitest
