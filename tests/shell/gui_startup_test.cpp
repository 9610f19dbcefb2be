// DuvidSetup itself on a private X server: what it shows, read from its UI
// trace, and real clicks through XTEST. Timings are checked with generous
// bounds: the machine may be busy.
#include <gmock/gmock.h>

#include "gui_tools.h"

namespace duvid::guitest {
namespace {

using ::testing::ElementsAre;

constexpr const char* kSplashTitle = "Vexo Duvid Setup";
constexpr const char* kSheetTitle = "Tarvik Serial Dallas Setup Utility V2.3.0.6";

class DuvidSetupGui : public GuiProgramTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(GuiProgramTest::SetUp());
        // No serial device: the Dallas page must come up without one.
        StartProgram(DUVID_SETUP_PROGRAM, "duvid_setup_trace_" + TestName(),
                     {{"DUVID_COM5", "/nonexistent/duvid-com5"}});
    }

    // Waits for the splash and then the sheet, checks both, and returns the
    // trace index of the sheet's readiness.
    size_t ExpectSplashThenSheet()
    {
        size_t at = 0;
        auto splash = trace->WaitFor("window-shown", {{"window", "130"}}, 20s, 0, &at);
        EXPECT_TRUE(splash) << "the splash did not show";
        if (!splash)
            return 0;
        EXPECT_EQ(splash->Get("title"), kSplashTitle);
        // Nothing else came first.
        for (size_t i = 0; i < at; ++i)
            EXPECT_NE(trace->Events()[i].name, "window-shown");

        size_t ready = 0;
        EXPECT_TRUE(trace->WaitFor("window-ready", {{"window", "sheet"}}, 20s, at, &ready))
            << "the sheet did not show";
        auto sheet = trace->WaitFor("window-shown", {{"kind", "sheet"}}, 1s, at);
        EXPECT_TRUE(sheet);
        if (!sheet)
            return ready;
        EXPECT_EQ(sheet->Get("title"), kSheetTitle);
        // About half a second after the splash.
        int delay = sheet->Int("t") - splash->Int("t");
        EXPECT_GE(delay, 450);
        EXPECT_LE(delay, 5000);

        EXPECT_THAT(SheetTabs(), ElementsAre("Dallas"));
        EXPECT_THAT(SheetButtons(), ElementsAre("OK", "Cancel"));
        // The splash stays on screen behind the sheet.
        EXPECT_EQ(FindWindows(Display(), kSplashTitle).size(), 1u);
        EXPECT_EQ(FindWindows(Display(), kSheetTitle).size(), 1u);
        return ready;
    }

    // After the sheet closed: the splash closes about 500 ms later with the
    // cancel result, and the program ends.
    void ExpectEndHalfASecondLater(size_t from)
    {
        size_t at = 0;
        auto sheetClosed = trace->WaitFor("window-closed", {{"kind", "sheet"}}, 10s, from, &at);
        ASSERT_TRUE(sheetClosed) << "the sheet did not close";
        auto timer = trace->WaitFor("timer", {{"window", "130"}, {"id", "2"}}, 10s, at);
        EXPECT_TRUE(timer);
        auto splashClosed = trace->WaitFor("window-closed", {{"window", "130"}}, 10s, at);
        ASSERT_TRUE(splashClosed) << "the splash did not close";
        EXPECT_EQ(splashClosed->Get("result"), "2");
        int delay = splashClosed->Int("t") - sheetClosed->Int("t");
        EXPECT_GE(delay, 450);
        EXPECT_LE(delay, 5000);
        EXPECT_EQ(program->Wait(10s), 0);
    }
};

TEST_F(DuvidSetupGui, OkEndsTheProgram)
{
    // Pictures of the splash and of the sheet over it, kept in the build
    // folder. The first may catch the sheet already on a slow machine.
    ASSERT_TRUE(trace->WaitFor("window-ready", {{"window", "130"}}, 20s));
    EXPECT_TRUE(Screenshot(Display(), DUVID_SCREENSHOT_DIR "/splash.png"));
    size_t ready = ExpectSplashThenSheet();
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(Screenshot(Display(), DUVID_SCREENSHOT_DIR "/startup.png"));
    auto ok = *trace->WaitFor("button", {{"name", "ok"}});
    ASSERT_TRUE(Click(Display(), ok.CentreX(), ok.CentreY()));
    ExpectEndHalfASecondLater(ready);
    auto closed = trace->WaitFor("window-closed", {{"kind", "sheet"}}, 1s);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->Get("result"), "1");
}

TEST_F(DuvidSetupGui, CancelEndsTheProgram)
{
    size_t ready = ExpectSplashThenSheet();
    ASSERT_FALSE(HasFailure());
    auto cancel = *trace->WaitFor("button", {{"name", "cancel"}});
    ASSERT_TRUE(Click(Display(), cancel.CentreX(), cancel.CentreY()));
    ExpectEndHalfASecondLater(ready);
    auto closed = trace->WaitFor("window-closed", {{"kind", "sheet"}}, 1s);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->Get("result"), "2");
}

TEST_F(DuvidSetupGui, CloseBoxEndsTheProgram)
{
    size_t ready = ExpectSplashThenSheet();
    ASSERT_FALSE(HasFailure());
    auto windows = FindWindows(Display(), kSheetTitle);
    ASSERT_EQ(windows.size(), 1u);
    ASSERT_TRUE(SendDeleteWindow(Display(), windows[0]));
    ExpectEndHalfASecondLater(ready);
    auto closed = trace->WaitFor("window-closed", {{"kind", "sheet"}}, 1s);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->Get("result"), "2");
}

} // namespace
} // namespace duvid::guitest
