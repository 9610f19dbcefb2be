// Message maps, clicks and typing as the user makes them, controls by id.
#include <gmock/gmock.h>

#include "test_windows.h"

namespace duvid::ui::test {
namespace {

using ::testing::ElementsAre;

// Gives every test a newly created page and a log of the clicks that reached its handler. A test
// that assigns its own onClick replaces the logging, so clicks then stays empty.
class ControlsTest : public UiTest {
protected:
    TestPage dlg;
    // Points at the headless window behind dlg, so tests can compare the control's raw state with
    // what the dialog's own calls report.
    Window* w = nullptr;
    std::vector<int> clicks;

    void SetUp() override
    {
        dlg.onClick = [this](TestPage&, int id) { clicks.push_back(id); };
        w = &ui.Create(dlg);
    }
};

TEST_F(ControlsTest, ClicksReachTheHandlerOfTheirControl)
{
    // The result tells whether the control took the click, not whether a handler ran: the click on
    // X below returns true as well.
    EXPECT_TRUE(ui.Click(dlg, kGo));
    EXPECT_TRUE(ui.Click(dlg, kRadioA));
    EXPECT_TRUE(ui.Click(dlg, kEnable));
    // No handler is bound to X: the click checks it all the same.
    EXPECT_TRUE(ui.Click(dlg, kRadioX));
    // X is absent because it has no handler, though its click still checked it and moved the
    // focus.
    EXPECT_THAT(clicks, ElementsAre(kGo, kRadioA, kEnable));
    EXPECT_EQ(w->Control(kRadioX).check, 1);
    EXPECT_EQ(w->focus, kRadioX);
}

TEST_F(ControlsTest, HandlersSeeTheStateAfterTheClick)
{
    // BOOL is an integer, so -1 differs from both TRUE and FALSE and shows up if the handler never
    // ran.
    BOOL seen = -1;
    dlg.onClick = [&](TestPage& p, int id) {
        if (id == kEnable) {
            p.UpdateData(TRUE);
            seen = p.m_enable;
        }
    };
    // The box starts checked, so the first click clears it. The handler must already read FALSE;
    // reading TRUE would mean it ran before the state changed.
    ui.Click(dlg, kEnable);
    EXPECT_EQ(seen, FALSE);
    ui.Click(dlg, kEnable);
    EXPECT_EQ(seen, TRUE);
}

TEST_F(ControlsTest, RadioClickUnchecksTheRestOfItsGroupOnly)
{
    // Group A, B, C starts at A; B has no group bit of its own.
    ui.Click(dlg, kRadioC);
    // The page opens with B and X checked. Clicking C therefore takes the first group from 0,1,0
    // to 0,0,1, while X in the second group keeps its check.
    EXPECT_EQ(w->Control(kRadioA).check, 0);
    EXPECT_EQ(w->Control(kRadioB).check, 0);
    EXPECT_EQ(w->Control(kRadioC).check, 1);
    EXPECT_EQ(w->Control(kRadioX).check, 1);
    // B lies in the middle of the group, so the radio to clear comes after the clicked one this
    // time. Clearing must work in both directions.
    ui.Click(dlg, kRadioB);
    EXPECT_EQ(w->Control(kRadioB).check, 1);
    EXPECT_EQ(w->Control(kRadioC).check, 0);
    EXPECT_EQ(w->Control(kRadioX).check, 1);
}

TEST_F(ControlsTest, DisabledHiddenAndInertControlsTakeNoClick)
{
    // Three separate reasons to refuse a click: the button is disabled, the radio is hidden, and
    // the label is a control that takes no clicks.
    dlg.GetDlgItem(kGo).EnableWindow(FALSE);
    dlg.GetDlgItem(kRadioA).ShowWindow(SW_HIDE);
    EXPECT_FALSE(ui.Click(dlg, kGo));
    EXPECT_FALSE(ui.Click(dlg, kRadioA));
    EXPECT_FALSE(ui.Click(dlg, kLabel));
    EXPECT_TRUE(clicks.empty());
    // A refused click must leave the check state alone as well as skip the handler.
    EXPECT_EQ(w->Control(kRadioA).check, 0);

    dlg.GetDlgItem(kGo).EnableWindow(TRUE);
    dlg.GetDlgItem(kRadioA).ShowWindow(SW_SHOW);
    EXPECT_TRUE(ui.Click(dlg, kGo));
    EXPECT_TRUE(ui.Click(dlg, kRadioA));
    // The log holds just the two clicks made after the controls were restored, so the refused ones
    // were not queued and delivered late.
    EXPECT_THAT(clicks, ElementsAre(kGo, kRadioA));
}

TEST_F(ControlsTest, TypingStopsAtTheLimitAndReportsEachChange)
{
    int changes = 0;
    dlg.onEditChange = [&](TestPage&) { ++changes; };
    // Typing appends to the "long" already shown and reports once per character, so "xy" makes two
    // changes.
    EXPECT_TRUE(ui.Type(dlg, kLongText, "xy"));
    EXPECT_EQ(w->Control(kLongText).text, "longxy");
    EXPECT_EQ(changes, 2);

    // "abc" is shown with a limit of 5: two more characters fit.
    EXPECT_FALSE(ui.Type(dlg, kShortText, "defg"));
    // "d" and "e" fill the field to five, "f" and "g" are dropped, and Type returns false because
    // not everything went in.
    EXPECT_EQ(w->Control(kShortText).text, "abcde");
    // Replacing starts from an empty field, but the limit still holds: of seven characters the
    // first five stay.
    EXPECT_FALSE(ui.ReplaceText(dlg, kShortText, "1234567"));
    EXPECT_EQ(w->Control(kShortText).text, "12345");
    EXPECT_EQ(w->focus, kShortText);
}

TEST_F(ControlsTest, OnlyMultiLineEditsTakeLineBreaks)
{
    // A single-line edit drops the line break and goes on with the rest, so "a" and "b" both
    // arrive after "long". The false result reports the lost character.
    EXPECT_FALSE(ui.Type(dlg, kLongText, "a\nb"));
    EXPECT_EQ(w->Control(kLongText).text, "longab");
    EXPECT_TRUE(ui.Type(dlg, kMultiLine, "a\nb"));
    EXPECT_EQ(w->Control(kMultiLine).text, "a\nb");
}

TEST_F(ControlsTest, ProgrammaticTextIgnoresTheLimitAndSendsNoChange)
{
    int changes = 0;
    dlg.onEditChange = [&](TestPage&) { ++changes; };
    // Text set by the program takes another path than typing: it raises no change event, so a
    // handler that sets text doesn't trigger itself this way.
    dlg.GetDlgItem(kLongText).SetWindowText("set by the program");
    dlg.GetDlgItem(kShortText).SetWindowText("longer than five");
    EXPECT_EQ(changes, 0);
    // All 16 characters stay despite the limit of 5. This is how a field can come to hold text
    // that the length check in UpdateData later rejects.
    EXPECT_EQ(dlg.GetDlgItem(kShortText).GetWindowText(), "longer than five");
}

TEST_F(ControlsTest, ControlsByIdCarryTheirState)
{
    // The item can be kept and used for several calls; each one acts on the control with that id.
    CWndItem go = dlg.GetDlgItem(kGo);
    go.SetWindowText("STOP");
    go.EnableWindow(FALSE);
    EXPECT_EQ(go.GetWindowText(), "STOP");
    EXPECT_EQ(go.IsWindowEnabled(), FALSE);
    EXPECT_EQ(w->Control(kGo).text, "STOP");
    EXPECT_FALSE(w->Control(kGo).enabled);

    dlg.SetDlgItemText(kLabel, "Dallas Version :  STD 2.00");
    EXPECT_EQ(dlg.GetDlgItemText(kLabel), "Dallas Version :  STD 2.00");

    dlg.GetDlgItem(kLater).SetCheck(BST_CHECKED);
    EXPECT_EQ(dlg.GetDlgItem(kLater).GetCheck(), BST_CHECKED);
    dlg.GetDlgItem(kLongText).SetFocus();
    EXPECT_EQ(w->focus, kLongText);
    // FALSE has the same value as SW_HIDE, 0, so passing a BOOL here hides the control.
    dlg.GetDlgItem(kRadioA).ShowWindow(FALSE);
    EXPECT_EQ(dlg.GetDlgItem(kRadioA).IsWindowVisible(), FALSE);
    EXPECT_EQ(Errors(), "");
}

TEST_F(ControlsTest, UnknownIdsDoNothingAndAreReported)
{
    dlg.GetDlgItem(4711).EnableWindow(FALSE);
    dlg.GetDlgItem(4711).SetWindowText("x");
    EXPECT_EQ(dlg.GetDlgItem(4711).GetWindowText(), "");
    EXPECT_EQ(dlg.GetDlgItem(4711).IsWindowEnabled(), FALSE);
    // Four calls used the id, but it is recorded once and makes a single error.
    EXPECT_THAT(w->unknownIds, ElementsAre(4711));
    EXPECT_EQ(ui.Errors().size(), 1u);
}

TEST_F(ControlsTest, IdOkAndIdCancelWithoutAHandlerEndADialog)
{
    // A dialog (not a page) whose buttons 1 and 2 have no handler.
    ScopedDialogTemplate t(DialogTemplate{
        9050, 100, 50, "MS Shell Dlg", 8, "", kDialogCaption,
        {{IDOK, ControlKind::PushButton, "OK", 5, 5, 40, 14, kStyleDefault},
         {IDCANCEL, ControlKind::PushButton, "Cancel", 50, 5, 40, 14, 0}}});
    struct Plain : CDialog {
        Plain() : CDialog(9050) {}
    };
    Plain okDlg, cancelDlg, closeDlg;
    // DoModal doesn't return until its dialog ends, so the input has to come from this callback
    // while the dialog is up. Comparing the object picks the action for each of the three runs.
    ui.OnShown([&](Window& shown) {
        if (shown.object == &okDlg)
            ui.Click(okDlg, IDOK);
        if (shown.object == &cancelDlg)
            ui.Click(cancelDlg, IDCANCEL);
        if (shown.object == &closeDlg)
            ui.CloseBox(closeDlg);
    });
    EXPECT_EQ(okDlg.DoModal(), IDOK);
    EXPECT_EQ(cancelDlg.DoModal(), IDCANCEL);
    // The close box counts as a click on IDCANCEL, hence the same result as the Cancel button.
    EXPECT_EQ(closeDlg.DoModal(), IDCANCEL);

    // On a page they are ordinary buttons: no handler, nothing happens.
    ScopedDialogTemplate pt(DialogTemplate{
        9051, 100, 50, "Arial", 8, "P", kDialogChild, {{IDOK, ControlKind::PushButton, "SET", 5, 5, 40, 14, 0}}});
    struct PlainPage : CPropertyPage {
        PlainPage() : CPropertyPage(9051) {}
    } pageDlg;
    ui.Create(pageDlg);
    // The button takes the click, so this is true, but the default end on IDOK applies to dialogs
    // that are not pages. No end may be requested here.
    EXPECT_TRUE(ui.Click(pageDlg, IDOK));
    EXPECT_FALSE(ui.Find(pageDlg)->endRequested.has_value());
}

} // namespace
} // namespace duvid::ui::test
