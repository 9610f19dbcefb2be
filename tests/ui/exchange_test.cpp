// Dialog data exchange in both directions, and its length check.
#include <gmock/gmock.h>

#include "test_windows.h"

namespace duvid::ui::test {
namespace {

using ::testing::ElementsAre;

// Holds both sides of the exchange: dlg has the members, and w shows the controls' raw state.
// Tests change one side, call UpdateData and check the other. FALSE moves members to controls,
// TRUE moves controls to members.
class ExchangeTest : public UiTest {
protected:
    TestPage dlg;
    Window* w = nullptr;

    // Creating the page also initialises it, so each test starts with the members' values already
    // shown.
    void SetUp() override { w = &ui.Create(dlg); }
    // Returns the check states in the order the ids are given, so a whole group can be compared at
    // once.
    std::vector<int> Checks(std::initializer_list<int> ids) const
    {
        std::vector<int> out;
        for (int id : ids)
            out.push_back(w->Control(id).check);
        return out;
    }
};

TEST_F(ExchangeTest, InitialisationShowsTheMembers)
{
    EXPECT_EQ(dlg.initCount, 1);
    EXPECT_EQ(w->Control(kEnable).check, 1);
    EXPECT_THAT(Checks({kRadioA, kRadioB, kRadioC}), ElementsAre(0, 1, 0));
    EXPECT_THAT(Checks({kRadioX, kRadioY}), ElementsAre(1, 0));
    EXPECT_EQ(w->Control(kShortText).text, "abc");
    EXPECT_EQ(w->Control(kLongText).text, "long");
    EXPECT_EQ(w->Control(kLater).check, 0);
    // Showing values sets the typing limit of the checked field only.
    EXPECT_EQ(w->Control(kShortText).textLimit, 5);
    // 0 means no limit: this field's exchange has no length check.
    EXPECT_EQ(w->Control(kLongText).textLimit, 0);
    EXPECT_EQ(Errors(), "");
}

// A member value that matches no radio is not kept: it unchecks the group and comes back as -1,
// which is why shown and taken are separate.
struct RadioCase {
    int shown;                   // the member shown in the controls
    std::vector<int> checks;     // A, B, C afterwards
    int taken;                   // the member taken back
};

// The fixture is not parameterised itself, so the parameter interface is added beside it.
class RadioExchangeTest : public ExchangeTest, public ::testing::WithParamInterface<RadioCase> {};

TEST_P(RadioExchangeTest, IndexCountsTheRadiosOfTheGroupOnly)
{
    const RadioCase& c = GetParam();
    dlg.m_first = c.shown;
    ASSERT_TRUE(dlg.UpdateData(FALSE));
    EXPECT_EQ(Checks({kRadioA, kRadioB, kRadioC}), c.checks);
    // The next group is a group of its own.
    EXPECT_THAT(Checks({kRadioX, kRadioY}), ElementsAre(1, 0));
    // 99 is no index in the group, so the value found afterwards must have come from the controls
    // and not from the earlier assignment.
    dlg.m_first = 99;
    ASSERT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(dlg.m_first, c.taken);
    EXPECT_EQ(dlg.m_second, 0);
}

// The group has three radios, so 3 is one past the last index. It checks none of them and reads
// back as -1, just as -1 itself does.
INSTANTIATE_TEST_SUITE_P(Cases, RadioExchangeTest,
                         ::testing::Values(RadioCase{0, {1, 0, 0}, 0},
                                           RadioCase{1, {0, 1, 0}, 1},
                                           // past the edit that sits inside the group
                                           RadioCase{2, {0, 0, 1}, 2},
                                           // nothing checked reads as -1
                                           RadioCase{-1, {0, 0, 0}, -1},
                                           RadioCase{3, {0, 0, 0}, -1}));

struct CheckCase {
    BOOL shown;
    int check;
};

class CheckExchangeTest : public ExchangeTest, public ::testing::WithParamInterface<CheckCase> {};

// A round trip reduces the member to 0 or 1: 2 checks the box, and taking the value back gives 1.
// Code that needs the original number must not keep it in a bound BOOL.
TEST_P(CheckExchangeTest, AnyNonZeroMemberChecksTheBox)
{
    dlg.m_enable = GetParam().shown;
    ASSERT_TRUE(dlg.UpdateData(FALSE));
    EXPECT_EQ(w->Control(kEnable).check, GetParam().check);
    ASSERT_TRUE(dlg.UpdateData(TRUE));
    // Compared with the check state, not with the value shown, because the member has been
    // normalised by now.
    EXPECT_EQ(dlg.m_enable, GetParam().check);
}

INSTANTIATE_TEST_SUITE_P(Cases, CheckExchangeTest,
                         ::testing::Values(CheckCase{FALSE, 0}, CheckCase{TRUE, 1}, CheckCase{2, 1},
                                           CheckCase{0xFF, 1}, CheckCase{-1, 1}));

TEST_F(ExchangeTest, TakingValuesReadsWhatTheUserChanged)
{
    ASSERT_TRUE(ui.Click(dlg, kEnable));     // unchecks
    ASSERT_TRUE(ui.Click(dlg, kRadioC));
    ASSERT_TRUE(ui.Click(dlg, kRadioY));
    // Exactly five characters is still within the limit, so no box may appear for this field.
    ASSERT_TRUE(ui.ReplaceText(dlg, kShortText, "12345"));
    ASSERT_TRUE(ui.ReplaceText(dlg, kLongText, "a much longer text"));
    ASSERT_TRUE(ui.Click(dlg, kLater));

    ASSERT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(dlg.m_enable, FALSE);
    // Both indexes count from the start of their own group: C is the third of A, B, C and gives 2,
    // Y is the second of X, Y and gives 1.
    EXPECT_EQ(dlg.m_first, 2);
    EXPECT_EQ(dlg.m_second, 1);
    EXPECT_EQ(dlg.m_short, "12345");
    EXPECT_EQ(dlg.m_long, "a much longer text");
    EXPECT_EQ(dlg.m_later, TRUE);
    EXPECT_TRUE(ui.Boxes().empty());
}

TEST_F(ExchangeTest, TooLongTextStopsTheExchangeAtThatField)
{
    // Only the program can put more than the limit into the field (typing
    // stops at it), e.g. a long value read from a device.
    dlg.GetDlgItem(kShortText).SetWindowText("123456");
    // Changes are made on both sides of the failing field in exchange order, so the checks below
    // can show where the exchange stopped.
    ASSERT_TRUE(ui.Click(dlg, kEnable));
    ASSERT_TRUE(ui.ReplaceText(dlg, kLongText, "changed"));
    ASSERT_TRUE(ui.Click(dlg, kLater));
    // The focus is put elsewhere first, so that finding it on the short text later proves the
    // failed check moved it there.
    dlg.GetDlgItem(kGo).SetFocus();

    EXPECT_EQ(dlg.UpdateData(TRUE), FALSE);

    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text, "Enter no more than 5 characters.");
    EXPECT_EQ(ui.Boxes()[0].caption, "DuvidSetup");
    EXPECT_EQ(ui.Boxes()[0].type, MB_OK);
    EXPECT_EQ(ui.Boxes()[0].owner, w);
    EXPECT_EQ(w->focus, kShortText);
    // Taken before the failing field:
    EXPECT_EQ(dlg.m_enable, FALSE);
    // The text is copied into the member before its length is checked, so after a failed exchange
    // the member holds the overlong value. Callers must not use the members when UpdateData
    // returns FALSE.
    EXPECT_EQ(dlg.m_short, "123456");
    // Not taken after it:
    EXPECT_EQ(dlg.m_long, "long");
    EXPECT_EQ(dlg.m_later, FALSE);
}

TEST_F(ExchangeTest, LimitCountsCharactersNotBytes)
{
    // Five characters, ten bytes.
    dlg.GetDlgItem(kShortText).SetWindowText("\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xC3\xA9");
    // Counting bytes would give ten against a limit of five and fail.
    EXPECT_EQ(dlg.UpdateData(TRUE), TRUE);
    EXPECT_TRUE(ui.Boxes().empty());
}

TEST_F(ExchangeTest, WithoutAWindowNothingIsExchanged)
{
    // This page is never created, so it has no window. Both directions return FALSE and leave the
    // members as they are, and a control asked for by id reads as empty.
    TestPage unopened;
    unopened.m_short = "kept";
    EXPECT_EQ(unopened.UpdateData(TRUE), FALSE);
    EXPECT_EQ(unopened.UpdateData(FALSE), FALSE);
    EXPECT_EQ(unopened.m_short, "kept");
    EXPECT_EQ(unopened.GetDlgItem(kShortText).GetWindowText(), "");
}

// A page whose table names ids its template lacks.
class WrongIdsPage : public CPropertyPage {
public:
    // Uses the ordinary test page's template, so the window itself is valid and just the ids in
    // the exchange table don't match.
    WrongIdsPage() : CPropertyPage(kTestPageId) {}
    // The starting values differ from what an absent control would read as (unchecked, no index,
    // empty text), so any overwriting shows.
    BOOL m_check = TRUE;
    int m_radio = 1;
    std::string m_text = "kept";
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Check(pDX, 4711, m_check);
        DDX_Radio(pDX, 4712, m_radio);
        DDX_Radio(pDX, kShortText, m_radio);  // an edit starts no radio group
        DDX_Text(pDX, 4713, m_text);
    }
};

TEST_F(ExchangeTest, MissingControlsLeaveTheMembersAlone)
{
    WrongIdsPage wrong;
    ui.Create(wrong);
    // A missing control is not a failed check: the exchange runs to its end and returns TRUE.
    EXPECT_EQ(wrong.UpdateData(TRUE), TRUE);
    EXPECT_EQ(wrong.m_check, TRUE);
    EXPECT_EQ(wrong.m_radio, 1);
    EXPECT_EQ(wrong.m_text, "kept");
}

TEST_F(ExchangeTest, ProgressBarIsBoundAndClampsToItsRange)
{
    // The range comes first because each position is clamped to the range in force when it is set.
    dlg.m_progress.SetRange(0, 8);
    dlg.m_progress.SetPos(3);
    EXPECT_EQ(w->Control(kProgress).rangeLower, 0);
    EXPECT_EQ(w->Control(kProgress).rangeUpper, 8);
    EXPECT_EQ(w->Control(kProgress).pos, 3);
    // In a range of 0 to 8, 12 becomes 8 and -1 becomes 0.
    dlg.m_progress.SetPos(12);
    EXPECT_EQ(dlg.m_progress.GetPos(), 8);
    dlg.m_progress.SetPos(-1);
    EXPECT_EQ(dlg.m_progress.GetPos(), 0);
    // The position is moved to the upper end first, so that narrowing the range to 4 has something
    // to pull in.
    dlg.m_progress.SetPos(8);
    dlg.m_progress.SetRange(0, 4);  // a narrower range pulls the position in
    EXPECT_EQ(dlg.m_progress.GetPos(), 4);
}

} // namespace
} // namespace duvid::ui::test
