// The card reader page against the simulated card reader, behind the
// simulated controller on the serial link and as the simulated USB device:
// what the reader keeps reaches the controls, and what SET and SET DEFAULT
// write is what the reader keeps afterwards.
#include "page_fixture.h"

#include "sim/cardreader_usb.h"

namespace cardreader_page_test {
namespace {

using duvid::sim::CardReaderState;
using testing::ElementsAre;
using testing::IsEmpty;

class AgainstSimulatedReader : public CardPageTest {
protected:
    AgainstSimulatedReader() { UseSimulatedReader(); }
};

TEST_F(AgainstSimulatedReader, PageShowsWhatTheReaderKeeps)
{
    controller().SetVersionText("STD 1.10");
    stored().pair23 = true;
    stored().tracks = 0x06;
    stored().endSentinelOn = false;
    stored().startSentinels = {'A', 'B', 'C'};
    stored().carriageReturns = 0x04;
    stored().errorCode = {'N', 'O', '#', 0xE9};
    CreatePage();

    EXPECT_THAT(ui.Boxes(), IsEmpty());
    EXPECT_EQ(C(IDC_CARD_VERSION).text, " STD 1.10");
    EXPECT_EQ(C(IDC_CARD_TRACKPAIR_23).check, 1);
    EXPECT_EQ(C(IDC_CARD_TRACK1).check, 0);
    EXPECT_EQ(C(IDC_CARD_TRACK2).check, 1);
    EXPECT_EQ(C(IDC_CARD_TRACK3).check, 1);
    EXPECT_EQ(C(IDC_CARD_USE_END_SENTINEL).check, 0);
    EXPECT_EQ(C(IDC_CARD_START_SENTINEL2).text, "B");
    EXPECT_EQ(C(IDC_CARD_USE_CR).check, 1);
    EXPECT_EQ(C(IDC_CARD_CR3).check, 1);
    EXPECT_EQ(C(IDC_CARD_ERROR_CODE).text, "NO#\xC3\xA9");
    EXPECT_EQ(EnabledControls(), AllBut({IDC_CARD_TRACK1, IDC_CARD_CR1, IDC_CARD_END_SENTINEL1,
                                         IDC_CARD_END_SENTINEL2, IDC_CARD_END_SENTINEL3}));
}

TEST_F(AgainstSimulatedReader, WhatSetWritesIsReadBack)
{
    stored().errorCode = {'E', 0xFF};
    CreatePage();
    ASSERT_TRUE(Click(IDC_CARD_TRACKPAIR_23));
    ASSERT_TRUE(Click(IDC_CARD_USE_START_SENTINEL));  // off
    ASSERT_TRUE(ui.ReplaceText(*page, IDC_CARD_END_SENTINEL3, "!"));
    ASSERT_TRUE(Click(IDC_CARD_SET));
    EXPECT_THAT(BoxTexts(), ElementsAre("Setup complete!"));

    CardReaderState expected;
    expected.pair23 = true;
    expected.tracks = 0x07;  // track 1 kept its value
    expected.startSentinelOn = false;
    expected.endSentinels = {'?', '?', '!'};
    expected.carriageReturns = 0x02;  // the new pair's two tracks only: after track 2, not 3
    expected.errorCode = {'E', 0xFF};  // the bytes read went back unchanged
    EXPECT_EQ(stored(), expected);

    // A page opened afterwards reads it back as it was left.
    const auto before = page->m_settings;
    page.reset();
    CreatePage();
    EXPECT_EQ(page->m_settings.trackPair, 1);
    EXPECT_EQ(page->m_settings.endSentinel3, "!");
    EXPECT_EQ(page->m_settings.errorCode, before.errorCode);
    EXPECT_FALSE(page->m_settings.useStartSentinel);
}

TEST_F(AgainstSimulatedReader, SetDefaultLeavesTheFactorySettings)
{
    stored().tracks = 0x01;
    stored().startSentinelOn = false;
    stored().endSentinels = {'x', 'y', 'z'};
    stored().carriageReturns = 0x00;
    stored().errorCode = {'B', 'A', 'D'};
    CreatePage();
    ui.QueueAnswer(IDYES);
    ASSERT_TRUE(Click(IDC_CARD_SET_DEFAULT));

    EXPECT_EQ(BoxTexts().back(), "Setup complete!");
    // The simulated reader starts as SET DEFAULT leaves it with pair 1/2.
    EXPECT_EQ(stored(), CardReaderState{});
}

TEST_F(AgainstSimulatedReader, CommandTheReaderDoesNotAnswer)
{
    CreatePage();
    controller().GetFaults().noAckCode = 0x04;
    ASSERT_TRUE(Click(IDC_CARD_TRACK2));  // off
    ASSERT_TRUE(Click(IDC_CARD_SET));

    EXPECT_THAT(BoxTexts(), ElementsAre("Error communication"));
    EXPECT_EQ(Progress(), 10);
    // What was acknowledged before it stays written.
    EXPECT_EQ(stored().tracks, 0x05);
    EXPECT_FALSE(Enabled(IDC_CARD_SET));
    EXPECT_FALSE(term.IsOpen());
}

// ---- The USB link -------------------------------------------------------------

class AgainstSimulatedUsbReader : public CardPageTest {
protected:
    void Ready()
    {
        PlugUsbReader(duvid::sim::UsbCardReader::kDefaultRelease, &reader);
        CreatePage();
        ASSERT_FALSE(page->m_useSerial);
        ASSERT_THAT(ui.Boxes(), IsEmpty());
    }

    duvid::sim::UsbCardReader reader;
};

TEST_F(AgainstSimulatedUsbReader, WhatSetWritesIsKeptAndReadBack)
{
    reader.State().carriageReturns = 0x00;
    reader.State().errorCode = {'E', 0xA7};
    Ready();
    EXPECT_EQ(C(IDC_CARD_VERSION).text, "USB 0.110");
    EXPECT_EQ(C(IDC_CARD_USE_CR).check, 0);
    EXPECT_EQ(C(IDC_CARD_ERROR_CODE).text, "E\xC2\xA7");

    ASSERT_TRUE(Click(IDC_CARD_TRACKPAIR_23));
    ASSERT_TRUE(ui.ReplaceText(*page, IDC_CARD_START_SENTINEL3, "+"));
    ASSERT_TRUE(Click(IDC_CARD_SET));
    EXPECT_THAT(BoxTexts(), ElementsAre("Setup complete!"));

    CardReaderState expected;
    expected.pair23 = true;
    expected.tracks = 0x07;  // track 1 keeps its value
    expected.startSentinels = {'%', ';', '+'};
    expected.carriageReturns = 0x00;  // the switch stayed off
    expected.errorCode = {'E', 0xA7};
    EXPECT_EQ(reader.State(), expected);
    EXPECT_FALSE(reader.InSetup());
    EXPECT_EQ(reader.IgnoredCommands(), 0);
    EXPECT_THAT(term.Events(), IsEmpty());

    page.reset();
    CreatePage();
    EXPECT_EQ(C(IDC_CARD_TRACKPAIR_23).check, 1);
    EXPECT_EQ(C(IDC_CARD_START_SENTINEL3).text, "+");
    EXPECT_EQ(C(IDC_CARD_ERROR_CODE).text, "E\xC2\xA7");
}

TEST_F(AgainstSimulatedUsbReader, SetDefaultInsideTheSetup)
{
    reader.State().pair23 = true;
    reader.State().tracks = 0x02;
    reader.State().errorCode = {};
    reader.State().errorCodeOn = false;
    Ready();
    ui.QueueAnswer(IDYES);
    ASSERT_TRUE(Click(IDC_CARD_SET_DEFAULT));

    EXPECT_EQ(BoxTexts().back(), "Setup complete!");
    CardReaderState factory;
    factory.pair23 = true;
    factory.carriageReturns = 0x06;  // after tracks 2 and 3, the pair's
    EXPECT_EQ(reader.State(), factory);
    ASSERT_FALSE(reader.FeatureWrites().empty());
    EXPECT_EQ(reader.FeatureWrites().front()[4], 'S');
    EXPECT_EQ(reader.FeatureWrites().front()[5], 'I');
    EXPECT_EQ(reader.FeatureWrites().back()[5], 'O');
    EXPECT_FALSE(reader.InSetup());
}

TEST_F(AgainstSimulatedUsbReader, RefusedSetupEndLeavesTheButtonsLocked)
{
    reader.faults.refuseSetupEnd = true;
    Ready();
    ASSERT_TRUE(Click(IDC_CARD_TRACK2));  // off
    ASSERT_TRUE(Click(IDC_CARD_SET));

    EXPECT_THAT(ui.Boxes(), IsEmpty());
    EXPECT_EQ(Progress(), 34);
    EXPECT_FALSE(Enabled(IDC_CARD_SET));
    EXPECT_FALSE(Enabled(IDC_CARD_SET_DEFAULT));
    EXPECT_FALSE(Enabled(IDC_CARD_CLEAR_TEST));
    // Taken inside the setup all the same.
    EXPECT_EQ(reader.State().tracks, 0x05);
}

} // namespace
} // namespace cardreader_page_test
