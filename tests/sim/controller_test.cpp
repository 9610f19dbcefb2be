// The controller model, byte for byte from the device's side.
#include "sim/controller.h"
#include "sim/recent.h"

#include <gtest/gtest.h>

#include <functional>

#include "sim/commands.h"
#include "tests/support/frames.h"
#include "tests/support/queue_bytes.h"

namespace {

using duvid::sim::Bytes;
using duvid::sim::Controller;
using duvid::sim::DallasState;

using duvid::testsupport::Concat;
using duvid::testsupport::frames::CommandFrame;

// One exchange with a fresh controller that reports the given version. The answer is everything
// sent back, acknowledgements included; an empty one means that the host hears nothing, as there
// is no negative reply to a refused command.
struct AnswerCase {
    const char* name;
    const char* version;
    Bytes host;
    Bytes answer;
};

class Answers : public testing::TestWithParam<AnswerCase> {};

TEST_P(Answers, ByteForByte)
{
    Controller c(GetParam().version);
    EXPECT_EQ(c.Receive(GetParam().host), GetParam().answer);
}

// A frame split over several calls must be remembered between them. The parts are joined before
// the comparison, so it does not matter which byte sets off an answer, only that the whole equals
// that of a single write.
TEST_P(Answers, AlsoWhenTheHostBytesComeOneByOne)
{
    Controller c(GetParam().version);
    Bytes got;
    for (uint8_t b : GetParam().host) {
        const Bytes part = c.Receive(Bytes{b});
        got.insert(got.end(), part.begin(), part.end());
    }
    EXPECT_EQ(got, GetParam().answer);
}

const Bytes kAck{0x06};

// A query is answered with ACK, 10 02, a letter, the data, a checksum and 10 03. The checksum is
// the low byte of the sum of the data, without the letter and without the length byte that the
// code replies carry: the default prefix 10 02 gives 12, not 14, and the text "STD 2.02" adds up
// to 1CD, sent as CD. For the code commands an argument is a count up to 0A, EE for an empty code
// or FF for the default or off, so 0B is met with silence. ASCII mode is switched off with 00,
// where the other switches use FF.
INSTANTIATE_TEST_SUITE_P(
    Commands, Answers,
    testing::Values(
        AnswerCase{"Version", "STD 2.02", CommandFrame(0x10, 0xFF),
                   {0x06, 0x10, 0x02, 0x56, 0x53, 0x54, 0x44, 0x20, 0x32, 0x2E, 0x30, 0x32, 0xCD, 0x10, 0x03}},
        AnswerCase{"Settings", "STD 2.02", CommandFrame(0x12, 0xFF),
                   {0x06, 0x10, 0x02, 0x44, 0x01, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x05, 0x10, 0x03}},
        AnswerCase{"DefaultPrefix", "STD 2.02", CommandFrame(0x13, 0xFF),
                   {0x06, 0x10, 0x02, 0x50, 0x02, 0x10, 0x02, 0x12, 0x10, 0x03}},
        AnswerCase{"DefaultSuffix", "STD 2.02", CommandFrame(0x14, 0xFF),
                   {0x06, 0x10, 0x02, 0x51, 0x02, 0x10, 0x03, 0x13, 0x10, 0x03}},
        AnswerCase{"DefaultRemovalCode", "STD 2.02", CommandFrame(0x15, 0xFF),
                   {0x06, 0x10, 0x02, 0x52, 0x01, 0x00, 0x00, 0x10, 0x03}},
        AnswerCase{"DallasOn", "STD 2.02", CommandFrame(0x16, 0x01), kAck},
        AnswerCase{"UserPrefix", "STD 2.02", CommandFrame(0x17, 0x02, {0x10, 0x02}), kAck},
        AnswerCase{"EmptySuffix", "STD 2.02", CommandFrame(0x18, 0xEE), kAck},
        AnswerCase{"RemovalOff", "STD 2.02", CommandFrame(0x19, 0xFF), kAck},
        AnswerCase{"RemovalCodeTenBytes", "STD 2.02", CommandFrame(0x1A, 0x0A, Bytes(10, 0x41)), kAck},
        AnswerCase{"ChecksumOn", "STD 2.02", CommandFrame(0x1B, 0x01), kAck},
        AnswerCase{"AsciiOff", "STD 2.02", CommandFrame(0x1C, 0x00), kAck},
        AnswerCase{"AsciiOnOldFirmwareUnknown", "STD 2.01", CommandFrame(0x1C, 0x01), {}},
        AnswerCase{"AsciiOffIsNotFF", "STD 2.02", CommandFrame(0x1C, 0xFF), {}},
        AnswerCase{"SwitchWithBadArgument", "STD 2.02", CommandFrame(0x16, 0x00), {}},
        AnswerCase{"CodeWithBadArgument", "STD 2.02", CommandFrame(0x17, 0x0B), {}},
        AnswerCase{"QueryWithBadArgument", "STD 2.02", CommandFrame(0x10, 0x00), {}},
        AnswerCase{"UnknownCommand", "STD 2.02", CommandFrame(0x30, 0xFF), {}},
        AnswerCase{"GarbageBeforeTheFrame", "STD 2.02", Concat({{0x41, 0x10, 0x10, 0x05, 0x00}, CommandFrame(0x16, 0x01)}), kAck},
        // A code byte 0x10 is data, not the start of a frame.
        AnswerCase{"CodeBytesThatLookLikeAFrame", "STD 2.02",
                   Concat({CommandFrame(0x17, 0x05, {0x10, 0x05, 0x02, 0x16, 0x01}), CommandFrame(0x13, 0xFF)}),
                   {0x06, 0x06, 0x10, 0x02, 0x50, 0x05, 0x10, 0x05, 0x02, 0x16, 0x01, 0x2E, 0x10, 0x03}},
        AnswerCase{"TwoFramesInOneWrite", "STD 2.02", Concat({CommandFrame(0x16, 0x01), CommandFrame(0x19, 0x01)}), {0x06, 0x06}}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// Complements AnswerCase: the bytes sent back are ignored here, and the predicate looks at the
// state that the host's frames left behind.
struct ApplyCase {
    const char* name;
    Bytes host;
    std::function<bool(const DallasState&)> holds;
};

class Applies : public testing::TestWithParam<ApplyCase> {};

TEST_P(Applies, TheSetting)
{
    // The default version must be one that knows ASCII mode, or the AsciiOn case would find its
    // command refused.
    Controller c;
    c.Receive(GetParam().host);
    EXPECT_TRUE(GetParam().holds(c.Function<duvid::sim::DallasFunction>().State()));
}

// Cases that end in a start-up value first move away from it where they can: BackToDefault stores
// a user suffix before FF drops it. RefusedArgumentChangesNothing relies on the reader being
// enabled from the start.
INSTANTIATE_TEST_SUITE_P(
    Settings, Applies,
    testing::Values(
        ApplyCase{"DallasOff", CommandFrame(0x16, 0xFF), [](const DallasState& s) { return !s.enabled; }},
        ApplyCase{"UserPrefix", CommandFrame(0x17, 0x03, {0x41, 0x00, 0x10}),
                  [](const DallasState& s) { return !s.prefixDefault && s.prefix == Bytes{0x41, 0x00, 0x10}; }},
        ApplyCase{"EmptyUserSuffix", CommandFrame(0x18, 0xEE),
                  [](const DallasState& s) { return !s.suffixDefault && s.suffix.empty(); }},
        ApplyCase{"BackToDefault", Concat({CommandFrame(0x18, 0x01, {0x41}), CommandFrame(0x18, 0xFF)}),
                  [](const DallasState& s) { return s.suffixDefault; }},
        ApplyCase{"RemovalOff", CommandFrame(0x19, 0xFF), [](const DallasState& s) { return !s.removalEnabled; }},
        ApplyCase{"UserRemovalCode", CommandFrame(0x1A, 0x01, {0x0D}),
                  [](const DallasState& s) { return !s.removalDefault && s.removal == Bytes{0x0D}; }},
        ApplyCase{"ChecksumOn", CommandFrame(0x1B, 0x01), [](const DallasState& s) { return s.checksum; }},
        ApplyCase{"AsciiOnThenOff", Concat({CommandFrame(0x1C, 0x01), CommandFrame(0x1C, 0x00)}),
                  [](const DallasState& s) { return !s.asciiMode; }},
        ApplyCase{"AsciiOn", CommandFrame(0x1C, 0x01), [](const DallasState& s) { return s.asciiMode; }},
        ApplyCase{"RefusedArgumentChangesNothing", CommandFrame(0x16, 0x02), [](const DallasState& s) { return s.enabled; }}),
    [](const testing::TestParamInfo<ApplyCase>& info) { return std::string(info.param.name); });

const std::array<uint8_t, 8> kKey{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
const Bytes kKeyBytes(kKey.begin(), kKey.end());
// The key in upper-case ASCII, high nibble first. Each of the sixteen digits occurs once, so
// swapped nibbles or a wrong letter case would show.
const Bytes kKeyHex{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};

// The setup frames are sent first and their answers dropped; read and removed are then what the
// controller sends by itself when a key is touched and taken away.
struct KeyCase {
    const char* name;
    const char* version;
    Bytes setup;  // host frames first
    Bytes read;
    Bytes removed;
};

class KeyEvents : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyEvents, Bytes)
{
    Controller c(GetParam().version);
    c.Receive(GetParam().setup);
    EXPECT_EQ(c.Function<duvid::sim::DallasFunction>().KeyRead(kKey), GetParam().read);
    EXPECT_EQ(c.Function<duvid::sim::DallasFunction>().KeyRemoved(), GetParam().removed);
}

// A key goes out as prefix, key, optional checksum and suffix, with no letter or length; the
// removal code goes out bare. In ASCII mode the checksum is still taken over the eight raw bytes
// and then written as two characters, giving C0; summing the sixteen characters would give A2.
// Empty user codes leave just the key, and an empty removal code sends nothing, the same as
// switching removal off.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyEvents,
    testing::Values(
        KeyCase{"Defaults", "STD 2.02", {}, Concat({{0x10, 0x02}, kKeyBytes, {0x10, 0x03}}), {0x00}},
        // 01+23+45+67+89+AB+CD+EF = 0x3C0 -> 0xC0
        KeyCase{"Checksum", "STD 2.02", CommandFrame(0x1B, 0x01), Concat({{0x10, 0x02}, kKeyBytes, {0xC0, 0x10, 0x03}}), {0x00}},
        KeyCase{"Ascii", "STD 2.02", CommandFrame(0x1C, 0x01), Concat({{0x10, 0x02}, kKeyHex, {0x10, 0x03}}), {0x00}},
        KeyCase{"AsciiWithChecksum", "STD 2.02", Concat({CommandFrame(0x1C, 0x01), CommandFrame(0x1B, 0x01)}),
                Concat({{0x10, 0x02}, kKeyHex, {'C', '0', 0x10, 0x03}}), {0x00}},
        KeyCase{"UserCodes", "STD 2.02",
                Concat({CommandFrame(0x17, 0x01, {0x02}), CommandFrame(0x18, 0x02, {0x0D, 0x0A}), CommandFrame(0x1A, 0x02, {0x52, 0x4D})}),
                Concat({{0x02}, kKeyBytes, {0x0D, 0x0A}}), {0x52, 0x4D}},
        KeyCase{"EmptyUserCodes", "STD 2.02", Concat({CommandFrame(0x17, 0xEE), CommandFrame(0x18, 0xEE), CommandFrame(0x1A, 0xEE)}), kKeyBytes,
                {}},
        KeyCase{"RemovalOff", "STD 2.02", CommandFrame(0x19, 0xFF), Concat({{0x10, 0x02}, kKeyBytes, {0x10, 0x03}}), {}},
        KeyCase{"DallasOff", "STD 2.02", CommandFrame(0x16, 0xFF), {}, {}}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST(Controller, AsciiModeNeedsFirmware202)
{
    Controller c("STD 2.01");
    // Set directly in the state, because this version does not accept command 1C.
    c.Function<duvid::sim::DallasFunction>().State().asciiMode = true;  // e.g. left from a newer firmware
    EXPECT_EQ(c.Function<duvid::sim::DallasFunction>().KeyRead(kKey), Concat({{0x10, 0x02}, kKeyBytes, {0x10, 0x03}}));
    // Index 10 counts from the ACK at 0: 10 02 at 1 and 2, the letter at 3, then the seven flags
    // at 4 to 10.
    EXPECT_EQ(c.Receive(CommandFrame(0x12, 0xFF))[10], 0x00);  // flag 7
    // The stored flag was masked, not cleared: a newer version text alone makes it visible again.
    c.SetVersionText("STD 2.10");
    EXPECT_EQ(c.Receive(CommandFrame(0x12, 0xFF))[10], 0x01);
}

// The noise setting is not used up. The second command gets the same three bytes before its ACK,
// unlike the counted faults below.
TEST(ControllerFaults, NoiseBeforeEveryAck)
{
    Controller c;
    c.GetFaults().noiseBytes = 3;
    EXPECT_EQ(c.Receive(CommandFrame(0x16, 0x01)), (Bytes{0x15, 0x15, 0x15, 0x06}));
    EXPECT_EQ(c.Receive(CommandFrame(0x19, 0x01)), (Bytes{0x15, 0x15, 0x15, 0x06}));
}

// The count goes down with each ACK withheld. Only the ACK byte is lost: the prefix query, second
// in line, still sends its reply frame, and the third command is acknowledged again.
TEST(ControllerFaults, DroppedAcks)
{
    Controller c;
    c.GetFaults().dropAcks = 2;
    EXPECT_EQ(c.Receive(CommandFrame(0x16, 0xFF)), Bytes{});
    EXPECT_EQ(c.Receive(CommandFrame(0x13, 0xFF)), (Bytes{0x10, 0x02, 0x50, 0x02, 0x10, 0x02, 0x12, 0x10, 0x03}));
    EXPECT_EQ(c.Receive(CommandFrame(0x16, 0x01)), kAck);
    // The commands whose ACK was lost were applied all the same.
    EXPECT_TRUE(c.Function<duvid::sim::DallasFunction>().State().enabled);
    // Commands are recorded even when their ACK is withheld.
    EXPECT_EQ(c.Received().size(), 3u);
}

// One bad checksum is ordered, so the first reply is spoilt and the second is right. Both have the
// same length, which makes index 11, just after the seven flags, the checksum in each; the right
// value is 05 for five flags set.
TEST(ControllerFaults, BadChecksumOnTheNextReplies)
{
    Controller c;
    c.GetFaults().badChecksums = 1;
    const Bytes bad = c.Receive(CommandFrame(0x12, 0xFF));
    const Bytes good = c.Receive(CommandFrame(0x12, 0xFF));
    ASSERT_EQ(bad.size(), good.size());
    EXPECT_NE(bad[11], good[11]);
    EXPECT_NE(bad[11], 0x10);
    EXPECT_EQ(good[11], 0x05);
    // A sum whose neighbour is a DLE (0x11 ^ 1) still goes out as a non-DLE.
    c.SetVersionText("\x11");
    // The count was used up by the first reply above, so it is set again. The text is the single
    // byte 11 and so is its sum; the spoilt one goes out as 13.
    c.GetFaults().badChecksums = 1;
    EXPECT_EQ(c.Receive(CommandFrame(0x10, 0xFF)), (Bytes{0x06, 0x10, 0x02, 0x56, 0x11, 0x13, 0x10, 0x03}));
}

// Two commands are served, then the controller goes dead: later ones are neither answered nor
// applied, and a key touch sends nothing either.
TEST(ControllerFaults, StopAfter)
{
    Controller c;
    c.GetFaults().stopAfter = 2;
    EXPECT_EQ(c.Receive(CommandFrame(0x16, 0x01)), kAck);
    EXPECT_EQ(c.Receive(CommandFrame(0x17, 0xEE)), kAck);
    EXPECT_EQ(c.Receive(CommandFrame(0x18, 0xEE)), Bytes{});
    EXPECT_EQ(c.Receive(CommandFrame(0x10, 0xFF)), Bytes{});
    EXPECT_TRUE(c.Function<duvid::sim::DallasFunction>().State().suffixDefault);  // not applied
    EXPECT_EQ(c.Function<duvid::sim::DallasFunction>().KeyRead(kKey), Bytes{});
    // Clearing the faults brings the controller back without a new object, and the suffix command
    // refused before is now acknowledged.
    c.ClearFaults();
    EXPECT_EQ(c.Receive(CommandFrame(0x18, 0xEE)), kAck);
}

// Silence stops the effect as well as the answer: the reader stays enabled after an off command.
// The frame is recorded all the same, so a test can still see what the host sent.
TEST(ControllerFaults, Silence)
{
    Controller c;
    c.GetFaults().silence = true;
    EXPECT_EQ(c.Receive(CommandFrame(0x16, 0xFF)), Bytes{});
    EXPECT_TRUE(c.Function<duvid::sim::DallasFunction>().State().enabled);
    EXPECT_EQ(c.Function<duvid::sim::DallasFunction>().KeyRead(kKey), Bytes{});
    EXPECT_EQ(c.Function<duvid::sim::DallasFunction>().KeyRemoved(), Bytes{});
    EXPECT_EQ(c.Received().size(), 1u);
}

TEST(ControllerFaults, NoAckNeitherAppliesNorAnswersThatCommand)
{
    Controller c;
    c.GetFaults().noAckCode = 0x1B;
    // With room for one served command, the 16 below is acknowledged only if the ignored 1B was
    // left out of the count.
    c.GetFaults().stopAfter = 1;
    EXPECT_EQ(c.Receive(CommandFrame(0x1B, 0x01)), Bytes{});
    EXPECT_FALSE(c.Function<duvid::sim::DallasFunction>().State().checksum);
    // The others are served; the unserved one did not count toward stopafter.
    EXPECT_EQ(c.Receive(CommandFrame(0x16, 0xFF)), kAck);
    EXPECT_FALSE(c.Function<duvid::sim::DallasFunction>().State().enabled);
    EXPECT_EQ(c.Received().size(), 2u);
}

// The counterpart of noack: the named command does take effect, but the host cannot tell, since
// its ACK and all later answers are missing. Commands that come before it are served normally, as
// the first one shows.
TEST(ControllerFaults, HangAfterAppliesThatCommandAndThenAnswersNothing)
{
    Controller c;
    EXPECT_TRUE(duvid::sim::RunTextCommand(c, "fault hangafter 1b").ok);
    EXPECT_EQ(c.Receive(CommandFrame(0x16, 0xFF)), kAck);
    // Applied, and its ACK lost with every answer after it.
    EXPECT_EQ(c.Receive(CommandFrame(0x1B, 0x01)), Bytes{});
    EXPECT_TRUE(c.Function<duvid::sim::DallasFunction>().State().checksum);
    EXPECT_EQ(c.Receive(CommandFrame(0x16, 0xFF)), Bytes{});
}

// ---- text commands ------------------------------------------------------------

TEST(TextCommands, DriveTheController)
{
    Controller c;
    using duvid::sim::RunTextCommand;
    // Hex digits are taken in either case. The send member holds the bytes meant for the host,
    // here the same frame that KeyRead gives.
    EXPECT_EQ(RunTextCommand(c, "key 0123456789abcdef").send, Concat({{0x10, 0x02}, kKeyBytes, {0x10, 0x03}}));
    EXPECT_EQ(RunTextCommand(c, "remove").send, Bytes{0x00});
    // Sent as given, without framing or checksum; a single digit such as 2 stands for a whole
    // byte.
    EXPECT_EQ(RunTextCommand(c, "send 06 10 2 ff").send, (Bytes{0x06, 0x10, 0x02, 0xFF}));

    EXPECT_TRUE(RunTextCommand(c, "fault silence on").ok);
    EXPECT_TRUE(c.GetFaults().silence);
    EXPECT_TRUE(RunTextCommand(c, "fault silence off").ok);
    EXPECT_FALSE(c.GetFaults().silence);
    EXPECT_TRUE(RunTextCommand(c, "fault noise 6").ok);
    EXPECT_EQ(c.GetFaults().noiseBytes, 6);
    // Without a number badsum means one reply. A later count replaces the earlier one, so the 3
    // below does not become 4.
    EXPECT_TRUE(RunTextCommand(c, "fault badsum").ok);
    EXPECT_EQ(c.GetFaults().badChecksums, 1);
    EXPECT_TRUE(RunTextCommand(c, "fault badsum 3").ok);
    EXPECT_EQ(c.GetFaults().badChecksums, 3);
    EXPECT_TRUE(RunTextCommand(c, "fault dropack 2").ok);
    EXPECT_EQ(c.GetFaults().dropAcks, 2);
    EXPECT_TRUE(RunTextCommand(c, "fault stopafter 3").ok);
    EXPECT_EQ(c.GetFaults().stopAfter, 3);
    // The command code is read as hex, while the counts, the delay and the rate are decimal.
    EXPECT_TRUE(RunTextCommand(c, "fault noack 1b").ok);
    EXPECT_EQ(c.GetFaults().noAckCode, 0x1B);
    EXPECT_TRUE(RunTextCommand(c, "fault lateack 310").ok);
    EXPECT_EQ(c.GetFaults().lateAckMs, 310u);
    EXPECT_TRUE(RunTextCommand(c, "fault stream 960").ok);
    EXPECT_EQ(c.GetFaults().streamRate, 960u);
    // Only faults in force are listed; silence was switched off above and is missing from the
    // line.
    EXPECT_NE(RunTextCommand(c, "show").output.find("faults: noise 6, badsum 3, dropack 2, stopafter 3, "
                                                    "noack 1B, lateack 310, stream 960"),
              std::string::npos);
    EXPECT_TRUE(RunTextCommand(c, "fault clear").ok);
    // Cleared means -1 for stopAfter and noAckCode but 0 for the other numbers.
    EXPECT_EQ(c.GetFaults().stopAfter, -1);
    EXPECT_EQ(c.GetFaults().noiseBytes, 0);
    EXPECT_EQ(c.GetFaults().noAckCode, -1);
    EXPECT_EQ(c.GetFaults().lateAckMs, 0u);
    EXPECT_EQ(c.GetFaults().streamRate, 0u);

    // Blanks around the text are dropped, the one inside it is kept.
    EXPECT_TRUE(RunTextCommand(c, "version   STD 1.50  ").ok);
    EXPECT_EQ(c.VersionText(), "STD 1.50");
    EXPECT_TRUE(RunTextCommand(c, "quit").quit);
    EXPECT_TRUE(RunTextCommand(c, "").ok);
}

TEST(TextCommands, RefuseWhatTheyDoNotKnow)
{
    Controller c;
    // Several lines sit just past a limit: hex 100 does not fit a byte, and a rate of 961 is
    // refused where 960 is taken. Others lack an argument or hold a wrong digit, like the G that
    // ends a key of the right length.
    for (const char* line : {"key 0123", "key 0123456789ABCDEG", "send 100", "send", "fault", "fault noise x",
                             "fault noise -1", "fault noise 4097", "fault noise 999999999", "fault silence maybe",
                             "fault dropack", "version", "frobnicate", "show me", "fault noack", "fault noack 100",
                             "fault noack 1G", "fault lateack 60001", "fault lateack -5", "fault stream 961",
                             "fault stream fast"}) {
        const auto o = duvid::sim::RunTextCommand(c, line);
        EXPECT_FALSE(o.ok) << line;
        EXPECT_TRUE(o.send.empty()) << line;
        // Searching backwards from position 0 can match only at the start, so this tests for the
        // prefix.
        EXPECT_EQ(o.output.rfind("error: ", 0), 0u) << line;
    }
}

// The text command goes further than the serial one, which refuses a count of 0B: here the bound
// is the length byte of the reply, at most 255.
TEST(TextCommands, CodeStoresAUserDefinedCodeOfUpTo255Bytes)
{
    Controller c;
    using duvid::sim::RunTextCommand;
    auto codeLine = [](int bytes, const char* hex) {
        std::string line = "code prefix";
        for (int i = 0; i < bytes; ++i)
            line += std::string(" ") + hex;
        return line;
    };
    EXPECT_TRUE(RunTextCommand(c, codeLine(30, "01")).ok);
    EXPECT_FALSE(c.Function<duvid::sim::DallasFunction>().State().prefixDefault);
    EXPECT_EQ(c.Function<duvid::sim::DallasFunction>().Prefix(), Bytes(30, 0x01));
    // The longest goes out whole, its length byte telling all of it.
    EXPECT_TRUE(RunTextCommand(c, codeLine(255, "02")).ok);
    const Bytes reply = c.Receive(Bytes{0x10, 0x05, 0x02, duvid::sim::DallasFunction::kQueryPrefix, 0xFF});
    // ACK, then 10 02 and the letter, the length byte, 255 code bytes, and last the checksum with
    // 10 03: 263 bytes in all.
    ASSERT_EQ(reply.size(), 1u + 3 + 1 + 255 + 3);
    EXPECT_EQ(reply[4], 255);
    // One more would not fit the length byte: refused, the code kept.
    const auto tooLong = RunTextCommand(c, codeLine(256, "03"));
    EXPECT_FALSE(tooLong.ok);
    EXPECT_EQ(tooLong.output.rfind("error: ", 0), 0u);
    // Still the 02 bytes of the previous code; a refused line must not leave part of the 03 bytes
    // behind.
    EXPECT_EQ(c.Function<duvid::sim::DallasFunction>().Prefix(), Bytes(255, 0x02));
    EXPECT_TRUE(RunTextCommand(c, "code suffix 0d 0A").ok);
    EXPECT_EQ(c.Function<duvid::sim::DallasFunction>().Suffix(), (Bytes{0x0D, 0x0A}));
    EXPECT_TRUE(RunTextCommand(c, "code removal ff").ok);
    EXPECT_EQ(c.Function<duvid::sim::DallasFunction>().Removal(), Bytes{0xFF});

    for (const char* bad : {"code", "code prefix", "code prefix 100", "code key 01"}) {
        const auto o = RunTextCommand(c, bad);
        EXPECT_FALSE(o.ok) << bad;
        EXPECT_EQ(o.output.rfind("error: ", 0), 0u) << bad;
    }
    // The refused lines left the code stored before them untouched.
    EXPECT_EQ(c.Function<duvid::sim::DallasFunction>().Removal(), Bytes{0xFF});
}

TEST(TextCommands, ShowPrintsSettingsAndCodes)
{
    Controller c("STD 2.00");
    c.Receive(Concat({CommandFrame(0x17, 0x02, {0x41, 0x42}), CommandFrame(0x18, 0xEE), CommandFrame(0x19, 0xFF), CommandFrame(0x1B, 0x01)}));
    const std::string out = duvid::sim::RunTextCommand(c, "show").output;
    // The whole text is compared, so any new or reworded line of the output has to be entered
    // here. Whether removal is on and which code it uses are separate facts: switching it off
    // keeps the default code on show.
    EXPECT_EQ(out,
              "version: STD 2.00\n"
              "faults: none\n"
              "dallas: on\n"
              "prefix: user (41 42)\n"
              "suffix: user (empty)\n"
              "removal code: off, default (00)\n"
              "checksum: on\n"
              "ascii mode: off (not supported by this version)\n"
              "card reader: pair 1/2, tracks 1 2 3\n"
              "card reader start sentinels: on, % ; ;\n"
              "card reader end sentinels: on, ? ? ?\n"
              "card reader carriage return: after 1 2\n"
              "card reader error code: on, \"E\"\n");
}

} // namespace

namespace {

// A second device function beside the Dallas reader, shaped like the card
// reader's serial side: a query with a reply frame of its own letter, and a
// command whose argument is the count of characters that follow it.
class TrackFunction : public duvid::sim::DeviceFunction {
public:
    const char* Name() const override { return "track"; }
    // Each code is registered with two functions: the first tells from the argument how many data
    // bytes follow, the second handles the complete command. Both handlers capture this, so the
    // object must stay alive and in place as long as the controller can call them.
    void Register(Controller& c) override
    {
        c.Register(0x11, {[](uint8_t) { return size_t{0}; }, [this](const duvid::sim::Command&) {
                              return duvid::sim::Answer::Reply('E', code);
                          }});
        // Counts up to 9 are taken as they are; a larger argument announces no data, so the parser
        // does not wait for bytes that may never come.
        c.Register(0x0E, {[](uint8_t n) { return size_t{n <= 9 ? n : 0u}; },
                          [this](const duvid::sim::Command& cmd) {
                              code = cmd.data;
                              return duvid::sim::Answer::Acknowledge();
                          }});
    }
    std::vector<std::string> Describe() const override { return {"track: " + duvid::sim::HexBytes(code)}; }
    Bytes code;
};

TEST(Controller, TakesFurtherDeviceFunctions)
{
    Controller c;
    c.AddFunction(std::make_unique<TrackFunction>());
    // The query gives back the two characters just stored. This reply has no length byte, and its
    // checksum is 45 + 31 = 76; the letter, also 45, is not counted.
    EXPECT_EQ(c.Receive(Concat({CommandFrame(0x0E, 0x02, {0x45, 0x31}), CommandFrame(0x11, 0xFF)})),
              (Bytes{0x06, 0x06, 0x10, 0x02, 0x45, 0x45, 0x31, 0x76, 0x10, 0x03}));
    // The Dallas reader and the shared version query are still there.
    EXPECT_EQ(c.Receive(CommandFrame(0x16, 0x01)), kAck);
    // Fifteen bytes are the ACK, three of header, eight of version text and three of trailer.
    EXPECT_EQ(c.Receive(CommandFrame(0x10, 0xFF)).size(), 15u);
    // A function added later is described after those already there.
    EXPECT_EQ(c.Describe().back(), "track: 45 31");
}

} // namespace

namespace {

// A simulator under a fleet's writes for days keeps what it was sent
// within a bound.
TEST(ControllerRecords, OnlyTheMostRecentFramesAreKept)
{
    Controller c;
    // The argument serves as a running number modulo 256, so the last record can be told from
    // older ones. Three times the bound makes sure that old records really had to go.
    for (size_t i = 0; i < 3 * duvid::sim::kKeptRecords; ++i)
        c.Receive(CommandFrame(0x16, static_cast<uint8_t>(i)));
    // At most, not exactly: the test leaves open how many records are dropped at a time.
    EXPECT_LE(c.Received().size(), duvid::sim::kKeptRecords);
    EXPECT_EQ(c.Received().back().argument, static_cast<uint8_t>(3 * duvid::sim::kKeptRecords - 1));
}

} // namespace
