// The property sheet: OK and Cancel, page deactivation, page changes,
// EndDialog from a page.
#include <gmock/gmock.h>

#include "test_windows.h"

namespace duvid::ui::test {
namespace {

using ::testing::ElementsAre;

// The pages are added in the constructor, first as index 0 and second as index 1, and a run starts
// on index 0. Tests set the pages' switches and hooks before calling Run, or change them from the
// script while the sheet is up.
class SheetTest : public UiTest {
protected:
    TestPage first;
    TestPage second{kOtherPageId};
    CPropertySheet sheet{"Sheet title"};

    SheetTest()
    {
        sheet.AddPage(&first);
        sheet.AddPage(&second);
    }

    // Runs the sheet; script runs when it is shown.
    int Run(std::function<void(Window&)> script)
    {
        // The script is captured by value because the callback stays installed in the backend
        // after Run has returned; a later DoModal on the sheet calls it again.
        ui.OnShown([script](Window& w) {
            if (w.kind == WindowKind::Sheet)
                script(w);
        });
        return sheet.DoModal();
    }
};

TEST_F(SheetTest, OkClosesOnlyWhenThePageMayBeLeft)
{
    // Makes the page refuse to be left. The first press then returns false without reaching the
    // page's OnOK, and the script can go on and press again.
    first.killActiveResult = FALSE;
    int result = Run([&](Window&) {
        EXPECT_FALSE(ui.PressOK());
        EXPECT_EQ(first.okCount, 0);
        first.killActiveResult = TRUE;
        EXPECT_TRUE(ui.PressOK());
    });
    EXPECT_EQ(result, IDOK);
    // Both presses asked the page, the refused one and the accepted one, but OnOK was reached only
    // once.
    EXPECT_EQ(first.killActiveCount, 2);
    EXPECT_EQ(first.okCount, 1);
    // The second page was never shown: no window, no OK.
    EXPECT_EQ(second.initCount, 0);
    EXPECT_EQ(second.okCount, 0);
    EXPECT_FALSE(first.HasWindow());
}

TEST_F(SheetTest, OkTakesThePageValues)
{
    // Before the press the changes exist only in the controls. The members still hold FALSE and
    // "long" until OK makes the page hand over its values.
    int result = Run([&](Window&) {
        ui.Click(first, kLater);
        ui.ReplaceText(first, kLongText, "typed");
        ui.PressOK();
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(first.m_later, TRUE);
    EXPECT_EQ(first.m_long, "typed");
}

TEST_F(SheetTest, AFailedLengthCheckKeepsTheSheetOpen)
{
    int result = Run([&](Window& w) {
        // Seven characters, over the five that the page's exchange allows for this field.
        first.GetDlgItem(kShortText).SetWindowText("toolong");
        EXPECT_FALSE(ui.PressOK());
        ASSERT_EQ(ui.Boxes().size(), 1u);
        EXPECT_EQ(ui.Boxes()[0].text, "Enter no more than 5 characters.");
        EXPECT_EQ(ui.Boxes()[0].owner, &w);
        // The focus goes to the field that failed, so the user can correct it at once.
        EXPECT_EQ(w.pages[0]->focus, kShortText);
        ui.ReplaceText(first, kShortText, "ok");
        EXPECT_TRUE(ui.PressOK());
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(first.m_short, "ok");
}

// One way of cancelling: the backend method to call, and a name used as the suffix of the
// generated test. GoogleTest takes only letters, digits and underscores there, so "CloseBox" has
// no space.
struct CancelCase {
    const char* name;
    bool (headless::HeadlessBackend::*press)();
};

class SheetCancelTest : public SheetTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(SheetCancelTest, CancelAndTheCloseBoxSkipPageDeactivation)
{
    // Proves that the page isn't asked: if Cancel went through OnKillActive as OK does, the sheet
    // would stay open.
    first.killActiveResult = FALSE;  // would keep OK from closing
    int result = Run([&](Window&) {
        ui.Click(first, kLater);
        EXPECT_TRUE((ui.*GetParam().press)());
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(first.killActiveCount, 0);
    EXPECT_EQ(first.cancelCount, 1);
    EXPECT_EQ(first.okCount, 0);
    EXPECT_EQ(first.m_later, FALSE);  // nothing taken
}

INSTANTIATE_TEST_SUITE_P(Ways, SheetCancelTest,
                         ::testing::Values(CancelCase{"Cancel", &headless::HeadlessBackend::PressCancel},
                                           CancelCase{"CloseBox", &headless::HeadlessBackend::PressCloseBox}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SheetTest, ChangingPagesAsksTheCurrentPageAndCreatesTheNextOnce)
{
    int result = Run([&](Window& w) {
        EXPECT_EQ(first.initCount, 1);
        EXPECT_EQ(second.initCount, 0);
        EXPECT_TRUE(w.pages[0]->shown);

        // A refused change leaves everything as it was: the active index stays 0 and the next page
        // isn't even created.
        first.killActiveResult = FALSE;
        EXPECT_FALSE(ui.SelectPage(1));
        EXPECT_EQ(w.activePage, 0u);
        EXPECT_EQ(second.initCount, 0);

        first.killActiveResult = TRUE;
        ui.Click(first, kLater);
        EXPECT_TRUE(ui.SelectPage(1));
        EXPECT_EQ(w.activePage, 1u);
        EXPECT_EQ(second.initCount, 1);
        EXPECT_FALSE(w.pages[0]->shown);
        EXPECT_TRUE(w.pages[1]->shown);
        EXPECT_EQ(first.m_later, TRUE);  // taken when it was left
        // A hidden page takes no click.
        EXPECT_FALSE(ui.Click(first, kGo));

        // Back again: the members are shown anew, no second creation.
        first.m_long = "changed meanwhile";
        // Returning shows the members in the controls again, so the text assigned to m_long
        // directly now appears in the edit.
        EXPECT_TRUE(ui.SelectPage(0));
        EXPECT_EQ(first.initCount, 1);
        EXPECT_EQ(w.pages[0]->Control(kLongText).text, "changed meanwhile");
        ui.PressOK();
    });
    EXPECT_EQ(result, IDOK);
    // The first page became active twice, at the start and on the way back; the refused change
    // doesn't count.
    EXPECT_EQ(first.setActiveCount, 2);
    EXPECT_EQ(second.setActiveCount, 1);
    // Both pages were created: both hear OK.
    EXPECT_EQ(first.okCount, 1);
    EXPECT_EQ(second.okCount, 1);
}

TEST_F(SheetTest, TheSheetCanStartOnAnotherPage)
{
    // The last argument is the index of the starting page. Page a is never visited, so it's never
    // initialised.
    CPropertySheet onSecond("t", nullptr, 1);
    TestPage a, b(kOtherPageId);
    onSecond.AddPage(&a);
    onSecond.AddPage(&b);
    ui.OnShown([&](Window& w) {
        EXPECT_EQ(w.activePage, 1u);
        ui.PressCancel();
    });
    onSecond.DoModal();
    EXPECT_EQ(a.initCount, 0);
    EXPECT_EQ(b.initCount, 1);
}

TEST_F(SheetTest, EndDialogFromAPageInitialisationEndsTheSheetUnshown)
{
    bool initWentOn = false;
    // EndDialog on a page ends the whole sheet, but not the running function: the lines after it
    // still reach the page's controls.
    first.onInit = [&](TestPage& p) {
        p.EndDialog(IDCANCEL);
        p.GetDlgItem(kLabel).SetWindowText("the page goes on");
        initWentOn = true;
    };
    bool shown = false;
    // The script is the callback for a shown sheet, so shown stays false if the sheet ends before
    // it appears.
    int result = Run([&](Window&) { shown = true; });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_FALSE(shown);
    EXPECT_TRUE(initWentOn);
    // The sheet ended as a page asked, not by its buttons.
    EXPECT_EQ(first.killActiveCount, 0);
    EXPECT_EQ(first.cancelCount, 0);
    EXPECT_FALSE(first.HasWindow());
}

TEST_F(SheetTest, EndDialogFromAHandlerEndsTheSheetAfterTheHandler)
{
    bool handlerFinished = false;
    first.onClick = [&](TestPage& p, int id) {
        if (id != kGo)
            return;
        // The result is IDOK although no button was pressed, so the page's OnOK isn't called and
        // okCount stays 0.
        p.EndDialog(IDOK);
        p.MessageBox("still in the handler");
        handlerFinished = true;
    };
    int result = Run([&](Window&) { ui.Click(first, kGo); });
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(handlerFinished);
    EXPECT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(first.okCount, 0);
}

TEST_F(SheetTest, PageTimersRunWhileTheSheetRunsAndEndWithIt)
{
    std::vector<uint64_t> ticks;
    first.onInit = [](TestPage& p) { p.SetTimer(1, 200); };
    first.onTimer = [&](TestPage&, unsigned) { ticks.push_back(ui.Now()); };
    // At takes an absolute time, so the press at 700 falls between the tick at 600 and the one
    // that would come at 800.
    Run([&](Window&) { ui.At(700, [&] { ui.PressOK(); }); });
    EXPECT_THAT(ticks, ElementsAre(200u, 400u, 600u));
    ui.RunFor(1000);
    EXPECT_EQ(ticks.size(), 3u);
}

TEST_F(SheetTest, ASecondRunCreatesThePagesAfresh)
{
    Run([&](Window&) { ui.PressCancel(); });
    // Calls DoModal directly and relies on the callback from the first Run, which presses Cancel
    // again.
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    EXPECT_EQ(first.initCount, 2);
    EXPECT_EQ(first.setActiveCount, 2);
}

TEST_F(SheetTest, PagesAndSheetMayDieInEitherOrder)
{
    auto page = std::make_unique<TestPage>();
    {
        CPropertySheet shortLived("short");
        shortLived.AddPage(page.get());
    }
    // The sheet has cleared the page's link to it on destruction; a page that kept the old pointer
    // would use a dead sheet in the next call.
    EXPECT_EQ(page->Sheet(), nullptr);
    page->EndDialog(IDOK);  // no sheet any more: an ordinary request

    CPropertySheet longLived("long");
    {
        TestPage gone;
        longLived.AddPage(&gone);
        longLived.AddPage(page.get());
    }
    // The page that died in the inner block has taken itself out of the sheet, and the surviving
    // one has moved up to index 0.
    ASSERT_EQ(longLived.Pages().size(), 1u);
    EXPECT_EQ(longLived.Pages()[0], page.get());
}

} // namespace
} // namespace duvid::ui::test
