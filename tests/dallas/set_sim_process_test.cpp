// SET in real time against duvid-sim, a separate process on a
// pseudo-terminal, with the faults of a hostile line typed into it: the
// real serial backend and reader thread, real sleeps.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>
#include <optional>

#include "dallas/sequences.h"
#include "serial/Ports.h"
#include "serial/port_posix.h"
#include "sim_process.h"
#include "tests/support/scoped_env.h"

namespace {

using namespace duvid::dallas;
using Clock = std::chrono::steady_clock;

// Writes down the progress and the messages, each message with the time
// since SET began.
class TimedView final : public IDallasView {
public:
    void Message(const std::string& text) override
    {
        messages.push_back(text);
        at.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start));
        positionAtMessage = position;
    }
    void SetVersionLabel(const std::string&) override {}
    void ShowUnknownVersion() override {}
    void RequestCancel() override {}
    void ShowValues(const Settings&) override {}
    void EnableControls(const Settings&) override {}
    void SetProgressRange(int, int) override {}
    void SetProgressPos(int pos) override { position = pos; }

    Clock::time_point start = Clock::now();
    std::vector<std::string> messages;
    std::vector<std::chrono::milliseconds> at;
    int position = 0;
    int positionAtMessage = -1;
};

class SetAgainstDuvidSim : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.Start({"--quiet"}));
        const std::string device = sim.ReadLine();
        ASSERT_EQ(device.rfind("/dev/pts/", 0), 0u) << device;
        com5.emplace(duvid::serial::kCom5PathVariable, device.c_str());
    }
    void TearDown() override
    {
        port.Close();
        sim.Stop();
        com5.reset();
    }

    std::optional<duvid::testsupport::ScopedEnv> com5;

    // Commands to it, carried out once "show" answers; gives its lines.
    std::vector<std::string> Type(const std::vector<std::string>& lines)
    {
        for (const std::string& l : lines)
            EXPECT_TRUE(sim.Send(l)) << l;
        return sim.Show();
    }

    duvid::testsupport::SimProcess sim{DUVID_SIM_PROGRAM};
    CPorts port;
    TimedView view;
};

TEST_F(SetAgainstDuvidSim, LateAcksCountForTheirOwnCommandNotTheNext)
{
    // 310 ms late: each command is written 4 times and its last two ACKs
    // are set aside before the next one. The removal code command is never
    // acknowledged: SET stops there instead of taking the ACKs still on
    // their way for the command before it.
    Type({"fault lateack 310", "fault noack 1A"});
    Settings values;
    values.enableDallas = false;
    values.removalEnable = false;
    view.start = Clock::now();
    EXPECT_EQ(WriteDallas(port, values, view).outcome, SetOutcome::NotAcknowledged);
    EXPECT_EQ(view.messages, std::vector<std::string>{"Error communication"});
    EXPECT_EQ(view.positionAtMessage, 5);
    // On a quiet machine: four commands of 500 ms, each followed by 200 ms
    // for its owed ACKs, then four unanswered writes of 100 ms, 3.2 s. Real
    // sleeps that run long let an ACK in one write earlier, so only the
    // unanswered command's four waits are certain; the exact steps are
    // proven on the virtual clock.
    ASSERT_EQ(view.at.size(), 1u);
    EXPECT_GE(view.at[0].count(), 400);
    EXPECT_LT(view.at[0].count(), 10000);
    const std::vector<std::string> shown = Type({});
    ASSERT_EQ(shown.size(), 13u);  // the controller's and Dallas reader's 8 lines, the card reader's 5
    EXPECT_EQ(shown[2], "dallas: off");
    EXPECT_EQ(shown[5], "removal code: off, default (00)");
}

TEST_F(SetAgainstDuvidSim, NoiseWithoutAnAckEndsInErrorCommunicationWithin10s)
{
    Type({"fault silence on", "fault stream 15"});
    Settings values;
    view.start = Clock::now();
    EXPECT_EQ(WriteDallas(port, values, view).outcome, SetOutcome::NotAcknowledged);
    EXPECT_EQ(view.messages, std::vector<std::string>{"Error communication"});
    EXPECT_EQ(view.positionAtMessage, 1);
    // Four waits of 1.8 s each.
    ASSERT_EQ(view.at.size(), 1u);
    EXPECT_GE(view.at[0].count(), 7200);
    EXPECT_LT(view.at[0].count(), 10000);
    Type({"fault clear"});
}

} // namespace
