// The exchanges against the simulated controller on an in-process line in
// virtual time: every open, close, write and pause is asserted exactly.
#include <gtest/gtest.h>

#include "dallas/codetext.h"
#include "dallas/protocol.h"
#include "serial/Ports.h"
#include "sim/virtual_terminal.h"
#include "tests/support/frames.h"

namespace {

using namespace duvid::controller;
using namespace duvid::dallas;
using duvid::sim::Bytes;
using duvid::sim::CloseEvent;
using duvid::sim::LineEvent;
using duvid::sim::OpenEvent;
using duvid::sim::OpenFailedEvent;
using duvid::sim::PauseEvent;
using duvid::sim::VirtualTerminal;
using duvid::sim::WriteEvent;

using duvid::testsupport::frames::CommandFrame;
using duvid::testsupport::frames::ReplyFrame;

// The argument 0xFF is the one that queries use, the value of kArgQuery; here 0x10 is the command
// code and not a DLE.
const Bytes kVersionQuery = CommandFrame(0x10, 0xFF);
const Bytes kSettingsQuery = CommandFrame(0x12, 0xFF);

// A 'D' reply frame carrying these flag bytes.
Bytes SettingsReply(const Bytes& flags)
{
    return ReplyFrame('D', flags);
}

// Gives each test its own simulated terminal, a closed port and a sender on that port. Tests set
// faults or state on the controller, run one exchange and then compare the events the terminal
// recorded.
class Exchange : public testing::Test {
protected:
    // Compares the complete list of events since the start of the test or the last ClearEvents, so
    // an extra write or pause fails as well as a missing one. Tests that open the port themselves
    // clear the events first to keep the opening out of the list.
    void ExpectSteps(const std::vector<LineEvent>& expected)
    {
        const auto actual = term.Events();
        EXPECT_TRUE(duvid::sim::SameSteps(actual, expected))
            << "actual:\n" << duvid::sim::Describe(actual) << "expected:\n" << duvid::sim::Describe(expected);
    }

    // Empties the receive queue while reading it: a second call returns only what arrived in
    // between.
    Bytes QueueContent()
    {
        Bytes out;
        while (!port.m_RxQueue.IsEmpty())
            out.push_back(port.m_RxQueue.GetByte());
        return out;
    }

    duvid::sim::Controller& controller() { return term.GetController(); }

    VirtualTerminal term;
    CPorts port;  // after term: closed before the terminal goes
    // Built from port and therefore declared after it, so that it is also destroyed first.
    CommandSender sender{port};
};

// ---- setting commands --------------------------------------------------------

TEST_F(Exchange, ASettingCommandNeverAcknowledgedIsWrittenFourTimes)
{
    controller().GetFaults().silence = true;
    ASSERT_EQ(OpenControllerPort(port), 0);
    term.ClearEvents();
    // Without an acknowledgement each of the four writes is followed by a single pause of 100 ms,
    // and the call gives up after 400 ms. An acknowledged command takes two pauses instead.
    EXPECT_EQ(SendSettingCommand(sender, kCmdDallasEnable, kArgOff), -1);
    const Bytes frame{0x10, 0x05, 0x02, 0x16, 0xFF};
    ExpectSteps({WriteEvent(frame), PauseEvent(100), WriteEvent(frame), PauseEvent(100), WriteEvent(frame),
                 PauseEvent(100), WriteEvent(frame), PauseEvent(100)});
}

// Here the controller carries out the command and only its acknowledgement is lost. With three
// lost, the fourth write is answered and the result is 0; with four lost, the result is -1 after
// the same four writes.
TEST_F(Exchange, ALostAckIsMadeUpByWritingAgain)
{
    struct Case {
        int dropped;
        int result;
        size_t writes;
    };
    for (const Case c : {Case{0, 0, 1}, Case{1, 0, 2}, Case{3, 0, 4}, Case{4, -1, 4}}) {
        controller().GetFaults().dropAcks = c.dropped;
        ASSERT_EQ(OpenControllerPort(port), 0);
        // Each round opens the port anew and uses a sender of its own for that opening.
        CommandSender opening(port);
        term.ClearEvents();
        EXPECT_EQ(SendSettingCommand(opening, kCmdChecksumEnable, kArgOn), c.result) << c.dropped;
        EXPECT_EQ(term.Writes().size(), c.writes) << c.dropped;
        // Holds in the last round too, where the result is -1: a failed command may still have
        // changed the reader's setting.
        EXPECT_TRUE(controller().Function<duvid::sim::DallasFunction>().State().checksum);
        port.Close();
        controller().ClearFaults();
        // Without this reset the next round would find the checksum already on, and the check
        // above would pass even if no command had arrived.
        controller().Function<duvid::sim::DallasFunction>().State().checksum = false;
    }
}

TEST_F(Exchange, DefaultSettingsWrittenInTheOrderOfSet)
{
    // Dallas on, codes at default, removal code on, checksum on, ASCII off.
    ASSERT_EQ(OpenControllerPort(port), 0);
    term.ClearEvents();
    struct Step {
        uint8_t command;
        uint8_t argument;
    };
    // The meaning of an argument depends on its command. 0xFF is the default code for the three
    // code commands, but it is also kArgOff for the enable commands, while ASCII mode is switched
    // off with 0x00.
    for (const Step s : {Step{kCmdDallasEnable, kArgOn}, Step{kCmdSetPrefix, kArgDefaultCode},
                         Step{kCmdSetSuffix, kArgDefaultCode}, Step{kCmdRemovalEnable, kArgOn},
                         Step{kCmdSetRemovalCode, kArgDefaultCode}, Step{kCmdChecksumEnable, kArgOn},
                         Step{kCmdAsciiMode, kArgAsciiOff}})
        ASSERT_EQ(SendSettingCommand(sender, s.command, s.argument), 0);
    const std::vector<Bytes> expected{{0x10, 0x05, 0x02, 0x16, 0x01}, {0x10, 0x05, 0x02, 0x17, 0xFF},
                                      {0x10, 0x05, 0x02, 0x18, 0xFF}, {0x10, 0x05, 0x02, 0x19, 0x01},
                                      {0x10, 0x05, 0x02, 0x1A, 0xFF}, {0x10, 0x05, 0x02, 0x1B, 0x01},
                                      {0x10, 0x05, 0x02, 0x1C, 0x00}};
    // Seven frames for seven commands also shows that none was written twice.
    EXPECT_EQ(term.Writes(), expected);
    // Two pauses per acknowledged command.
    EXPECT_EQ(term.Pauses(), std::vector<uint32_t>(14, 100));
    const auto& st = controller().Function<duvid::sim::DallasFunction>().State();
    EXPECT_TRUE(st.enabled && st.prefixDefault && st.suffixDefault && st.removalEnabled && st.removalDefault &&
                st.checksum && !st.asciiMode);
}

TEST_F(Exchange, UserCodesGoOutAsTheirBytesAndReadBack)
{
    ASSERT_EQ(OpenControllerPort(port), 0);
    const auto prefix = MakeCodeArgument(true, "\\x10\\x02");
    // An empty user code is a valid choice: the result holds a value, with argument 0xEE and no
    // code bytes, which is why the check below passes for it.
    const auto suffix = MakeCodeArgument(true, "");
    const auto removal = MakeCodeArgument(true, "AB\\x0D");
    ASSERT_TRUE(prefix && suffix && removal);
    term.ClearEvents();
    ASSERT_EQ(SendSettingCommand(sender, kCmdSetPrefix, prefix->argument, prefix->code), 0);
    ASSERT_EQ(SendSettingCommand(sender, kCmdSetSuffix, suffix->argument, suffix->code), 0);
    ASSERT_EQ(SendSettingCommand(sender, kCmdSetRemovalCode, removal->argument, removal->code), 0);
    // The text "AB\\x0D" becomes the three bytes 41 42 0D, with 3 as its argument. The suffix
    // frame ends at 0xEE because there is nothing to follow.
    EXPECT_EQ(term.Writes(), (std::vector<Bytes>{{0x10, 0x05, 0x02, 0x17, 0x02, 0x10, 0x02},
                                                 {0x10, 0x05, 0x02, 0x18, 0xEE},
                                                 {0x10, 0x05, 0x02, 0x1A, 0x03, 0x41, 0x42, 0x0D}}));

    // Read back in the page's order on the open port: each code reply
    // leaves its DLE ETX for the next reader to take as noise.
    const auto p = QueryCode(port, CodeKind::Prefix);
    const auto q = QueryCode(port, CodeKind::Suffix);
    const auto r = QueryCode(port, CodeKind::RemovalCode);
    // Tests that the optionals hold a value, not that the codes have bytes: q is engaged and
    // empty.
    ASSERT_TRUE(p && q && r);
    EXPECT_EQ(FormatCodeText(*p), "\\x10\\x02");
    EXPECT_EQ(*q, Bytes{});
    EXPECT_EQ(FormatCodeText(*r), "AB\\x0D");
    // Only the end mark of the last reply is left. Those of the first two were taken by the reader
    // that came next, each as two of the ten noise bytes it allows.
    EXPECT_EQ(QueueContent(), (Bytes{0x10, 0x03}));
}

TEST_F(Exchange, AControllerThatStopsAfterThreeCommands)
{
    // Three commands are answered and from the fourth on the controller is mute, so the sender's
    // failure must come exactly at the fourth call.
    controller().GetFaults().stopAfter = 3;
    ASSERT_EQ(OpenControllerPort(port), 0);
    EXPECT_EQ(SendSettingCommand(sender, kCmdDallasEnable, kArgOn), 0);
    EXPECT_EQ(SendSettingCommand(sender, kCmdSetPrefix, kArgDefaultCode), 0);
    EXPECT_EQ(SendSettingCommand(sender, kCmdSetSuffix, kArgDefaultCode), 0);
    // Drops the three successful writes, so that the list below holds just the four attempts of
    // the failing command.
    term.ClearEvents();
    EXPECT_EQ(SendSettingCommand(sender, kCmdRemovalEnable, kArgOn), -1);
    EXPECT_EQ(term.Writes(), std::vector<Bytes>(4, Bytes{0x10, 0x05, 0x02, 0x19, 0x01}));
}

// ---- version query -------------------------------------------------------------

TEST_F(Exchange, VersionQueryOpensWritesWaitsReadsAndCloses)
{
    // The version query opens the port and closes it again by itself, so the caller passes in a
    // closed port and gets a closed one back.
    const VersionQueryResult v = QueryVersion(port);
    EXPECT_EQ(v.result, QueryResult::Passed);
    // The text keeps the space in front of the version; the number is the version without its
    // point, 2.02 becoming 202.
    EXPECT_EQ(v.text, " STD 2.02");
    EXPECT_EQ(v.number, 202);
    // The wait for this reply is 500 ms, against 100 ms for the settings and code queries.
    ExpectSteps({OpenEvent(), WriteEvent(kVersionQuery), PauseEvent(500), CloseEvent()});
    EXPECT_FALSE(port.m_bConnected);
    const auto s = term.LastSettings();
    EXPECT_EQ(s.baudRate, 9600u);
    EXPECT_EQ(s.dataBits, 8);
    EXPECT_EQ(s.stopBits, 0);
    EXPECT_EQ(s.parity, 0);
    EXPECT_EQ(s.flowControl, 0);
}

// Each try is a full round of open, write, wait and close. A silent controller is reported as
// NoReply, which keeps it apart from a port that cannot be opened.
TEST_F(Exchange, VersionQueryOfASilentControllerTriesElevenTimes)
{
    controller().GetFaults().silence = true;
    const VersionQueryResult v = QueryVersion(port);
    EXPECT_EQ(v.result, QueryResult::NoReply);
    std::vector<LineEvent> expected;
    for (int i = 0; i < 11; ++i) {
        // The pause of 100 ms lies between tries: there is none before the first and none after
        // the last.
        if (i > 0)
            expected.push_back(PauseEvent(100));
        for (const LineEvent& e : {OpenEvent(), WriteEvent(kVersionQuery), PauseEvent(500), CloseEvent()})
            expected.push_back(e);
    }
    ExpectSteps(expected);
    // Eleven waits of 500 ms and ten pauses of 100 ms make 5500 + 1000 = 6500 ms, given here in
    // microseconds.
    EXPECT_EQ(term.NowUs(), 6500u * 1000);
}

TEST_F(Exchange, VersionQueryWhenThePortCannotBeOpened)
{
    // A port that fails to open ends the query at once. The eleven tries are for missing or bad
    // replies only, so a single failed opening is recorded.
    term.SetPortPresent(false);
    EXPECT_EQ(QueryVersion(port).result, QueryResult::PortFailed);
    ExpectSteps({OpenFailedEvent()});
}

TEST_F(Exchange, VersionQueryWithAWrongChecksumIsTriedAgainAfter100ms)
{
    // Just the first reply is spoiled. The second try goes through a new opening, unlike the
    // settings query, which repeats on the open port.
    controller().GetFaults().badChecksums = 1;
    EXPECT_EQ(QueryVersion(port).result, QueryResult::Passed);
    ExpectSteps({OpenEvent(), WriteEvent(kVersionQuery), PauseEvent(500), CloseEvent(), PauseEvent(100),
                 OpenEvent(), WriteEvent(kVersionQuery), PauseEvent(500), CloseEvent()});
}

// Five noise bytes ahead of the reply are accepted and six are not. The noise comes with each
// reply, so with six all eleven tries fail, which gives eleven writes.
TEST_F(Exchange, VersionQueryPreAckLimit)
{
    struct Case {
        int noise;
        QueryResult result;
        size_t writes;
    };
    for (const Case c : {Case{1, QueryResult::Passed, 1}, Case{5, QueryResult::Passed, 1},
                         Case{6, QueryResult::NoReply, 11}}) {
        controller().GetFaults().noiseBytes = c.noise;
        // Writes would otherwise include those of the rounds before.
        term.ClearEvents();
        EXPECT_EQ(QueryVersion(port).result, c.result) << c.noise;
        EXPECT_EQ(term.Writes().size(), c.writes) << c.noise;
    }
}

TEST_F(Exchange, VersionQueryWithAFrameWhoseChecksumIsDle)
{
    // A payload of 08 08 sums to 0x10: the checksum is taken as a DLE and
    // the frame never completes, on any of the 11 tries.
    controller().SetVersionText(std::string("\x08\x08", 2));
    EXPECT_EQ(QueryVersion(port).result, QueryResult::NoReply);
}

// A version as set on the controller, the text the query must return for it, which has a space in
// front, and the number made from it.
struct VersionCase {
    const char* firmware;
    const char* text;
    int number;
};

// The fixture comes from Exchange, which is already a test class, so the parameter is added
// through WithParamInterface instead of TestWithParam.
class VersionOfFirmware : public Exchange, public testing::WithParamInterface<VersionCase> {};

TEST_P(VersionOfFirmware, TextAndNumber)
{
    controller().SetVersionText(GetParam().firmware);
    const VersionQueryResult v = QueryVersion(port);
    ASSERT_EQ(v.result, QueryResult::Passed);
    EXPECT_EQ(v.text, GetParam().text);
    EXPECT_EQ(v.number, GetParam().number);
}

// Both digits after the point count, so 2.10 gives 210 and ranks above 2.02 with 202.
INSTANTIATE_TEST_SUITE_P(Firmware, VersionOfFirmware,
                         testing::Values(VersionCase{"STD 1.50", " STD 1.50", 150},
                                         VersionCase{"STD 1.90", " STD 1.90", 190},
                                         VersionCase{"STD 2.00", " STD 2.00", 200},
                                         VersionCase{"STD 2.01", " STD 2.01", 201},
                                         VersionCase{"STD 2.02", " STD 2.02", 202},
                                         VersionCase{"STD 2.10", " STD 2.10", 210}));

// ---- settings query -------------------------------------------------------------

TEST_F(Exchange, SettingsQueryKeepsThePortOpen)
{
    // Unlike the version query, this one leaves the port open on success, and the code queries
    // that follow can use the same opening.
    const SettingsQueryResult s = QuerySettings(port);
    ASSERT_EQ(s.result, QueryResult::Passed);
    EXPECT_TRUE(s.settings.dallasEnabled);
    EXPECT_TRUE(s.settings.prefixDefault);
    ExpectSteps({OpenEvent(), WriteEvent(kSettingsQuery), PauseEvent(100)});
    EXPECT_TRUE(port.m_bConnected);
    EXPECT_TRUE(term.IsOpen());
}

TEST_F(Exchange, SettingsReplyFlags)
{
    // The responder answers in place of the simulated controller. After the letter 0x44 the seven
    // flags follow directly, without a length byte; four of them are 1, hence the checksum 0x04.
    // Their order is Dallas on, prefix default, suffix default, removal on, removal default,
    // checksum, ASCII mode.
    term.SetResponder([](const Bytes&) {
        return Bytes{0x06, 0x10, 0x02, 0x44, 0x01, 0x00, 0x01, 0x01, 0x00, 0x01, 0x00, 0x04, 0x10, 0x03};
    });
    const SettingsQueryResult s = QuerySettings(port);
    ASSERT_EQ(s.result, QueryResult::Passed);
    EXPECT_TRUE(s.settings.dallasEnabled);
    EXPECT_FALSE(s.settings.prefixDefault);
    EXPECT_TRUE(s.settings.suffixDefault);
    EXPECT_TRUE(s.settings.removalEnabled);
    EXPECT_FALSE(s.settings.removalDefault);
    EXPECT_TRUE(s.settings.checksum);
    EXPECT_FALSE(s.settings.asciiMode);
}

TEST_F(Exchange, SettingsFlagsReadAnyNonzeroByteAsYes)
{
    // The 0xFF stands in the place of the prefix flag and must count as yes, not just the value 1.
    // The flags here add up to 0x103, more than one byte holds.
    term.SetResponder([](const Bytes&) { return SettingsReply({0x01, 0xFF, 0x00, 0x01, 0x00, 0x01, 0x01}); });
    const SettingsQueryResult s = QuerySettings(port);
    ASSERT_EQ(s.result, QueryResult::Passed);
    EXPECT_TRUE(s.settings.prefixDefault);
    EXPECT_FALSE(s.settings.suffixDefault);
    EXPECT_FALSE(s.settings.removalDefault);
    EXPECT_TRUE(s.settings.asciiMode);
}

TEST_F(Exchange, SettingsQueryPreAckLimit)
{
    // The settings query allows 14 noise bytes, where the version query allows 5 and the code
    // reader 10.
    controller().GetFaults().noiseBytes = 14;
    EXPECT_EQ(QuerySettings(port).result, QueryResult::Passed);
    EXPECT_EQ(term.Writes().size(), 1u);
    // The query left the port open; closing it makes the second part start with an opening of its
    // own.
    port.Close();

    // With 15 the first try stops at the limit. The port stays open, so the
    // rest of that reply is still queued when the second try reads, ahead
    // of the second reply's noise: that try passes.
    controller().GetFaults().noiseBytes = 15;
    term.ClearEvents();
    EXPECT_EQ(QuerySettings(port).result, QueryResult::Passed);
    // Of the two pauses in a row, the first is the wait for the reply and the second the gap
    // before the next try.
    ExpectSteps({OpenEvent(), WriteEvent(kSettingsQuery), PauseEvent(100), PauseEvent(100),
                 WriteEvent(kSettingsQuery), PauseEvent(100)});
}

TEST_F(Exchange, SettingsQueryOfASilentControllerTriesElevenTimesOnOneOpening)
{
    controller().GetFaults().silence = true;
    EXPECT_EQ(QuerySettings(port).result, QueryResult::NoReply);
    // One opening stands ahead of all the tries; there is no close between them and none after the
    // last.
    std::vector<LineEvent> expected{OpenEvent()};
    for (int i = 0; i < 11; ++i) {
        if (i > 0)
            expected.push_back(PauseEvent(100));
        expected.push_back(WriteEvent(kSettingsQuery));
        expected.push_back(PauseEvent(100));
    }
    ExpectSteps(expected);
}

TEST_F(Exchange, SettingsQueryWithAWrongChecksumIsTriedAgainAfter100ms)
{
    // The retry writes again on the same opening, so no close or second open appears among the
    // steps.
    controller().GetFaults().badChecksums = 1;
    EXPECT_EQ(QuerySettings(port).result, QueryResult::Passed);
    ExpectSteps({OpenEvent(), WriteEvent(kSettingsQuery), PauseEvent(100), PauseEvent(100),
                 WriteEvent(kSettingsQuery), PauseEvent(100)});
}

TEST_F(Exchange, SettingsQueryWhenThePortCannotBeOpened)
{
    term.SetPortPresent(false);
    // As with the version query, a failed opening is final and is not tried again.
    EXPECT_EQ(QuerySettings(port).result, QueryResult::PortFailed);
    ExpectSteps({OpenFailedEvent()});
}

// A reply with six flags is rejected as a whole, not filled up with a default for the missing one,
// and the query goes on to its next try.
TEST_F(Exchange, ASettingsReplyWithoutSevenFlagsFailsItsTry)
{
    int calls = 0;
    term.SetResponder([&](const Bytes&) {
        // Six flags first, then a full reply.
        return SettingsReply(++calls == 1 ? Bytes{1, 1, 1, 1, 1, 1} : Bytes{1, 0, 0, 0, 0, 0, 0});
    });
    const SettingsQueryResult s = QuerySettings(port);
    ASSERT_EQ(s.result, QueryResult::Passed);
    EXPECT_EQ(calls, 2);
    // The first reply had this flag at 1 and the second at 0, so a value of false proves that
    // nothing of the rejected reply was kept.
    EXPECT_FALSE(s.settings.prefixDefault);
}

TEST_F(Exchange, AsciiModeFlagOfFirmwareWithoutIt)
{
    controller().SetVersionText("STD 2.00");
    // The state says ASCII mode is on, but with version 2.00 the settings reply must still come
    // out as off.
    controller().Function<duvid::sim::DallasFunction>().State().asciiMode = true;
    const SettingsQueryResult s = QuerySettings(port);
    ASSERT_EQ(s.result, QueryResult::Passed);
    EXPECT_FALSE(s.settings.asciiMode);
    // And it does not know the command.
    EXPECT_EQ(SendSettingCommand(sender, kCmdAsciiMode, kArgOn), -1);
}

// ---- code queries ----------------------------------------------------------------

TEST_F(Exchange, CodeQueryOpensWritesWaitsAndReads)
{
    // Both lines are needed for a user-defined prefix: the flag that turns the default off and the
    // bytes themselves.
    controller().Function<duvid::sim::DallasFunction>().State().prefixDefault = false;
    controller().Function<duvid::sim::DallasFunction>().State().prefix = {0x10, 0x02};
    const auto code = QueryCode(port, CodeKind::Prefix);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, (Bytes{0x10, 0x02}));
    ExpectSteps({OpenEvent(), WriteEvent({0x10, 0x05, 0x02, 0x13, 0xFF}), PauseEvent(100)});
    // The reader stops after the checksum, so the end mark of the reply stays in the queue for
    // whoever reads next.
    EXPECT_EQ(QueueContent(), (Bytes{0x10, 0x03}));
    EXPECT_TRUE(port.m_bConnected);
}

TEST_F(Exchange, CodeQueryFrames)
{
    struct Case {
        CodeKind kind;
        uint8_t command;
    };
    // The port stays open from one round to the next, so only the writes are compared: the steps
    // of the first round include an opening. From the second round on, the reader first passes
    // over the end mark of the reply before.
    for (const Case c : {Case{CodeKind::Prefix, 0x13}, Case{CodeKind::Suffix, 0x14}, Case{CodeKind::RemovalCode, 0x15}}) {
        term.ClearEvents();
        EXPECT_TRUE(QueryCode(port, c.kind));
        EXPECT_EQ(term.Writes(), std::vector<Bytes>{Bytes({0x10, 0x05, 0x02, c.command, 0xFF})});
    }
}

TEST_F(Exchange, AnEmptyUserCodeReadsBackEmpty)
{
    controller().Function<duvid::sim::DallasFunction>().State().suffixDefault = false;
    controller().Function<duvid::sim::DallasFunction>().State().suffix = {};
    // The reply has length 0 and checksum 0. The result must be an engaged optional with no bytes,
    // since an empty optional would mean a failed query.
    const auto code = QueryCode(port, CodeKind::Suffix);
    ASSERT_TRUE(code);
    EXPECT_TRUE(code->empty());
}

TEST_F(Exchange, CodeQueryFailures)
{
    // Wrong letter.
    term.SetResponder([](const Bytes&) { return Bytes{0x06, 0x10, 0x02, 0x51, 0x01, 0x41, 0x41, 0x10, 0x03}; });
    // The answer is well formed, but its letter is 0x51 for the suffix where the prefix needs
    // 0x50.
    EXPECT_FALSE(QueryCode(port, CodeKind::Prefix));
    // No answer.
    term.SetResponder([](const Bytes&) { return Bytes{}; });
    // The rejected reply above left 01 41 41 10 03 in the queue. There is no acknowledgement among
    // these bytes, so they cannot pass for an answer here.
    EXPECT_FALSE(QueryCode(port, CodeKind::Suffix));
    // The code query uses a port that is already open, so it has to be closed for the missing port
    // to be noticed.
    port.Close();
    // No port.
    term.SetPortPresent(false);
    term.ClearEvents();
    EXPECT_FALSE(QueryCode(port, CodeKind::RemovalCode));
    ExpectSteps({OpenFailedEvent()});
}

// The overload that takes a port looks at the connection first, while the one that takes a queue
// reads whatever bytes it is given.
TEST_F(Exchange, ReadCodeReplyOnAClosedPortFailsWhateverIsQueued)
{
    term.SetResponder([](const Bytes&) { return Bytes{0x06, 0x10, 0x02, 0x50, 0x01, 0x41, 0x41, 0x10, 0x03}; });
    ASSERT_EQ(OpenControllerPort(port), 0);
    const Bytes frame = BuildCommandFrame(kCmdQueryPrefix, kArgQuery);
    port.Write(frame.data(), static_cast<uint32_t>(frame.size()));
    // Virtual time has to pass for the reply to arrive; without the pause the queue would still be
    // empty at the close.
    duvid::Pause(100);
    port.Close();
    // Makes sure that the reply outlived the close, so that the failure below comes from the
    // closed port and not from missing bytes.
    ASSERT_FALSE(port.m_RxQueue.IsEmpty());
    EXPECT_FALSE(ReadCodeReply(port, kTypePrefix));
}

// ---- port handling ---------------------------------------------------------------

TEST_F(Exchange, AKeyReadReachesTheReceiveQueue)
{
    ASSERT_EQ(OpenControllerPort(port), 0);
    term.PressKey({0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF});
    duvid::Pause(200);
    // The eight key bytes arrive between 10 02 and 10 03, with no letter, length or checksum.
    EXPECT_EQ(QueueContent(), (Bytes{0x10, 0x02, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x10, 0x03}));
    term.RemoveKey();
    duvid::Pause(200);
    // The queue was emptied by the call before, so this is only what the removal sent: a single
    // 0x00.
    EXPECT_EQ(QueueContent(), Bytes{0x00});
}

TEST_F(Exchange, BytesThatReachAClosedPortAreLost)
{
    term.PressKey({1, 2, 3, 4, 5, 6, 7, 8});
    // Lets the key's bytes go out while the port is still closed. The second pause, after the
    // opening, would show any that came late.
    duvid::Pause(100);
    ASSERT_EQ(OpenControllerPort(port), 0);
    duvid::Pause(100);
    EXPECT_TRUE(port.m_RxQueue.IsEmpty());
}

} // namespace
