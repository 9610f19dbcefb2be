// The result records of the Dallas sequences against the simulated reader
// in virtual time: what a caller that sees no window (the command line)
// learns from them, apart from the texts the page shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/pause.h"
#include "dallas/sequences.h"
#include "dallas/testread.h"
#include "serial/Ports.h"
#include "sim/virtual_terminal.h"

namespace {

using namespace duvid::dallas;
using duvid::sim::Bytes;
using duvid::sim::DallasFunction;
using duvid::sim::DallasState;
using duvid::sim::VirtualTerminal;

// Keeps the messages; the rest of the view is the page's.
class MessageView final : public IDallasView {
public:
    void Message(const std::string& text) override { messages.push_back(text); }
    void SetVersionLabel(const std::string&) override {}
    void ShowUnknownVersion() override {}
    void RequestCancel() override {}
    void ShowValues(const Settings&) override {}
    void EnableControls(const Settings&) override {}
    void SetProgressRange(int, int) override {}
    void SetProgressPos(int) override {}

    // In the order they were given. The tests compare the whole vector, so a message too many
    // fails as well.
    std::vector<std::string> messages;
};

// Holds what the sequences need: the simulated terminal, a closed port and a view that only
// collects messages. The sequences open the port themselves.
class Results : public testing::Test {
protected:
    duvid::sim::Controller& controller() { return term.GetController(); }
    // A reference to the simulated reader's live state, used both to prepare a test and to see
    // afterwards what a sequence really changed.
    DallasState& reader() { return controller().Function<DallasFunction>().State(); }

    VirtualTerminal term;
    CPorts port;  // after term: closed before the terminal goes
    MessageView view;
};

// ---- Reading -------------------------------------------------------------------

struct ReadVersionCase {
    const char* name;
    const char* version;
    int number;
    // True below 2.00: 199 is too old, 200 is not.
    bool tooOld;
    // ASCII mode starts with 2.02: 201 is without it, 202 has it.
    bool ascii;
};

class ReadVersion : public Results, public testing::WithParamInterface<ReadVersionCase> {};

TEST_P(ReadVersion, GivesTheTextAsQueriedAndAsNamedWithItsNumber)
{
    const ReadVersionCase& c = GetParam();
    controller().SetVersionText(c.version);
    // ReadDallas fills these values and also returns them in its result; the test checks both
    // places for the ASCII flag.
    Settings values;
    const ReadResult r = ReadDallas(port, values, view);
    // Too old firmware is reported, and the reading still runs to its end.
    EXPECT_EQ(r.outcome, ReadOutcome::Ready);
    EXPECT_TRUE(r.settingsRead);
    EXPECT_EQ(r.failedStep, ReadStep::None);
    EXPECT_FALSE(r.portFailed);
    // versionText is the reply as it came, with its leading space, and firmware is the same
    // without it. Code that shows or compares a version name needs the second.
    EXPECT_EQ(r.versionText, std::string(" ") + c.version);
    EXPECT_EQ(r.firmware, c.version);
    EXPECT_EQ(r.versionNumber, c.number);
    EXPECT_EQ(r.firmwareTooOld, c.tooOld);
    EXPECT_EQ(r.values.asciiSupported, c.ascii);
    EXPECT_EQ(values.asciiSupported, c.ascii);
}

// The cases lie in pairs on either side of the two limits, 199 and 200 for the age, 201 and 202
// for ASCII mode.
INSTANTIATE_TEST_SUITE_P(Versions, ReadVersion,
                         testing::Values(ReadVersionCase{"JustTooOld", "STD 1.99", 199, true, false},
                                         ReadVersionCase{"Oldest", "STD 2.00", 200, false, false},
                                         ReadVersionCase{"JustBeforeAscii", "STD 2.01", 201, false, false},
                                         ReadVersionCase{"WithAscii", "STD 2.02", 202, false, true}),
                         [](const testing::TestParamInfo<ReadVersionCase>& info) { return std::string(info.param.name); });

TEST_F(Results, ReadingWithoutThePortSaysSoAndNamesTheVersionQuery)
{
    term.SetPortPresent(false);
    Settings values;
    const ReadResult r = ReadDallas(port, values, view);
    EXPECT_EQ(r.outcome, ReadOutcome::UnknownVersion);
    // The outcome is UnknownVersion for a missing port and for a silent controller alike; this
    // flag is what tells them apart.
    EXPECT_TRUE(r.portFailed);
    EXPECT_EQ(r.failedStep, ReadStep::VersionQuery);
    EXPECT_EQ(r.versionText, "");
    EXPECT_EQ(r.firmware, "");
    EXPECT_FALSE(r.firmwareTooOld);
}

TEST_F(Results, ReadingFromASilentControllerIsNoPortFailure)
{
    // The port opens and the version query runs out of tries, so the outcome and the failed step
    // are the same as without a port, but portFailed stays false.
    controller().GetFaults().silence = true;
    Settings values;
    const ReadResult r = ReadDallas(port, values, view);
    EXPECT_EQ(r.outcome, ReadOutcome::UnknownVersion);
    EXPECT_FALSE(r.portFailed);
    EXPECT_EQ(r.failedStep, ReadStep::VersionQuery);
}

TEST_F(Results, ReadingWithoutSettingsKeepsTheVersion)
{
    // Only the settings query goes unanswered. The version query before it succeeds, and what it
    // found has to survive the later failure.
    controller().GetFaults().noAckCode = DallasFunction::kQuerySettings;
    Settings values;
    const ReadResult r = ReadDallas(port, values, view);
    EXPECT_EQ(r.outcome, ReadOutcome::NoSettings);
    EXPECT_EQ(r.failedStep, ReadStep::SettingsQuery);
    EXPECT_FALSE(r.settingsRead);
    EXPECT_EQ(r.firmware, "STD 2.02");
    EXPECT_EQ(r.versionNumber, 202);
}

// Which of the three code queries stays unanswered, the step that must be named for it and the one
// message the view must get.
struct CodeQueryCase {
    const char* name;
    uint8_t silentQuery;
    ReadStep step;
    const char* message;
};

class CodeQueryFails : public Results, public testing::WithParamInterface<CodeQueryCase> {};

TEST_P(CodeQueryFails, NamesItsStepAndLeavesThatCodeAsItWas)
{
    const CodeQueryCase& c = GetParam();
    // Gives the reader three different user codes, so that each text read back can be told from
    // the others and from "before".
    reader().prefixDefault = reader().suffixDefault = reader().removalDefault = false;
    reader().prefix = {'P'};
    reader().suffix = {'S'};
    reader().removal = {'R'};
    controller().GetFaults().noAckCode = c.silentQuery;
    Settings values;
    // Marks the texts in advance: a query that fails must leave its text alone rather than clear
    // it.
    values.prefixText = values.suffixText = values.removalText = "before";
    const ReadResult r = ReadDallas(port, values, view);

    // One failed code query does not end the reading. The outcome is still Ready and the other
    // codes are read, so a caller that needs them all has to look at failedStep too.
    EXPECT_EQ(r.outcome, ReadOutcome::Ready);
    EXPECT_TRUE(r.settingsRead);
    EXPECT_EQ(r.failedStep, c.step);
    EXPECT_EQ(view.messages, std::vector<std::string>{c.message});
    // With the prefix query silent, the texts must be "before", "S" and "R".
    EXPECT_EQ(r.values.prefixText, c.step == ReadStep::PrefixQuery ? "before" : "P");
    EXPECT_EQ(r.values.suffixText, c.step == ReadStep::SuffixQuery ? "before" : "S");
    EXPECT_EQ(r.values.removalText, c.step == ReadStep::RemovalCodeQuery ? "before" : "R");
}

INSTANTIATE_TEST_SUITE_P(
    Codes, CodeQueryFails,
    testing::Values(CodeQueryCase{"Prefix", DallasFunction::kQueryPrefix, ReadStep::PrefixQuery,
                                  "Communication Error occur during request the dallas prefix"},
                    CodeQueryCase{"Suffix", DallasFunction::kQuerySuffix, ReadStep::SuffixQuery,
                                  "Communication Error occur during request the dallas suffix"},
                    CodeQueryCase{"RemovalCode", DallasFunction::kQueryRemoval, ReadStep::RemovalCodeQuery,
                                  "Communication Error occur during request the dallas removal code"}),
    [](const testing::TestParamInfo<CodeQueryCase>& info) { return std::string(info.param.name); });

// ---- SET -----------------------------------------------------------------------

const std::vector<SetCommand> kAllCommands = {
    SetCommand::DallasEnable,  SetCommand::Prefix,   SetCommand::Suffix,    SetCommand::RemovalEnable,
    SetCommand::RemovalCode, SetCommand::Checksum, SetCommand::AsciiMode,
};

// Values that differ from the simulated reader's in every setting, so that
// each command that reaches it shows.
Settings EverySettingChanged()
{
    Settings v;
    v.enableDallas = false;
    // Mode 1 selects the user-defined code in the text; mode 0 is the reader's default and ignores
    // the text.
    v.prefixMode = 1;
    v.prefixText = "A";
    v.suffixMode = 1;
    v.suffixText = "B";
    v.removalEnable = false;
    v.removalMode = 1;
    v.removalText = "C";
    v.addChecksum = true;
    // Needed for the seventh command: WriteDallas leaves ASCII mode out when this is false,
    // whatever asciiMode says.
    v.asciiSupported = true;
    v.asciiMode = true;
    return v;
}

// Whether the setting of this command holds what EverySettingChanged wrote.
bool Reached(const DallasState& s, SetCommand command)
{
    switch (command) {
    case SetCommand::DallasEnable:
        return !s.enabled;
    case SetCommand::Prefix:
        // Both halves count, since the bytes alone would not show that the reader has stopped
        // using its default code.
        return !s.prefixDefault && s.prefix == Bytes{'A'};
    case SetCommand::Suffix:
        return !s.suffixDefault && s.suffix == Bytes{'B'};
    case SetCommand::RemovalEnable:
        return !s.removalEnabled;
    case SetCommand::RemovalCode:
        return !s.removalDefault && s.removal == Bytes{'C'};
    case SetCommand::Checksum:
        return s.checksum;
    case SetCommand::AsciiMode:
        return s.asciiMode;
    }
    // Each enumerator returns above; only a value outside of them gets here.
    return false;
}

// The parameter is the number of commands the controller answers before it goes mute.
class SetStopped : public Results, public testing::WithParamInterface<int> {};

TEST_P(SetStopped, AtCommandNReportsNAndOnlyTheEarlierOnesAcknowledged)
{
    const int answered = GetParam();
    controller().GetFaults().stopAfter = answered;
    const WriteResult r = WriteDallas(port, EverySettingChanged(), view);

    EXPECT_EQ(r.outcome, SetOutcome::NotAcknowledged);
    ASSERT_TRUE(r.stoppedAt.has_value());
    // SetCommand counts from 1 in the order of sending. With three commands answered, the fourth,
    // RemovalEnable, is the one it stopped at.
    EXPECT_EQ(static_cast<int>(*r.stoppedAt), answered + 1);
    EXPECT_FALSE(r.badCode.has_value());
    const std::vector<SetCommand> earlier(kAllCommands.begin(), kAllCommands.begin() + answered);
    EXPECT_EQ(r.acknowledged, earlier);
    // Looks at the reader itself and not just at the report: the acknowledged settings have
    // changed, while the one it stopped at and those after it have not. Nothing is taken back
    // after a failure.
    for (SetCommand c : kAllCommands)
        EXPECT_EQ(Reached(reader(), c), static_cast<int>(c) <= answered) << static_cast<int>(c);
    // The sender writes the failing command several times, but the user gets one message.
    EXPECT_EQ(view.messages, std::vector<std::string>{"Error communication"});
    EXPECT_EQ(SetFailureMessage(r), "Error communication");
}

// Range leaves out its end, so this runs with 0 to 6 commands answered; with 7 the whole sequence
// would complete.
INSTANTIATE_TEST_SUITE_P(Commands, SetStopped, testing::Range(0, 7));

TEST_F(Results, SetCompletedAcknowledgesEveryCommandByItsCode)
{
    const WriteResult r = WriteDallas(port, EverySettingChanged(), view);
    EXPECT_EQ(r.outcome, SetOutcome::Completed);
    EXPECT_FALSE(r.stoppedAt.has_value());
    EXPECT_EQ(r.acknowledged, kAllCommands);
    std::vector<uint8_t> sent;
    for (const auto& c : controller().Received())
        sent.push_back(c.code);
    // These seven are all the controller received, each once. WriteDallas sends no query of its
    // own, so it relies on the caller's values for what the firmware supports.
    EXPECT_EQ(sent, (std::vector<uint8_t>{0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C}));
    std::vector<uint8_t> acknowledged;
    for (SetCommand c : r.acknowledged)
        acknowledged.push_back(SetCommandCode(c));
    // Ties the two numberings together: SetCommandCode turns the positions 1 to 7 into the codes
    // 0x16 to 0x1C that went over the line.
    EXPECT_EQ(acknowledged, sent);
    EXPECT_EQ(SetFailureMessage(r), "");
}

TEST_F(Results, SetOnFirmwareWithoutAsciiModeLeavesItsCommandOut)
{
    controller().SetVersionText("STD 2.00");
    Settings values = EverySettingChanged();
    // This flag, not the version set above, keeps the command from being sent. A caller normally
    // has it from an earlier ReadDallas.
    values.asciiSupported = false;
    const WriteResult r = WriteDallas(port, values, view);
    EXPECT_EQ(r.outcome, SetOutcome::Completed);
    // ASCII mode is the last of the commands, so dropping one from the end leaves exactly the
    // other six.
    EXPECT_EQ(r.acknowledged, std::vector<SetCommand>(kAllCommands.begin(), kAllCommands.end() - 1));
}

TEST_F(Results, SetWithoutThePortSendsNothing)
{
    term.SetPortPresent(false);
    const WriteResult r = WriteDallas(port, EverySettingChanged(), view);
    EXPECT_EQ(r.outcome, SetOutcome::PortFailed);
    EXPECT_FALSE(r.stoppedAt.has_value());
    EXPECT_TRUE(r.acknowledged.empty());
    // No message is given for a port that does not open, so a caller has to go by the outcome.
    EXPECT_TRUE(view.messages.empty());
}

// Three code texts and how far the sequence must get with them. badCode is nullopt when all of
// them fit, and the message is then the one for success.
struct CodeFit {
    const char* name;
    int prefixMode;
    std::string prefix;
    std::string suffix;
    std::string removal;
    SetOutcome outcome;
    std::optional<CodeKind> badCode;
    CodeFault fault;
    int acknowledged;  // how many commands went through
    const char* message;
};

class SetCodeFit : public Results, public testing::WithParamInterface<CodeFit> {};

TEST_P(SetCodeFit, NamesTheCodeAndWhyAndStopsBeforeItsCommand)
{
    const CodeFit& c = GetParam();
    // Starts from values that work, so that only the codes named in the case can stop the
    // sequence.
    Settings values = EverySettingChanged();
    values.prefixMode = c.prefixMode;
    values.prefixText = c.prefix;
    values.suffixText = c.suffix;
    values.removalText = c.removal;
    const WriteResult r = WriteDallas(port, values, view);

    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.badCode, c.badCode);
    EXPECT_EQ(r.codeFault, c.fault);
    // A code is checked when its own command is due, not ahead of the sequence. The commands
    // before it have already taken effect: with a bad suffix, the Dallas enable and the prefix are
    // on the reader.
    EXPECT_EQ(r.acknowledged, std::vector<SetCommand>(kAllCommands.begin(), kAllCommands.begin() + c.acknowledged));
    if (c.badCode) {
        ASSERT_TRUE(r.stoppedAt.has_value());
        // With the prefix at fault one command was acknowledged, and it stopped at number 2.
        EXPECT_EQ(static_cast<int>(*r.stoppedAt), c.acknowledged + 1);
        // Its frame never went out.
        EXPECT_EQ(controller().Received().size(), static_cast<size_t>(c.acknowledged));
    }
    EXPECT_EQ(view.messages, std::vector<std::string>{c.message});
}

// U+0100 is one above 0xFF, the highest character that fits in a byte, and gives a fault of its
// own instead of a length error. The removal code is the fifth command, hence four acknowledged
// before it. Its text has 44 characters, but it is the eleven bytes they make that exceed the
// limit of ten.
INSTANTIATE_TEST_SUITE_P(
    Codes, SetCodeFit,
    testing::Values(
        CodeFit{"PrefixOfElevenBytes", 1, "ABCDEFGHIJK", "B", "C", SetOutcome::CodeDoesNotFit, CodeKind::Prefix,
                CodeFault::TooLong, 1, "The Prefix length is out of range.(MAX 10 byte)"},
        CodeFit{"SuffixBeyondOneByte", 1, "A", "\u0100", "C", SetOutcome::CodeDoesNotFit, CodeKind::Suffix,
                CodeFault::NotSingleByte, 2, "The Suffix has a character out of range.(MAX \\xFF)"},
        // Escapes count as the bytes they stand for.
        CodeFit{"RemovalCodeOfElevenEscapedBytes", 1, "A", "B", "\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41",
                SetOutcome::CodeDoesNotFit, CodeKind::RemovalCode, CodeFault::TooLong, 4,
                "The Removal code length is out of range.(MAX 10 byte)"},
        CodeFit{"TenBytesFit", 1, "ABCDEFGHIJ", "B", "C", SetOutcome::Completed, std::nullopt, CodeFault::None, 7,
                "Setup complete!"},
        // The reader's default does not look at the text.
        CodeFit{"DefaultPrefixWithALongText", 0, "ABCDEFGHIJK\u0100", "B", "C", SetOutcome::Completed, std::nullopt,
                CodeFault::None, 7, "Setup complete!"}),
    [](const testing::TestParamInfo<CodeFit>& info) { return std::string(info.param.name); });

// ---- The test read --------------------------------------------------------------

TEST_F(Results, TestReadWithoutThePortDoesNotRun)
{
    term.SetPortPresent(false);
    DallasTestRead read;
    EXPECT_EQ(read.Start(port), TestReadStart::PortFailed);
    // A failed start must leave the object idle, since Reading is what tells a caller whether
    // ticks are due.
    EXPECT_FALSE(read.Reading());
}

TEST_F(Results, TestReadTicksAppendWhatArrivedAndStopClosesThePort)
{
    DallasTestRead read;
    ASSERT_EQ(read.Start(port), TestReadStart::Started);
    EXPECT_TRUE(read.Reading());
    term.DeviceSends({0x10, 0x02, 0xAB});
    // Lets the three bytes reach the queue. Tick takes what is there at the time of the call.
    duvid::Pause(200);
    std::string text = "typed";
    EXPECT_EQ(read.Tick(port, text).bytes, (Bytes{0x10, 0x02, 0xAB}));
    // Each byte is added as two upper case hex digits and a space, behind whatever the text
    // already held: "typed" stays in front.
    EXPECT_EQ(text, "typed10 02 AB ");
    // Nothing new: nothing taken.
    EXPECT_TRUE(read.Tick(port, text).bytes.empty());
    EXPECT_EQ(text, "typed10 02 AB ");
    // Stop gets the port again because the reading was started on it, and it closes what Start
    // opened.
    read.Stop(port);
    EXPECT_FALSE(read.Reading());
    EXPECT_FALSE(port.m_bConnected);
}

} // namespace
