// SET on the Dallas page against the simulated reader: the frames written
// and their order, the acknowledge waits and repeats, the progress bar at
// each step and at each message, the port's opening and closing, and what
// the reader holds afterwards. Also the handlers of the page's check boxes
// and radio buttons.
#include "page_fixture.h"

namespace dallas_page_test {
namespace {

using duvid::sim::CloseEvent;
using duvid::sim::OpenEvent;
using duvid::sim::PauseEvent;
using duvid::sim::WriteEvent;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

// What the page saw of the line and the progress bar while a box was up.
struct BoxMoment {
    std::string text;
    int progress;
    bool portOpen;
};

class SetSequence : public PageTest {
protected:
    // Creates the page against the reader as it stands, then starts afresh
    // on the records, so that only SET is looked at.
    void Ready()
    {
        CreatePage();
        ASSERT_THAT(ui.Boxes(), IsEmpty());
        ClearEvents();
        ui.onBox = [this](const BoxRecord& b) -> std::optional<int> {
            moments.push_back({b.text, Progress(), term.IsOpen()});
            return std::nullopt;
        };
    }

    void PressSet() { ASSERT_TRUE(ui.Click(*page, IDC_DALLAS_SET)); }

    std::vector<BoxMoment> moments;
};

// Each acknowledged command: its write and two 100 ms pauses (the wait's
// first pause and one for the ACK byte).
std::vector<LineEvent> AckedSteps(const std::vector<Bytes>& frames)
{
    std::vector<LineEvent> steps{OpenEvent()};
    for (const Bytes& f : frames)
        steps.insert(steps.end(), {WriteEvent(f), PauseEvent(100), PauseEvent(100)});
    steps.push_back(CloseEvent());
    return steps;
}

TEST_F(SetSequence, DefaultsOnFirmware202WriteTheSevenCommands)
{
    controller().SetVersionText("STD 2.02");
    stored().checksum = true;
    Ready();
    const uint64_t start = term.NowUs() / 1000;
    PressSet();

    const std::vector<Bytes> frames = {
        CommandFrame(0x16, 0x01), CommandFrame(0x17, 0xFF), CommandFrame(0x18, 0xFF), CommandFrame(0x19, 0x01),
        CommandFrame(0x1A, 0xFF), CommandFrame(0x1B, 0x01), CommandFrame(0x1C, 0x00),
    };
    ExpectSteps(AckedSteps(frames));
    EXPECT_THAT(progressAtWrite, ElementsAre(1, 2, 3, 4, 5, 6, 7));
    ASSERT_EQ(moments.size(), 1u);
    EXPECT_EQ(moments[0].text, "Setup complete!");
    EXPECT_EQ(moments[0].progress, 8);
    EXPECT_TRUE(moments[0].portOpen);
    EXPECT_EQ(Progress(), 0);
    EXPECT_EQ(C(IDC_DALLAS_PROGRESS).rangeLower, 0);
    EXPECT_EQ(C(IDC_DALLAS_PROGRESS).rangeUpper, 8);
    EXPECT_FALSE(term.IsOpen());
    // Seven acknowledged commands at 200 ms each.
    EXPECT_EQ(ui.Boxes()[0].at, start + 1400);
}

TEST_F(SetSequence, Firmware200SkipsTheAsciiCommand)
{
    controller().SetVersionText("STD 2.00");
    stored().checksum = true;
    Ready();
    PressSet();

    EXPECT_THAT(term.Writes(), ElementsAre(CommandFrame(0x16, 0x01), CommandFrame(0x17, 0xFF), CommandFrame(0x18, 0xFF),
                                           CommandFrame(0x19, 0x01), CommandFrame(0x1A, 0xFF), CommandFrame(0x1B, 0x01)));
    // Position 7 comes and goes without a frame: the box shows 8.
    EXPECT_THAT(progressAtWrite, ElementsAre(1, 2, 3, 4, 5, 6));
    ASSERT_EQ(moments.size(), 1u);
    EXPECT_EQ(moments[0].text, "Setup complete!");
    EXPECT_EQ(moments[0].progress, 8);
    EXPECT_EQ(Progress(), 0);
    EXPECT_FALSE(term.IsOpen());
}

TEST_F(SetSequence, WritesWhatThePageShowsIntoTheReader)
{
    controller().SetVersionText("STD 2.02");
    stored().checksum = true;
    Ready();
    // Prefix \x10\x02 typed by the user, an empty user suffix, a user
    // removal code, checksum off, ASCII mode on.
    ASSERT_TRUE(ui.Click(*page, IDC_DALLAS_PREFIX_USER));
    ASSERT_TRUE(ui.Type(*page, IDC_DALLAS_PREFIX_TEXT, "\\x10\\x02"));
    ASSERT_TRUE(ui.Click(*page, IDC_DALLAS_SUFFIX_USER));
    ASSERT_TRUE(ui.Click(*page, IDC_DALLAS_REMOVAL_USER));
    ASSERT_TRUE(ui.Type(*page, IDC_DALLAS_REMOVAL_TEXT, " AB\\x0D "));
    ASSERT_TRUE(ui.Click(*page, IDC_DALLAS_CHECKSUM));
    ASSERT_TRUE(ui.Click(*page, IDC_DALLAS_ASCII));
    PressSet();

    EXPECT_THAT(term.Writes(),
                ElementsAre(CommandFrame(0x16, 0x01), CommandFrame(0x17, 0x02, {0x10, 0x02}), CommandFrame(0x18, 0xEE),
                            CommandFrame(0x19, 0x01), CommandFrame(0x1A, 0x03, {'A', 'B', 0x0D}), CommandFrame(0x1B, 0xFF),
                            CommandFrame(0x1C, 0x01)));
    EXPECT_THAT(BoxTexts(), ElementsAre("Setup complete!"));

    const duvid::sim::DallasState& s = stored();
    EXPECT_TRUE(s.enabled);
    EXPECT_FALSE(s.prefixDefault);
    EXPECT_EQ(s.prefix, (Bytes{0x10, 0x02}));
    EXPECT_FALSE(s.suffixDefault);
    EXPECT_TRUE(s.suffix.empty());
    EXPECT_TRUE(s.removalEnabled);
    EXPECT_FALSE(s.removalDefault);
    EXPECT_EQ(s.removal, (Bytes{'A', 'B', 0x0D}));
    EXPECT_FALSE(s.checksum);
    EXPECT_TRUE(s.asciiMode);

    // A key read now carries the new codes.
    EXPECT_EQ(controller().Function<duvid::sim::DallasFunction>().Prefix(), (Bytes{0x10, 0x02}));
}

TEST_F(SetSequence, DallasOffStillWritesEveryCode)
{
    controller().SetVersionText("STD 2.02");
    stored().checksum = true;
    Ready();
    ASSERT_TRUE(ui.Click(*page, IDC_DALLAS_ENABLE));
    PressSet();

    EXPECT_THAT(term.Writes(), ElementsAre(CommandFrame(0x16, 0xFF), CommandFrame(0x17, 0xFF), CommandFrame(0x18, 0xFF),
                                           CommandFrame(0x19, 0x01), CommandFrame(0x1A, 0xFF), CommandFrame(0x1B, 0x01),
                                           CommandFrame(0x1C, 0x00)));
    EXPECT_FALSE(stored().enabled);
}

TEST_F(SetSequence, CodeBytesAbove7FGoBackUnchanged)
{
    // Shown as the characters U+0080..U+00FF (the fields hold UTF-8), taken
    // back as the bytes they stand for.
    controller().SetVersionText("STD 2.02");
    stored().prefixDefault = false;
    stored().prefix = {'A', 0xE9, 0x80};
    stored().suffixDefault = false;
    stored().suffix = {'B'};
    Ready();
    EXPECT_EQ(C(IDC_DALLAS_PREFIX_TEXT).text, "A\u00E9\u0080");
    // A character typed in stands for its byte, too.
    ASSERT_TRUE(ui.Type(*page, IDC_DALLAS_SUFFIX_TEXT, "\u00FC"));
    PressSet();

    EXPECT_EQ(term.Writes().at(1), CommandFrame(0x17, 0x03, {'A', 0xE9, 0x80}));
    EXPECT_EQ(term.Writes().at(2), CommandFrame(0x18, 0x02, {'B', 0xFC}));
    EXPECT_EQ(stored().prefix, (Bytes{'A', 0xE9, 0x80}));
}

TEST_F(SetSequence, CodesThatLookLikeEscapesOrWhiteSpaceGoBackUnchanged)
{
    // A backslash read from the reader would start an escape, and a space
    // at either end would be trimmed, if they were shown as themselves.
    controller().SetVersionText("STD 2.02");
    stored().prefixDefault = false;
    stored().prefix = {'A', 0x5C, 'x', '4', '1'};
    stored().suffixDefault = false;
    stored().suffix = {0x20, 'B', 0x20};
    Ready();
    EXPECT_EQ(C(IDC_DALLAS_PREFIX_TEXT).text, "A\\x5Cx41");
    EXPECT_EQ(C(IDC_DALLAS_SUFFIX_TEXT).text, "\\x20B\\x20");
    PressSet();

    EXPECT_EQ(term.Writes().at(1), CommandFrame(0x17, 0x05, {'A', 0x5C, 'x', '4', '1'}));
    EXPECT_EQ(term.Writes().at(2), CommandFrame(0x18, 0x03, {0x20, 'B', 0x20}));
    EXPECT_EQ(stored().prefix, (Bytes{'A', 0x5C, 'x', '4', '1'}));
    EXPECT_EQ(stored().suffix, (Bytes{0x20, 'B', 0x20}));
}

// ---- codes the reader cannot take -------------------------------------------

// A code longer than 10 bytes, or with a character above U+00FF (a code text
// holds one byte a character, and such a character would go out as several
// bytes the field does not show), stops SET before that code's frame: the
// message, then the bar to 0 and the port closed.
struct RefusedCode {
    const char* name;
    int userRadio;
    int field;
    const char* text;
    const char* message;
    size_t framesBefore;  // commands acknowledged before the refusal
    int position;         // where the bar stands at the message
};

class CodeRefused : public SetSequence, public testing::WithParamInterface<RefusedCode> {};

TEST_P(CodeRefused, IsRefusedBeforeItsFrame)
{
    const RefusedCode& c = GetParam();
    controller().SetVersionText("STD 2.02");
    Ready();
    ASSERT_TRUE(ui.Click(*page, c.userRadio));
    ASSERT_TRUE(ui.Type(*page, c.field, c.text));
    PressSet();

    const std::vector<Bytes> all = {CommandFrame(0x16, 0x01), CommandFrame(0x17, 0xFF), CommandFrame(0x18, 0xFF),
                                    CommandFrame(0x19, 0x01), CommandFrame(0x1A, 0xFF)};
    const std::vector<Bytes> sent(all.begin(), all.begin() + static_cast<long>(c.framesBefore));
    EXPECT_THAT(term.Writes(), ElementsAreArray(sent));
    ASSERT_EQ(moments.size(), 1u);
    EXPECT_EQ(moments[0].text, c.message);
    EXPECT_EQ(moments[0].progress, c.position);
    EXPECT_TRUE(moments[0].portOpen);
    EXPECT_EQ(Progress(), 0);
    EXPECT_FALSE(term.IsOpen());
    EXPECT_EQ(PageEvents().back().kind, LineEvent::Kind::Close);
}

const auto kRefusedCodeName = [](const testing::TestParamInfo<RefusedCode>& info) {
    return std::string(info.param.name);
};

// Eleven characters: eleven bytes.
INSTANTIATE_TEST_SUITE_P(
    TooLong, CodeRefused,
    testing::Values(RefusedCode{"Prefix", IDC_DALLAS_PREFIX_USER, IDC_DALLAS_PREFIX_TEXT, "ABCDEFGHIJK",
                                "The Prefix length is out of range.(MAX 10 byte)", 1, 2},
                    RefusedCode{"Suffix", IDC_DALLAS_SUFFIX_USER, IDC_DALLAS_SUFFIX_TEXT, "ABCDEFGHIJK",
                                "The Suffix length is out of range.(MAX 10 byte)", 2, 3},
                    RefusedCode{"RemovalCode", IDC_DALLAS_REMOVAL_USER, IDC_DALLAS_REMOVAL_TEXT, "ABCDEFGHIJK",
                                "The Removal code length is out of range.(MAX 10 byte)", 4, 5}),
    kRefusedCodeName);

INSTANTIATE_TEST_SUITE_P(
    CharacterAboveFF, CodeRefused,
    testing::Values(RefusedCode{"Prefix", IDC_DALLAS_PREFIX_USER, IDC_DALLAS_PREFIX_TEXT, "A\u20AC",
                                "The Prefix has a character out of range.(MAX \\xFF)", 1, 2},
                    RefusedCode{"Suffix", IDC_DALLAS_SUFFIX_USER, IDC_DALLAS_SUFFIX_TEXT, "\u0100",
                                "The Suffix has a character out of range.(MAX \\xFF)", 2, 3},
                    // One character, four bytes: neither too long nor one byte.
                    RefusedCode{"RemovalCode", IDC_DALLAS_REMOVAL_USER, IDC_DALLAS_REMOVAL_TEXT, "\U0001F511",
                                "The Removal code has a character out of range.(MAX \\xFF)", 4, 5}),
    kRefusedCodeName);

TEST_F(SetSequence, ACharacterAboveFFInADefaultCodeIsNotLookedAt)
{
    controller().SetVersionText("STD 2.02");
    Ready();
    ASSERT_TRUE(ui.Click(*page, IDC_DALLAS_PREFIX_USER));
    ASSERT_TRUE(ui.Type(*page, IDC_DALLAS_PREFIX_TEXT, "\u20AC"));
    ASSERT_TRUE(ui.Click(*page, IDC_DALLAS_PREFIX_DEFAULT));
    PressSet();

    EXPECT_EQ(term.Writes().at(1), CommandFrame(0x17, 0xFF));
    EXPECT_THAT(BoxTexts(), ElementsAre("Setup complete!"));
}

TEST_F(SetSequence, TenEscapedBytesAreAccepted)
{
    controller().SetVersionText("STD 2.02");
    Ready();
    ASSERT_TRUE(ui.Click(*page, IDC_DALLAS_PREFIX_USER));
    std::string text;
    for (int i = 0; i < 10; ++i)
        text += "\\x41";
    ASSERT_TRUE(ui.Type(*page, IDC_DALLAS_PREFIX_TEXT, text));
    PressSet();

    EXPECT_EQ(term.Writes().at(1), CommandFrame(0x17, 10, Bytes(10, 0x41)));
    EXPECT_THAT(BoxTexts(), ElementsAre("Setup complete!"));
    EXPECT_EQ(stored().prefix, Bytes(10, 0x41));
}

// ---- the reader stops answering ------------------------------------------------

TEST_F(SetSequence, UnansweredCommandIsWrittenFourTimesThenFails)
{
    controller().SetVersionText("STD 2.02");
    Ready();
    controller().GetFaults().stopAfter = 3;
    PressSet();

    std::vector<LineEvent> steps = AckedSteps({CommandFrame(0x16, 0x01), CommandFrame(0x17, 0xFF), CommandFrame(0x18, 0xFF)});
    steps.pop_back();  // the close comes after the repeats
    for (int i = 0; i < 4; ++i)
        steps.insert(steps.end(), {WriteEvent(CommandFrame(0x19, 0x01)), PauseEvent(100)});
    steps.push_back(CloseEvent());
    ExpectSteps(steps);

    ASSERT_EQ(moments.size(), 1u);
    EXPECT_EQ(moments[0].text, "Error communication");
    EXPECT_EQ(moments[0].progress, 4);
    EXPECT_TRUE(moments[0].portOpen);
    EXPECT_EQ(Progress(), 0);
    EXPECT_FALSE(term.IsOpen());
    // The commands acknowledged before stay in force.
    EXPECT_EQ(controller().Received().size(), 2u + 3u + 4u);
}

TEST_F(SetSequence, LateAckIsTakenOnTheNextWrite)
{
    controller().SetVersionText("STD 2.02");
    Ready();
    // The first frame's ACK goes missing twice: written three times.
    controller().GetFaults().dropAcks = 2;
    PressSet();

    const auto writes = term.Writes();
    ASSERT_EQ(writes.size(), 9u);
    EXPECT_EQ(writes[0], CommandFrame(0x16, 0x01));
    EXPECT_EQ(writes[1], CommandFrame(0x16, 0x01));
    EXPECT_EQ(writes[2], CommandFrame(0x16, 0x01));
    EXPECT_EQ(writes[3], CommandFrame(0x17, 0xFF));
    EXPECT_THAT(progressAtWrite, ElementsAre(1, 1, 1, 2, 3, 4, 5, 6, 7));
    EXPECT_THAT(BoxTexts(), ElementsAre("Setup complete!"));
}

// ---- a slow controller: late ACKs --------------------------------------------------

// Every answer leaves late: with 250 ms a command is written 3 times, with
// 310 and 350 ms 4 times (the first ACK comes in the pause after the 4th
// write, the second in the pause for that ACK). The ACKs of the extra
// writes still on their way belong to that command: they are waited for and
// set aside before the next command's first write, in 100 ms pauses (one
// with 3 writes, two with 4).
struct LateAcks {
    uint32_t lateMs;
    int writes;          // of each command
    int settlePauses;    // before each command after the first
    uint64_t durationMs;  // from SET to "Setup complete!"
};

class LateAck : public SetSequence, public testing::WithParamInterface<LateAcks> {};

TEST_P(LateAck, EachCommandIsAcknowledgedByItsOwnAcks)
{
    const LateAcks& c = GetParam();
    controller().SetVersionText("STD 2.02");
    stored().checksum = true;
    Ready();
    controller().GetFaults().lateAckMs = c.lateMs;
    const uint64_t start = term.NowUs() / 1000;
    PressSet();

    const std::vector<Bytes> frames = {
        CommandFrame(0x16, 0x01), CommandFrame(0x17, 0xFF), CommandFrame(0x18, 0xFF), CommandFrame(0x19, 0x01),
        CommandFrame(0x1A, 0xFF), CommandFrame(0x1B, 0x01), CommandFrame(0x1C, 0x00),
    };
    std::vector<LineEvent> steps{OpenEvent()};
    for (size_t i = 0; i < frames.size(); ++i) {
        if (i > 0)
            steps.insert(steps.end(), static_cast<size_t>(c.settlePauses), PauseEvent(100));
        // Unanswered writes: the wait's first pause finds nothing.
        for (int w = 1; w < c.writes; ++w)
            steps.insert(steps.end(), {WriteEvent(frames[i]), PauseEvent(100)});
        // The last write: its first pause, then one for the first ACK.
        steps.insert(steps.end(), {WriteEvent(frames[i]), PauseEvent(100), PauseEvent(100)});
    }
    steps.push_back(CloseEvent());
    ExpectSteps(steps);
    EXPECT_THAT(BoxTexts(), ElementsAre("Setup complete!"));
    EXPECT_EQ(ui.Boxes()[0].at, start + c.durationMs);
    // Each frame reached the controller as often as it was written.
    EXPECT_EQ(controller().Received().size(), 2u + 7u * static_cast<size_t>(c.writes));
    EXPECT_TRUE(stored().checksum && stored().enabled);
}

INSTANTIATE_TEST_SUITE_P(
    Latencies, LateAck,
    // 7 commands of (writes + 1) pauses, and the settling pauses of 6.
    testing::Values(LateAcks{250, 3, 1, 7 * 400 + 6 * 100}, LateAcks{310, 4, 2, 7 * 500 + 6 * 200},
                    LateAcks{350, 4, 2, 7 * 500 + 6 * 200}),
    [](const testing::TestParamInfo<LateAcks>& info) { return std::to_string(info.param.lateMs) + "ms"; });

// A command the controller never acknowledges, among late ACKs: the ACKs
// still owed to the command before it must not acknowledge it.
struct NeverAcked {
    const char* name;
    const char* firmware;
    uint8_t command;
    int position;  // where SET stops
    size_t framesBefore;
};

class NeverAckedAmongLateAcks : public SetSequence, public testing::WithParamInterface<NeverAcked> {};

TEST_P(NeverAckedAmongLateAcks, FailsAtThatCommand)
{
    const NeverAcked& c = GetParam();
    controller().SetVersionText(c.firmware);
    Ready();
    controller().GetFaults().lateAckMs = 310;
    controller().GetFaults().noAckCode = c.command;
    PressSet();

    ASSERT_EQ(moments.size(), 1u);
    EXPECT_EQ(moments[0].text, "Error communication");
    EXPECT_EQ(moments[0].progress, c.position);
    const auto writes = term.Writes();
    ASSERT_EQ(writes.size(), 4 * c.framesBefore + 4);
    EXPECT_EQ(std::vector<Bytes>(writes.end() - 4, writes.end()),
              std::vector<Bytes>(4, writes.back()));
    EXPECT_EQ(writes.back()[3], c.command);
    EXPECT_FALSE(term.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Commands, NeverAckedAmongLateAcks,
    testing::Values(NeverAcked{"FirstCodeCommand", "STD 2.02", 0x17, 2, 1},
                    NeverAcked{"RemovalCode", "STD 2.02", 0x1A, 5, 4},
                    // The last command of firmware without ASCII mode.
                    NeverAcked{"LastCommand", "STD 2.00", 0x1B, 6, 5}),
    [](const testing::TestParamInfo<NeverAcked>& info) { return std::string(info.param.name); });

// ---- a line that never stops sending ------------------------------------------------

// Noise and no ACK: each wait gives up once 17 bytes were taken without an
// ACK among them (its first pause and one for each byte: 1800 ms), so the
// first command's four writes end in "Error communication" 7200 ms after
// SET, whether the noise keeps coming or a burst fills the queue.
struct EndlessLine {
    const char* name;
    uint32_t streamRate;  // noise bytes a second, the controller silent
    size_t burst;         // or this many noise bytes at once, its ACKs behind them
};

class NeverStopsSending : public SetSequence, public testing::WithParamInterface<EndlessLine> {};

TEST_P(NeverStopsSending, EndsInErrorCommunication)
{
    const EndlessLine& c = GetParam();
    controller().SetVersionText("STD 2.02");
    Ready();
    controller().GetFaults().silence = c.burst == 0;
    controller().GetFaults().streamRate = c.streamRate;
    if (c.burst)
        term.DeviceSends(Bytes(c.burst, 0x15));
    const uint64_t start = term.NowUs() / 1000;
    PressSet();

    std::vector<LineEvent> steps{OpenEvent()};
    for (int w = 0; w < 4; ++w) {
        steps.push_back(WriteEvent(CommandFrame(0x16, 0x01)));
        steps.insert(steps.end(), 18, PauseEvent(100));
    }
    steps.push_back(CloseEvent());
    ExpectSteps(steps);
    ASSERT_EQ(moments.size(), 1u);
    EXPECT_EQ(moments[0].text, "Error communication");
    EXPECT_EQ(moments[0].progress, 1);
    EXPECT_EQ(ui.Boxes()[0].at, start + 7200);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, NeverStopsSending,
    testing::Values(EndlessLine{"Stream15", 15, 0}, EndlessLine{"Stream960", 960, 0},
                    EndlessLine{"Burst4500", 0, 4500}),
    [](const testing::TestParamInfo<EndlessLine>& info) { return std::string(info.param.name); });

TEST_F(SetSequence, PortThatCannotBeOpenedEndsSetSilently)
{
    controller().SetVersionText("STD 2.02");
    Ready();
    term.SetPortPresent(false);
    PressSet();

    ExpectSteps({duvid::sim::OpenFailedEvent()});
    EXPECT_THAT(ui.Boxes(), IsEmpty());
    EXPECT_EQ(Progress(), 0);
    EXPECT_EQ(C(IDC_DALLAS_PROGRESS).rangeUpper, 8);
}

TEST_F(SetSequence, OverlongCodeFromTheReaderStopsSetAtTheLimitMessage)
{
    // 30 control bytes read back are 120 characters of text: more than the
    // field takes. The page shows them; SET names the limit and writes
    // nothing, as the members after that field were not taken.
    controller().SetVersionText("STD 2.02");
    stored().prefixDefault = false;
    stored().prefix = Bytes(30, 0x01);
    Ready();
    ASSERT_EQ(C(IDC_DALLAS_PREFIX_TEXT).text.size(), 120u);
    ASSERT_TRUE(ui.Click(*page, IDC_DALLAS_CHECKSUM));  // would not be taken
    PressSet();

    EXPECT_THAT(BoxTexts(), ElementsAre("Enter no more than 100 characters."));
    EXPECT_EQ(W().focus, IDC_DALLAS_PREFIX_TEXT);
    EXPECT_THAT(PageEvents(), IsEmpty());
    EXPECT_FALSE(stored().checksum);
}

// ---- check boxes and radio buttons ------------------------------------------------

using Handlers = SetSequence;

TEST_F(Handlers, UserDefineRadiosEnableTheirFieldAndFocusIt)
{
    Ready();
    const struct {
        int user, def, field;
    } codes[] = {
        {IDC_DALLAS_PREFIX_USER, IDC_DALLAS_PREFIX_DEFAULT, IDC_DALLAS_PREFIX_TEXT},
        {IDC_DALLAS_SUFFIX_USER, IDC_DALLAS_SUFFIX_DEFAULT, IDC_DALLAS_SUFFIX_TEXT},
        {IDC_DALLAS_REMOVAL_USER, IDC_DALLAS_REMOVAL_DEFAULT, IDC_DALLAS_REMOVAL_TEXT},
    };
    for (const auto& c : codes) {
        ASSERT_FALSE(Enabled(c.field)) << c.field;
        ASSERT_TRUE(ui.Click(*page, c.user));
        EXPECT_TRUE(Enabled(c.field)) << c.field;
        EXPECT_EQ(W().focus, c.field);
        ASSERT_TRUE(ui.Type(*page, c.field, "xy"));
        ASSERT_TRUE(ui.Click(*page, c.def));
        EXPECT_FALSE(Enabled(c.field)) << c.field;
        // The text stays; the member follows at the next taking of values.
        EXPECT_EQ(C(c.field).text, "xy");
    }
    EXPECT_EQ(page->m_prefixMode, 0);
    EXPECT_THAT(term.Events(), IsEmpty());
}

TEST_F(Handlers, RemovalEnableSwitchesItsRadiosAndField)
{
    for (bool userDefined : {false, true}) {
        SCOPED_TRACE(userDefined ? "user defined" : "default");
        page.reset();
        stored().removalDefault = !userDefined;
        Ready();

        ASSERT_TRUE(ui.Click(*page, IDC_DALLAS_REMOVAL_ENABLE));
        EXPECT_FALSE(page->m_removalEnable);
        for (int id : {IDC_DALLAS_REMOVAL_DEFAULT, IDC_DALLAS_REMOVAL_USER, IDC_DALLAS_REMOVAL_TEXT})
            EXPECT_FALSE(Enabled(id)) << id;

        ASSERT_TRUE(ui.Click(*page, IDC_DALLAS_REMOVAL_ENABLE));
        EXPECT_TRUE(page->m_removalEnable);
        EXPECT_TRUE(Enabled(IDC_DALLAS_REMOVAL_DEFAULT));
        EXPECT_TRUE(Enabled(IDC_DALLAS_REMOVAL_USER));
        EXPECT_EQ(Enabled(IDC_DALLAS_REMOVAL_TEXT), userDefined);
        // The click itself focuses the check box; only the field takes it
        // from there.
        EXPECT_EQ(W().focus, userDefined ? IDC_DALLAS_REMOVAL_TEXT : IDC_DALLAS_REMOVAL_ENABLE);
    }
}

TEST_F(Handlers, EnableDallasAppliesTheEnablingRule)
{
    controller().SetVersionText("STD 2.02");
    stored().suffixDefault = false;
    stored().removalDefault = false;
    Ready();
    ASSERT_TRUE(Enabled(IDC_DALLAS_SUFFIX_TEXT));
    ASSERT_TRUE(Enabled(IDC_DALLAS_REMOVAL_TEXT));
    // Removal code off: its field goes off with it.
    ASSERT_TRUE(ui.Click(*page, IDC_DALLAS_REMOVAL_ENABLE));
    ASSERT_FALSE(Enabled(IDC_DALLAS_REMOVAL_TEXT));

    ASSERT_TRUE(ui.Click(*page, IDC_DALLAS_ENABLE));
    EXPECT_FALSE(page->m_enableDallas);
    for (int id : ConfigControls())
        EXPECT_FALSE(Enabled(id)) << id;
    // The rule leaves these alone.
    for (int id : {IDC_DALLAS_ENABLE, IDC_DALLAS_SET, IDC_DALLAS_READ, IDC_DALLAS_TEST_TEXT})
        EXPECT_TRUE(Enabled(id)) << id;

    ASSERT_TRUE(ui.Click(*page, IDC_DALLAS_ENABLE));
    for (int id : {IDC_DALLAS_PREFIX_DEFAULT, IDC_DALLAS_PREFIX_USER, IDC_DALLAS_SUFFIX_DEFAULT,
                   IDC_DALLAS_SUFFIX_USER, IDC_DALLAS_SUFFIX_TEXT, IDC_DALLAS_REMOVAL_DEFAULT,
                   IDC_DALLAS_REMOVAL_USER, IDC_DALLAS_REMOVAL_ENABLE, IDC_DALLAS_CHECKSUM,
                   IDC_DALLAS_ASCII})
        EXPECT_TRUE(Enabled(id)) << id;
    EXPECT_FALSE(Enabled(IDC_DALLAS_PREFIX_TEXT));
    // With the removal code off, its user-defined field keeps the state it
    // had: off.
    EXPECT_FALSE(Enabled(IDC_DALLAS_REMOVAL_TEXT));
}

} // namespace
} // namespace dallas_page_test
