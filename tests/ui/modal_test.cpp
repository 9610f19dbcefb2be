// Modal runs on the virtual clock: timers, message boxes, the start-up
// flow of a splash window that runs a property sheet inside its timer.
#include <gmock/gmock.h>

#include <algorithm>

#include "test_windows.h"

namespace duvid::ui::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The start-up pattern: timer 1 after 500 ms runs the sheet inside the
// timer message, timer 2 500 ms after the sheet has closed ends the run.
class TestSplash : public CDialog {
public:
    // The icon is loaded during construction, so image 128 has to be registered before a splash is
    // made; the ModalTest constructor does that ahead of each test body.
    TestSplash() : CDialog(kSplashId), m_hIcon(LoadIcon(128)) {}

    // Starts at 0, which is neither IDOK nor IDCANCEL, so a sheet that never ran can be told from
    // one that was closed.
    int sheetResult = 0;
    // Copied out of the page inside OnTimer, because the page is a local there and is gone once
    // the handler returns.
    int pageInits = 0;
    std::function<void(CPropertySheet&)> configureSheet;

    // Runs before the dialog is shown. The template has an empty caption, so the title set here is
    // the one in the log's "shown" line at time 0.
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        SetIcon(m_hIcon, TRUE);
        SetIcon(m_hIcon, FALSE);
        SetTimer(1, 500);
        SetWindowText("Vexo Duvid Setup");
        return TRUE;
    }
    void OnTimer(unsigned id) override
    {
        if (id == 1) {
            // Timers repeat until killed, and DoModal below runs a loop of its own. If timer 1
            // stayed armed, it could fire again while the sheet is up and enter this branch a
            // second time.
            KillTimer(1);
            // Constructed but not added to the sheet: a page object alone must not lead to a page
            // window, which the one-tab test checks by counting.
            TestPage unused(kOtherPageId);
            TestPage page;
            CPropertySheet sheet("Test Setup Utility V2.3.0.6", nullptr, 0);
            // The flag changes come before AddPage and DoModal, so the sheet and its page are
            // created with them already in force.
            sheet.m_psh.dwFlags &= ~PSH_HASHELP;
            page.m_psp.dwFlags &= ~PSP_HASHELP;
            sheet.m_psh.dwFlags |= PSH_NOAPPLYNOW;
            sheet.AddPage(&page);
            // Runs when the page has been added and before the sheet opens, the last point at
            // which a test can still alter it.
            if (configureSheet)
                configureSheet(sheet);
            // Blocks until the sheet has closed. Timer 2 is armed only afterwards, so its 500 ms
            // count from the closing: a sheet closed at 2500 gives a tick at 3000.
            sheetResult = sheet.DoModal();
            pageInits = page.initCount;
            SetTimer(2, 500);
        } else if (id == 2) {
            KillTimer(2);
            // Ends the splash with IDCANCEL whatever the sheet returned, so the splash's own
            // result says nothing about how the sheet was closed; sheetResult holds that.
            OnCancel();
        }
    }
    // Answers a help request with a box, which lets a test see from the box record that the
    // request arrived here.
    void WinHelp(uint32_t, unsigned) override { MessageBox("Not support yet"); }

    HICON m_hIcon;
};

class ModalTest : public UiTest {
protected:
    ModalTest() { RegisterImage(128, {0, 0, 1, 0}); }

    // The log without the lines of window creation and destruction.
    std::vector<std::string> Events() const
    {
        // Lines are dropped by substring, activation lines included. The spaces around each word
        // belong to the match, so a title containing " create " would be dropped too.
        std::vector<std::string> out;
        for (const auto& line : ui.Log())
            if (line.find(" create ") == std::string::npos && line.find(" destroy ") == std::string::npos &&
                line.find(" activate ") == std::string::npos)
                out.push_back(line);
        return out;
    }
};

// Only OK makes the sheet return IDOK; Cancel and the close box both give IDCANCEL and differ just
// in the logged press.
enum class CloseBy { OK, Cancel, CloseBox };

class StartupFlowTest : public ModalTest, public ::testing::WithParamInterface<CloseBy> {};

TEST_P(StartupFlowTest, EveryWayOfClosingTheSheetEndsTheSameWay)
{
    TestSplash splash;
    CWinApp app;
    app.m_pMainWnd = &splash;
    bool splashDisabledMeanwhile = false;
    // The callback is called for the splash as well as for the sheet, so it filters by kind;
    // otherwise a press would be scheduled from the splash's own showing too.
    ui.OnShown([&](Window& w) {
        if (w.kind != WindowKind::Sheet)
            return;
        // Counted from the moment the sheet is shown: 500 + 2000 puts the press at 2500.
        ui.After(2000, [&] {
            // Has to be read before the press, while the sheet is still modal over the splash.
            splashDisabledMeanwhile = !ui.Find(splash)->enabled;
            switch (GetParam()) {
            case CloseBy::OK: ui.PressOK(); break;
            case CloseBy::Cancel: ui.PressCancel(); break;
            case CloseBy::CloseBox: ui.PressCloseBox(); break;
            }
        });
    });

    // The whole start-up flow happens inside this call; what follows only inspects what it left
    // behind.
    EXPECT_EQ(splash.DoModal(), IDCANCEL);

    const char* press = GetParam() == CloseBy::OK ? "2500 press OK"
                        : GetParam() == CloseBy::Cancel ? "2500 press Cancel"
                                                        : "2500 press close box";
    const int sheetResult = GetParam() == CloseBy::OK ? IDOK : IDCANCEL;
    // The times add up as 500 for timer 1, 2000 more until the press, and 500 more for timer 2.
    // The last 2 in "end dialog 9100 2" is IDCANCEL.
    EXPECT_THAT(Events(), ElementsAre("0 shown dialog 9100 \"Vexo Duvid Setup\"",
                                      "500 timer dialog 9100 1",
                                      "500 shown sheet \"Test Setup Utility V2.3.0.6\"", press,
                                      "2500 sheet ends " + std::to_string(sheetResult),
                                      "3000 timer dialog 9100 2", "3000 end dialog 9100 2"));
    EXPECT_EQ(splash.sheetResult, sheetResult);
    EXPECT_EQ(splash.pageInits, 1);
    EXPECT_TRUE(splashDisabledMeanwhile);
    EXPECT_FALSE(splash.HasWindow());
    EXPECT_EQ(Errors(), "");
}

INSTANTIATE_TEST_SUITE_P(Ways, StartupFlowTest, ::testing::Values(CloseBy::OK, CloseBy::Cancel, CloseBy::CloseBox));

TEST_F(ModalTest, SheetShowsOneTabPerAddedPageAndOkCancelOnly)
{
    TestSplash splash;
    // Points at the backend's record of the window, which is still readable after the sheet has
    // closed and DoModal has returned.
    Window* sheet = nullptr;
    ui.OnShown([&](Window& w) {
        if (w.kind == WindowKind::Sheet) {
            sheet = &w;
            ui.PressOK();
        }
    });
    splash.DoModal();
    ASSERT_NE(sheet, nullptr);
    EXPECT_THAT(sheet->tabs, ElementsAre("Test"));
    EXPECT_THAT(sheet->buttons, ElementsAre("OK", "Cancel"));
    // Masking both bits and comparing with one checks two things at once: the apply bit is set and
    // the help bit is clear.
    EXPECT_EQ(sheet->sheetFlags & (PSH_HASHELP | PSH_NOAPPLYNOW), PSH_NOAPPLYNOW);
    EXPECT_THAT(sheet->pageFlags, ElementsAre(0u));
    // Only the added page got a window.
    EXPECT_EQ(std::count_if(ui.Windows().begin(), ui.Windows().end(),
                            [](const auto& w) { return w->kind == WindowKind::Page; }),
              1);
    Window* splashWindow = ui.Find(splash);
    EXPECT_EQ(splashWindow->bigIcon, HICON{128});
    EXPECT_EQ(splashWindow->smallIcon, HICON{128});
    EXPECT_EQ(splashWindow->result, IDCANCEL);
}

// One request comes from the splash at time 0 and one from the sheet at 500, so two boxes with the
// same text are expected.
TEST_F(ModalTest, HelpRequestReachesTheMainWindow)
{
    TestSplash splash;
    CWinApp app;
    app.m_pMainWnd = &splash;
    ui.OnShown([&](Window& w) {
        if (w.kind == WindowKind::Dialog)
            ui.RequestHelp();
        if (w.kind == WindowKind::Sheet) {
            ui.RequestHelp();  // from inside the sheet: still the main window's
            ui.PressCancel();
        }
    });
    splash.DoModal();
    ASSERT_EQ(ui.Boxes().size(), 2u);
    for (const auto& box : ui.Boxes()) {
        EXPECT_EQ(box.text, "Not support yet");
        EXPECT_EQ(box.caption, "DuvidSetup");
        EXPECT_EQ(box.type, MB_OK);
    }
}

TEST_F(ModalTest, EndDialogDuringInitialisationNeverShowsTheDialog)
{
    struct Refusing : CDialog {
        Refusing() : CDialog(kSplashId) {}
        BOOL OnInitDialog() override
        {
            // Only asks for the end. The rest of the initialisation still runs, which the title
            // set on the next line proves afterwards.
            EndDialog(IDCANCEL);
            SetWindowText("still initialising");
            return TRUE;
        }
    } dlg;
    bool shown = false;
    ui.OnShown([&](Window&) { shown = true; });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_FALSE(shown);
    EXPECT_EQ(ui.Find(dlg)->title, "still initialising");
}

// A dialog whose timers follow a script of its own.
class TimerDialog : public CDialog {
public:
    TimerDialog() : CDialog(kSplashId) {}
    std::function<void(TimerDialog&)> onInit;
    std::function<void(TimerDialog&, unsigned)> onTimer;
    std::vector<std::pair<uint64_t, unsigned>> fired;
    // Must be set before DoModal if a timer is to fire, since OnTimer reads the clock through it
    // without a check.
    HeadlessBackend* ui = nullptr;

    BOOL OnInitDialog() override
    {
        if (onInit)
            onInit(*this);
        return TRUE;
    }
    void OnTimer(unsigned id) override
    {
        // The tick is recorded before the callback runs, so fired.size() in onTimer already counts
        // the current one.
        fired.emplace_back(ui->Now(), id);
        if (onTimer)
            onTimer(*this, id);
    }
};

TEST_F(ModalTest, TimersRepeatUntilKilledAndCanBeRestarted)
{
    TimerDialog dlg;
    dlg.ui = &ui;
    // The status poll pattern: first after 2000 ms, then every 500 ms.
    dlg.onInit = [](TimerDialog& d) { d.SetTimer(1, 2000); };
    dlg.onTimer = [](TimerDialog& d, unsigned id) {
        if (id == 1) {
            // Killing and setting the timer again restarts its period from now: the first tick at
            // 2000 is followed by 2500, 3000 and 3500.
            d.KillTimer(1);
            d.SetTimer(1, 500);
            // The timer has just been armed again for 4000, but the dialog ends on this fourth
            // tick, so that one never comes.
            if (d.fired.size() == 4)
                d.EndDialog(IDOK);
        }
    };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_THAT(dlg.fired, ElementsAre(std::pair<uint64_t, unsigned>{2000, 1}, std::pair<uint64_t, unsigned>{2500, 1},
                                       std::pair<uint64_t, unsigned>{3000, 1}, std::pair<uint64_t, unsigned>{3500, 1}));
}

TEST_F(ModalTest, TimeSpentInAHandlerDelaysTheNextTickWithoutPilingUp)
{
    TimerDialog dlg;
    dlg.ui = &ui;
    dlg.onInit = [](TimerDialog& d) { d.SetTimer(1, 200); d.SetTimer(2, 300); };
    dlg.onTimer = [&](TimerDialog& d, unsigned id) {
        // Only on the first tick, at 200: the clock moves to 1200 inside the handler. Timer 2 was
        // due at 300 and timer 1 again at 400, which gives their order afterwards.
        if (id == 1 && d.fired.size() == 1)
            ui.Advance(1000);  // a long exchange inside the handler
        // The fifth tick is timer 2 at 1500, one period of 300 after its late tick at 1200.
        if (d.fired.size() == 5)
            d.EndDialog(IDOK);
    };
    dlg.DoModal();
    // Both fell due during the exchange (timer 2 first) and fire once
    // each, late; then they keep their periods from there.
    EXPECT_THAT(dlg.fired, ElementsAre(std::pair<uint64_t, unsigned>{200, 1}, std::pair<uint64_t, unsigned>{1200, 2},
                                       std::pair<uint64_t, unsigned>{1200, 1}, std::pair<uint64_t, unsigned>{1400, 1},
                                       std::pair<uint64_t, unsigned>{1500, 2}));
}

TEST_F(ModalTest, ManualTimerFiringOnAStandalonePage)
{
    TestPage page;
    std::vector<unsigned> fired;
    page.onTimer = [&](TestPage&, unsigned id) { fired.push_back(id); };
    Window& w = ui.Create(page);
    // No timer is set yet, so there is nothing to fire and the call reports false.
    EXPECT_FALSE(ui.FireTimer(page, 1));
    page.SetTimer(1, 200);
    EXPECT_TRUE(w.HasTimer(1));
    EXPECT_EQ(w.Timer(1)->periodMs, 200u);
    // Fires at once without moving the clock, so the regular ticks still come at 200 and 400.
    EXPECT_TRUE(ui.FireTimer(page, 1));
    ui.RunFor(450);  // ticks at 200 and 400
    page.KillTimer(1);
    ui.RunFor(1000);
    // One tick by hand and two by the clock; none after KillTimer, although the clock runs on for
    // 1000 ms.
    EXPECT_THAT(fired, ElementsAre(1u, 1u, 1u));
    EXPECT_EQ(ui.Now(), 1450u);
}

// Ticks come at 100 and 200. The 1000 ms after Destroy would hold ten more if the timer outlived
// its window.
TEST_F(ModalTest, TimersEndWithTheirWindow)
{
    TestPage page;
    int ticks = 0;
    page.onTimer = [&](TestPage&, unsigned) { ++ticks; };
    ui.Create(page);
    page.SetTimer(1, 100);
    ui.RunFor(250);
    ui.Destroy(page);
    ui.RunFor(1000);
    EXPECT_EQ(ticks, 2);
    EXPECT_FALSE(page.HasWindow());
    EXPECT_FALSE(ui.FireTimer(page, 1));
}

TEST_F(ModalTest, BoxesAreAnsweredFromTheScript)
{
    TestPage page;
    ui.Create(page);
    ui.QueueAnswer(IDYES);
    ui.QueueAnswer(IDNO);
    // An OK box takes nothing from the queue: IDYES is at its front, yet the box returns IDOK and
    // the next Yes/No box gets the IDYES.
    EXPECT_EQ(page.MessageBox("Setup complete!"), IDOK);
    EXPECT_EQ(page.MessageBox("Do you want disable MCR function?", MB_YESNO), IDYES);
    EXPECT_EQ(page.MessageBox("Are you agree?", MB_YESNO), IDNO);
    EXPECT_EQ(Errors(), "");
    // Nothing left in the queue: No, and the script is told.
    EXPECT_EQ(page.MessageBox("Are you agree?", MB_YESNO), IDNO);
    EXPECT_THAT(Errors(), HasSubstr("Yes/No box without an answer"));

    ASSERT_EQ(ui.Boxes().size(), 4u);
    EXPECT_EQ(ui.Boxes()[1].type, MB_YESNO);
    EXPECT_EQ(ui.Boxes()[1].caption, "DuvidSetup");
    EXPECT_EQ(ui.Boxes()[1].answer, IDYES);
}

TEST_F(ModalTest, BoxHookSeesTheWindowsWhileTheBoxIsUp)
{
    TestPage page;
    Window& w = ui.Create(page);
    page.m_progress.SetRange(0, 8);
    // The starting values of this and clickWhileUp are the opposite of what is expected, so the
    // checks fail if the hook never runs.
    int posWhileUp = -1;
    bool clickWhileUp = true;
    ui.onBox = [&](const headless::BoxRecord& box) -> std::optional<int> {
        posWhileUp = w.Control(kProgress).pos;
        clickWhileUp = ui.Click(page, kGo);
        // An empty optional leaves the answer to the backend, which is IDOK for the plain box; a
        // value answers the box without any queued answer.
        return box.type == MB_YESNO ? std::optional<int>(IDYES) : std::nullopt;
    };
    page.m_progress.SetPos(5);
    EXPECT_EQ(page.MessageBox("Error communication"), IDOK);
    EXPECT_EQ(posWhileUp, 5);
    EXPECT_FALSE(clickWhileUp);  // the box holds the input
    EXPECT_EQ(page.MessageBox("Sure?", MB_YESNO), IDYES);
}

TEST_F(ModalTest, ABoxWithoutOwnerBelongsToTheInnermostModalWindow)
{
    TestSplash splash;
    const Window* owner = nullptr;
    splash.configureSheet = [&](CPropertySheet&) {};
    ui.OnShown([&](Window& w) {
        // Two modal windows are open at this point, the splash and the sheet over it. The box is
        // given no owner, so the backend has to choose between them.
        if (w.kind == WindowKind::Sheet) {
            AfxMessageBox("Receive Queue FULL!");
            owner = ui.Boxes().back().owner;
            ui.PressOK();
        }
    });
    splash.DoModal();
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->kind, WindowKind::Sheet);
}

// The dialog sets no timer and the test schedules nothing, so no event could ever end the loop. It
// gives up with -1 instead of hanging.
TEST_F(ModalTest, ALoopWithNothingLeftToHappenStalls)
{
    struct Idle : CDialog {
        Idle() : CDialog(kSplashId) {}
    } dlg;
    EXPECT_EQ(dlg.DoModal(), -1);
    EXPECT_TRUE(ui.Stalled());
    EXPECT_THAT(Errors(), HasSubstr("nothing left to happen"));
}

TEST_F(ModalTest, ALoopStopsAtTheTimeLimit)
{
    TimerDialog dlg;
    dlg.ui = &ui;
    dlg.onInit = [](TimerDialog& d) { d.SetTimer(1, 500); };
    ui.SetTimeLimit(10'000);
    EXPECT_EQ(dlg.DoModal(), -1);
    // 10000 / 500 = 20, so the tick that falls exactly on the limit is still delivered.
    EXPECT_EQ(dlg.fired.size(), 20u);
    EXPECT_THAT(Errors(), HasSubstr("time limit"));
}

TEST_F(ModalTest, WithoutBackendOrTemplateNothingRuns)
{
    struct Unknown : CDialog {
        Unknown() : CDialog(4242) {}
    } unknown;
    // No template is registered under 4242, so this fails even though a backend is installed.
    EXPECT_EQ(unknown.DoModal(), -1);
    // Replaces the fixture's backend until the end of the test, so the order matters: the unknown
    // template has to be tried before this line.
    ScopedBackend none(nullptr);
    TestSplash splash;
    EXPECT_EQ(splash.DoModal(), -1);
    // 0 is no button's id, so a caller can tell a box that was not shown from an answered one.
    EXPECT_EQ(AfxMessageBox("nobody sees this"), 0);
    CPropertySheet sheet("t");
    TestPage page;
    sheet.AddPage(&page);
    EXPECT_EQ(sheet.DoModal(), -1);
}

TEST_F(ModalTest, PaintingAMinimisedWindowDrawsTheIconCentred)
{
    struct Painter : CDialog {
        Painter() : CDialog(kSplashId) {}
        HICON icon{128};
        void OnPaint() override
        {
            // The first Paint call ends here, which is why no icon draw is recorded before
            // SetIconic.
            if (!IsIconic())
                return;
            RECT rect;
            GetClientRect(&rect);
            // Half of the space left beside the icon, with 1 added so that an odd remainder rounds
            // up: (258 - 32 + 1) / 2 = 113 across and (97 - 32 + 1) / 2 = 33 down.
            int x = (rect.right - rect.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
            int y = (rect.bottom - rect.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
            DrawIcon(x, y, icon);
        }
    } dlg;
    Window& w = ui.Create(dlg);
    ui.Paint(dlg);
    EXPECT_TRUE(w.iconDraws.empty());
    ui.SetIconic(dlg, true);
    ui.Paint(dlg);
    // 172 x 60 dialog units are 258 x 97 pixels here.
    ASSERT_EQ(w.iconDraws.size(), 1u);
    EXPECT_EQ(w.iconDraws[0].x, (258 - 32 + 1) / 2);
    EXPECT_EQ(w.iconDraws[0].y, (97 - 32 + 1) / 2);
    EXPECT_EQ(w.iconDraws[0].icon, HICON{128});
    // The record count stays at 1 and a script error is noted instead.
    dlg.DrawIcon(0, 0, HICON{128});  // outside painting: refused
    EXPECT_EQ(w.iconDraws.size(), 1u);
    EXPECT_THAT(Errors(), HasSubstr("DrawIcon outside OnPaint"));
}

} // namespace
} // namespace duvid::ui::test
