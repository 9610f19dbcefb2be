// The reading and SET sequences with a view of their own, no window: what a
// command line gets, call by call, against the simulated reader in virtual
// time. The test text of the test read as a pure function.
#include "dallas/sequences.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "dallas/testtext.h"
#include "serial/Ports.h"
#include "sim/virtual_terminal.h"

namespace {

using namespace duvid::dallas;
using duvid::sim::Bytes;
using duvid::sim::DallasFunction;
using duvid::sim::VirtualTerminal;

// Writes down every call, one line each.
class RecordingView final : public IDallasView {
public:
    void Message(const std::string& text) override { calls.push_back("message " + text); }
    void SetVersionLabel(const std::string& text) override { calls.push_back("label " + text); }
    void ShowUnknownVersion() override { calls.push_back("unknown"); }
    void RequestCancel() override { calls.push_back("cancel"); }
    void ShowValues(const Settings& v) override { calls.push_back("show " + v.suffixText); }
    void EnableControls(const Settings&) override { calls.push_back("enable"); }
    void SetProgressRange(int lower, int upper) override
    {
        calls.push_back("range " + std::to_string(lower) + ".." + std::to_string(upper));
    }
    void SetProgressPos(int pos) override { calls.push_back("pos " + std::to_string(pos)); }

    std::vector<std::string> calls;
};

class Sequences : public testing::Test {
protected:
    DallasFunction& dallas() { return term.GetController().Function<DallasFunction>(); }

    VirtualTerminal term;
    CPorts port;  // after term: closed before the terminal goes
    RecordingView view;
};

TEST_F(Sequences, ReadingReportsInThePagesOrder)
{
    term.GetController().SetVersionText("STD 1.90");
    dallas().State().suffixDefault = false;
    dallas().State().suffix = {'Z', 0xE9};
    Settings values;
    EXPECT_EQ(ReadDallas(port, values, view).outcome, ReadOutcome::Ready);
    EXPECT_EQ(view.calls, (std::vector<std::string>{
                              "message Firmware Version ERROR( STD 1.90 ).\nThis utility need the firmware "
                              "version STD 2.00 or higher.\nPlease update your device firmware.",
                              "cancel", "show ", "show Z\u00E9", "enable"}));
    EXPECT_EQ(values.suffixMode, 1);
    EXPECT_EQ(values.suffixText, "Z\u00E9");
    EXPECT_FALSE(values.asciiSupported);
    EXPECT_FALSE(port.m_bConnected);
}

TEST_F(Sequences, ReadingWithoutAReaderEndsInTheUnknownVersion)
{
    term.SetPortPresent(false);
    Settings values;
    EXPECT_EQ(ReadDallas(port, values, view).outcome, ReadOutcome::UnknownVersion);
    EXPECT_EQ(view.calls, std::vector<std::string>{"unknown"});
}

TEST_F(Sequences, SetReportsTheBarAndTheMessageAndWritesTheRecord)
{
    term.GetController().SetVersionText("STD 2.00");
    Settings values;
    values.removalMode = 1;
    values.removalText = "\\x1B\u00FF";
    EXPECT_EQ(WriteDallas(port, values, view).outcome, SetOutcome::Completed);
    EXPECT_EQ(view.calls, (std::vector<std::string>{"range 0..8", "pos 1", "pos 2", "pos 2", "pos 3", "pos 3",
                                                    "pos 4", "pos 5", "pos 5", "pos 6", "pos 7", "pos 8",
                                                    "message Setup complete!", "pos 0", "show "}));
    EXPECT_EQ(dallas().State().removal, (Bytes{0x1B, 0xFF}));
    EXPECT_FALSE(port.m_bConnected);
}

struct HexCase {
    const char* name;
    std::string before;
    Bytes bytes;
    size_t maxBytes;
    std::string after;
};

class TestText : public testing::TestWithParam<HexCase> {};

TEST_P(TestText, AppendsPairsAndKeepsTheMostRecent)
{
    std::string text = GetParam().before;
    AppendTestBytes(text, GetParam().bytes, GetParam().maxBytes);
    EXPECT_EQ(text, GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TestText,
    testing::Values(HexCase{"Pairs", "", {0x10, 0x02, 0xAB, 0x00}, 1024, "10 02 AB 00 "},
                    HexCase{"NothingNew", "41 ", {}, 1024, "41 "},
                    HexCase{"OldestPairsGo", "01 02 ", {0x03, 0x04}, 3, "02 03 04 "},
                    // Text typed into the field is cut after a space too:
                    // the pair glued to it goes with it, and a run longer
                    // than the bound goes whole.
                    HexCase{"TypedTextGoesWithItsGluedPair", "abcd", {0x05, 0x06}, 2, "06 "},
                    HexCase{"RunLongerThanTheBoundGoesWhole", "xyz", {0x07}, 1, ""},
                    HexCase{"NoRoomAtAll", "01 ", {0x02}, 0, ""},
                    // A cap whose count of characters is past size_t is
                    // no cap: three times it must not wrap round to 2.
                    HexCase{"CapPastTheCharacterCount", "01 ", {0x02}, size_t{0x5555555555555556}, "01 02 "},
                    HexCase{"LargestCap", "01 ", {0x02}, std::numeric_limits<size_t>::max(), "01 02 "}),
    [](const testing::TestParamInfo<HexCase>& info) { return std::string(info.param.name); });

} // namespace
