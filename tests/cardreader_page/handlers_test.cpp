// The card reader page's control handlers: the switches that enable their
// fields, the two track pair radios and "Clear Test Window", which show the
// members without taking the controls first.
#include "page_fixture.h"

namespace cardreader_page_test {
namespace {

using testing::IsEmpty;

class Handlers : public CardPageTest {
protected:
    // The page read from the controller: pair 1/2, everything on.
    void SetUp() override
    {
        CreatePage();
        ASSERT_THAT(ui.Boxes(), IsEmpty());
    }
};

TEST_F(Handlers, SwitchesEnableTheirFields)
{
    struct Case {
        int box;
        std::vector<int> fields;
    };
    const Case cases[] = {
        {IDC_CARD_USE_START_SENTINEL, {IDC_CARD_START_SENTINEL1, IDC_CARD_START_SENTINEL2, IDC_CARD_START_SENTINEL3}},
        {IDC_CARD_USE_END_SENTINEL, {IDC_CARD_END_SENTINEL1, IDC_CARD_END_SENTINEL2, IDC_CARD_END_SENTINEL3}},
        {IDC_CARD_USE_ERROR_CODE, {IDC_CARD_ERROR_CODE}},
        // Pair 1/2: the boxes of tracks 1 and 2 only.
        {IDC_CARD_USE_CR, {IDC_CARD_CR1, IDC_CARD_CR2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        ASSERT_TRUE(Click(c.box));  // off
        for (int id : c.fields)
            EXPECT_FALSE(Enabled(id)) << id;
        ASSERT_TRUE(Click(c.box));  // on
        for (int id : c.fields)
            EXPECT_TRUE(Enabled(id)) << id;
    }
    EXPECT_FALSE(Enabled(IDC_CARD_CR3));
}

TEST_F(Handlers, SwitchesTakeTheOtherControlsToo)
{
    ASSERT_TRUE(Click(IDC_CARD_TRACK2));  // no handler: not taken yet
    EXPECT_TRUE(page->m_settings.track2);
    ASSERT_TRUE(Click(IDC_CARD_USE_ERROR_CODE));
    EXPECT_FALSE(page->m_settings.track2);
    EXPECT_FALSE(page->m_settings.useErrorCode);
}

TEST_F(Handlers, CarriageReturnSwitchFollowsThePairOfTheMembers)
{
    ASSERT_TRUE(Click(IDC_CARD_TRACKPAIR_23));
    ASSERT_TRUE(Click(IDC_CARD_USE_CR));  // off
    ASSERT_TRUE(Click(IDC_CARD_USE_CR));  // on
    EXPECT_FALSE(Enabled(IDC_CARD_CR1));
    EXPECT_TRUE(Enabled(IDC_CARD_CR2));
    EXPECT_TRUE(Enabled(IDC_CARD_CR3));
}

TEST_F(Handlers, PairRadiosSetTheirTracksAndShowTheMembers)
{
    ASSERT_TRUE(Click(IDC_CARD_USE_CR));  // taken: off
    // Typed, not yet taken: the radio shows the member's sentinel again.
    ASSERT_TRUE(ui.ReplaceText(*page, IDC_CARD_START_SENTINEL1, "A"));
    ASSERT_TRUE(Click(IDC_CARD_TRACKPAIR_23));

    EXPECT_EQ(C(IDC_CARD_START_SENTINEL1).text, "%");
    EXPECT_EQ(page->m_settings.trackPair, 1);
    EXPECT_EQ(C(IDC_CARD_TRACKPAIR_23).check, 1);
    EXPECT_EQ(C(IDC_CARD_TRACKPAIR_12).check, 0);
    // Tracks 2 and 3 on; track 1 keeps its value.
    EXPECT_EQ(C(IDC_CARD_TRACK1).check, 1);
    EXPECT_EQ(C(IDC_CARD_TRACK2).check, 1);
    EXPECT_EQ(C(IDC_CARD_TRACK3).check, 1);
    EXPECT_FALSE(Enabled(IDC_CARD_TRACK1));
    EXPECT_TRUE(Enabled(IDC_CARD_TRACK2));
    EXPECT_TRUE(Enabled(IDC_CARD_TRACK3));
    // The carriage return boxes of the pair, whatever the switch says.
    EXPECT_EQ(C(IDC_CARD_USE_CR).check, 0);
    EXPECT_FALSE(Enabled(IDC_CARD_CR1));
    EXPECT_TRUE(Enabled(IDC_CARD_CR2));
    EXPECT_TRUE(Enabled(IDC_CARD_CR3));

    ASSERT_TRUE(Click(IDC_CARD_TRACK3));  // off, not taken
    ASSERT_TRUE(Click(IDC_CARD_TRACKPAIR_12));
    EXPECT_EQ(page->m_settings.trackPair, 0);
    EXPECT_EQ(C(IDC_CARD_TRACK1).check, 1);
    EXPECT_EQ(C(IDC_CARD_TRACK2).check, 1);
    EXPECT_EQ(C(IDC_CARD_TRACK3).check, 1);  // the member's value is back
    EXPECT_TRUE(Enabled(IDC_CARD_TRACK1));
    EXPECT_FALSE(Enabled(IDC_CARD_TRACK3));
    EXPECT_TRUE(Enabled(IDC_CARD_CR1));
    EXPECT_TRUE(Enabled(IDC_CARD_CR2));
    EXPECT_FALSE(Enabled(IDC_CARD_CR3));
}

TEST_F(Handlers, ClearTestWindow)
{
    ASSERT_TRUE(ui.Type(*page, IDC_CARD_TEST_TEXT, ";1234?\r\n;5678?"));
    ASSERT_TRUE(ui.ReplaceText(*page, IDC_CARD_ERROR_CODE, "Z"));  // not taken
    ASSERT_TRUE(Click(IDC_CARD_CLEAR_TEST));

    EXPECT_EQ(C(IDC_CARD_TEST_TEXT).text, "");
    EXPECT_EQ(W().focus, IDC_CARD_TEST_TEXT);
    EXPECT_EQ(C(IDC_CARD_ERROR_CODE).text, "E");
    EXPECT_THAT(term.Events().size(), 14u);  // the reading alone
}

TEST_F(Handlers, MinimisedPageDrawsItsIconCentred)
{
    ui.SetIconic(*page, true);
    ui.Paint(*page);
    ASSERT_EQ(W().iconDraws.size(), 1u);
    EXPECT_EQ(W().iconDraws[0].icon, page->m_hIcon);
    EXPECT_EQ(page->OnQueryDragIcon(), page->m_hIcon);
    EXPECT_EQ(page->m_hIcon.resourceId, IDR_MAINFRAME);
}

} // namespace
} // namespace cardreader_page_test
