// The exchanges in real time over a pseudo-terminal, with the real serial
// backend and reader thread on the host side and the controller model on
// the far end.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <thread>
#include <optional>

#include "dallas/codetext.h"
#include "dallas/protocol.h"
#include "serial/Ports.h"
#include "serial/port_posix.h"
#include "sim/pty_service.h"
#include "tests/support/scoped_env.h"

namespace {

using namespace duvid::controller;
using namespace duvid::dallas;
using duvid::sim::Bytes;
using duvid::sim::Controller;

// The test's own thread plays the host through port, while a second thread runs the controller
// model behind the pseudo-terminal. Tests reach the model's state through service.Call, and its
// faults and key reads through service.Command. Each test has a fixture, and so a service, of its
// own.
class OverPty : public testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(service.Open(error)) << error;
        // The device path is known once the service is open, and the variable must hold it before
        // a test opens the port.
        com5.emplace(duvid::serial::kCom5PathVariable, service.DevicePath().c_str());
        thread = std::thread([this] { service.Run(-1, {}); });
    }
    void TearDown() override
    {
        port.Close();
        service.Stop();
        // When the service fails to open, SetUp returns before starting the thread and TearDown
        // still runs; joining a thread that was never started would throw.
        if (thread.joinable())
            thread.join();
        com5.reset();
    }

    std::optional<duvid::testsupport::ScopedEnv> com5;
    duvid::sim::PtyService service;
    std::thread thread;
    CPorts port;
};

TEST_F(OverPty, ReadingSequence)
{
    service.Call([](Controller& c) {
        c.Function<duvid::sim::DallasFunction>().State().prefixDefault = false;
        c.Function<duvid::sim::DallasFunction>().State().prefix = {0x10, 0x02, 0x41};
    });
    const VersionQueryResult v = QueryVersion(port);
    ASSERT_EQ(v.result, QueryResult::Passed);
    EXPECT_EQ(v.text, " STD 2.02");
    EXPECT_FALSE(port.m_bConnected);

    // The port is opened again after the version query closed it.
    const SettingsQueryResult s = QuerySettings(port);
    ASSERT_EQ(s.result, QueryResult::Passed);
    EXPECT_FALSE(s.settings.prefixDefault);
    EXPECT_TRUE(s.settings.suffixDefault);

    const auto prefix = QueryCode(port, CodeKind::Prefix);
    ASSERT_TRUE(prefix);
    EXPECT_EQ(FormatCodeText(*prefix), "\\x10\\x02A");
    const auto removal = QueryCode(port, CodeKind::RemovalCode);
    ASSERT_TRUE(removal);
    // Compared as bytes, since FormatCodeText ends at a 0x00 and would give an empty text for this
    // code.
    EXPECT_EQ(*removal, Bytes{0x00});
    port.Close();
}

TEST_F(OverPty, SettingCommandsAreApplied)
{
    ASSERT_EQ(OpenControllerPort(port), 0);
    CommandSender sender(port);
    const auto suffix = MakeCodeArgument(true, "\\x0D\\x0A");
    ASSERT_TRUE(suffix);
    EXPECT_EQ(SendSettingCommand(sender, kCmdSetSuffix, suffix->argument, suffix->code), 0);
    EXPECT_EQ(SendSettingCommand(sender, kCmdDallasEnable, kArgOff), 0);
    EXPECT_EQ(SendSettingCommand(sender, kCmdAsciiMode, kArgOn), 0);
    port.Close();
    duvid::sim::DallasState st;
    // The state is copied out inside the call, so the checks below read the test's own copy while
    // the service thread goes on running.
    service.Call([&](Controller& c) { st = c.Function<duvid::sim::DallasFunction>().State(); });
    EXPECT_FALSE(st.suffixDefault);
    EXPECT_EQ(st.suffix, (Bytes{0x0D, 0x0A}));
    EXPECT_FALSE(st.enabled);
    EXPECT_TRUE(st.asciiMode);
}

TEST_F(OverPty, FaultsReachTheHost)
{
    ASSERT_EQ(OpenControllerPort(port), 0);
    CommandSender sender(port);
    service.Command("fault dropack 1");
    // A lost ACK does not fail the command: it is written again and a later ACK counts.
    EXPECT_EQ(SendSettingCommand(sender, kCmdChecksumEnable, kArgOn), 0);
    service.Command("fault clear");
    service.Command("fault noise 1");
    const auto code = QueryCode(port, CodeKind::Suffix);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, (Bytes{0x10, 0x03}));
}

TEST_F(OverPty, AKeyReadArrivesInTheReceiveQueue)
{
    ASSERT_EQ(OpenControllerPort(port), 0);
    service.Command("key 0123456789ABCDEF");
    const Bytes expected{0x10, 0x02, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x10, 0x03};
    Bytes got;
    // The twelve bytes may come in pieces, so the queue is emptied every 20 ms until all are
    // there, for at most 100 rounds, about two seconds.
    for (int i = 0; i < 100 && got.size() < expected.size(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        while (!port.m_RxQueue.IsEmpty())
            got.push_back(port.m_RxQueue.GetByte());
    }
    EXPECT_EQ(got, expected);
}

TEST_F(OverPty, ThePortCanBeOpenedAndClosedAgainAndAgain)
{
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(OpenControllerPort(port), 0) << i;
        CommandSender sender(port);
        // Rounds 0, 1 and 2 send off, on and off. The final false therefore needs the third
        // opening to work, as the second left the setting on.
        EXPECT_EQ(SendSettingCommand(sender, kCmdRemovalEnable, i % 2 ? kArgOn : kArgOff), 0) << i;
        port.Close();
    }
    bool removal = false;
    service.Call([&](Controller& c) { removal = c.Function<duvid::sim::DallasFunction>().State().removalEnabled; });
    EXPECT_FALSE(removal);
}

} // namespace
