// The reader thread's messages on duvid's stderr: a flood of one message is
// two lines, its first and its count, whatever its length.
#include "cli/reader_messages.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using duvid::cli::ReaderMessageLines;

struct Shown {
    uint64_t at;  // ms
    const char* text;
};

struct Case {
    const char* name;
    std::vector<Shown> shown;
    std::string expected;  // stderr after the run's end
};

class ReaderMessageBursts : public testing::TestWithParam<Case> {};

TEST_P(ReaderMessageBursts, AreOneLineAndTheirCount)
{
    uint64_t now = 0;
    std::ostringstream err;
    {
        ReaderMessageLines lines(err, [&now] { return now; });
        for (const Shown& s : GetParam().shown) {
            now = s.at;
            lines.Show(s.text);
        }
    }
    EXPECT_EQ(err.str(), GetParam().expected);
}

const char* const kFull = "Receive Queue FULL!";
const char* const kThread = "Error while creating ThreadReadComm(5)";

std::vector<Shown> Flood(uint64_t from, int count, uint64_t every)
{
    std::vector<Shown> v;
    for (int i = 0; i < count; ++i)
        v.push_back({from + static_cast<uint64_t>(i) * every, kFull});
    return v;
}

std::vector<Shown> Join(std::vector<Shown> a, const std::vector<Shown>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderMessageBursts,
    testing::Values(
        Case{"Once", {{0, kFull}}, "duvid: Receive Queue FULL!\n"},
        Case{"Twice", Flood(0, 2, 10), "duvid: Receive Queue FULL!\nduvid: Receive Queue FULL! (1 more time in that burst)\n"},
        Case{"AFloodLongerThanTheGap", Flood(0, 100000, 1),
             "duvid: Receive Queue FULL!\nduvid: Receive Queue FULL! (99999 more times in that burst)\n"},
        Case{"TwoBurstsAQuietSecondApart", Join(Flood(0, 3, 100), Flood(1300, 2, 100)),
             "duvid: Receive Queue FULL!\nduvid: Receive Queue FULL! (2 more times in that burst)\n"
             "duvid: Receive Queue FULL!\nduvid: Receive Queue FULL! (1 more time in that burst)\n"},
        Case{"AnotherMessageEndsTheBurst", Join(Flood(0, 3, 1), {{5, kThread}}),
             "duvid: Receive Queue FULL!\nduvid: Receive Queue FULL! (2 more times in that burst)\n"
             "duvid: Error while creating ThreadReadComm(5)\n"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
