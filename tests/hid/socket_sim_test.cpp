// The socket client against the real duvid-sim --hid process, on a local
// socket and on TCP on the loopback (the Windows program's way): the
// search, the open, status reads and commands reach the simulated drawer,
// the card reader protocol reaches the simulated card reader, and their
// state changes through the simulator's standard input show in the reports.
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>

#include <algorithm>
#include <chrono>
#include <optional>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "cardreader/protocol.h"
#include "hid/hid.h"
#include "hid/select.h"
#include "hid/socket_client.h"
#include "sim_process.h"
#include "tests/support/scoped_env.h"
#include "common/scoped_install.h"

namespace duvid::hid {
namespace {

// The shapes of our devices' reports, which hid/ leaves to its callers:
// 3-byte input and output reports, 32-byte feature report 1.
using InputReport = std::array<uint8_t, 3>;
using OutputReport = std::array<uint8_t, 3>;
using FeatureReport = std::array<uint8_t, 32>;
constexpr uint8_t kFeatureReportId = 0x01;
constexpr HidDeviceMatch kDrawerMatch{0x1C8A, 0x0202};
using cardreader::kCardReaderMatch;

using duvid::testsupport::SimProcess;
using namespace std::chrono_literals;

// The simulator's socket: a local one, or a free TCP port of the loopback.
class SocketSimTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        const bool tcp = std::string(GetParam()) == "tcp";
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        const std::string asked =
            tcp ? "tcp:127.0.0.1:0" : "/tmp/duvid-hid-test-" + std::to_string(::getpid()) + "-" + name + ".sock";
        ASSERT_TRUE(sim.Start({"--hid", asked, "--quiet"}));
        ASSERT_EQ(sim.ReadLine().rfind("/dev/", 0), 0u);
        const std::string served = sim.ReadLine();
        ASSERT_EQ(served.rfind("hid ", 0), 0u) << served;
        socketPath = served.substr(4);
        if (tcp) {
            // The port that the simulator was given, and is now serving.
            SocketAddress address;
            std::string error;
            ASSERT_TRUE(ParseSocketAddress(socketPath, SocketUse::Connect, address, error)) << socketPath;
            EXPECT_EQ(address.kind, SocketAddress::Kind::Tcp);
        } else {
            ASSERT_EQ(socketPath, asked);
        }
        client = std::make_unique<SocketHidPlatform>(socketPath);
        installed.emplace(client.get());
    }

    void TearDown() override
    {
        // Uninstall before destroying the client, or the current platform would refer to a dead
        // object. The simulator goes last; one test has already stopped it by then, so a second
        // Stop must do no harm.
        installed.reset();
        client.reset();
        sim.Stop();
    }

    // "drawer show" up to its last line.
    std::vector<std::string> DrawerShow()
    {
        std::vector<std::string> lines;
        if (!sim.Send("drawer show"))
            return lines;
        // An empty line ends the loop as well, so a simulator that has stopped answering gives a
        // short or empty list. Breaking at "faults:" avoids waiting for a line that will not come.
        for (std::string l = sim.ReadLine(); !l.empty(); l = sim.ReadLine()) {
            lines.push_back(l);
            if (l.rfind("faults:", 0) == 0)
                break;
        }
        return lines;
    }

    // Sends a command and waits until the simulator has carried it out.
    void Command(const std::string& line)
    {
        // A failing ASSERT leaves only this helper; the calling test records the failure and
        // carries on.
        ASSERT_TRUE(sim.Send(line));
        // The answer to a second command serves as the acknowledgement of the first, and reading
        // it to the end leaves no output behind for the next reader.
        ASSERT_FALSE(DrawerShow().empty());
    }

    // Uses EXPECT because ASSERT needs a function that returns void. Callers that depend on the
    // handle check it with IsValid.
    HidHandle FindAndOpen()
    {
        std::string path;
        HidHandle none{5};
        const HidSearchResult r = FindHidDevice(kDrawerMatch, path, none);
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(none, kInvalidHidHandle);
        return OpenHidDevice(path);
    }

    std::string socketPath;
    SimProcess sim{DUVID_SIM_PROGRAM};
    std::unique_ptr<SocketHidPlatform> client;
    // Optional because it needs the client, which exists only once SetUp has started the
    // simulator.
    std::optional<ScopedInstall<&SetHid>> installed;
};

TEST_P(SocketSimTest, TheSearchFindsTheDrawerAndTheCardReaderUntilItIsUnplugged)
{
    Command("drawer release 2A05");
    std::string path;
    HidHandle handle;
    const HidSearchResult r = FindHidDevice(kDrawerMatch, path, handle);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.versionText, "USB 2.A05");
    EXPECT_FALSE(path.empty());

    std::string readerPath;
    const HidSearchResult reader = FindHidDevice(kCardReaderMatch, readerPath, handle);
    EXPECT_EQ(reader.result, 0);
    EXPECT_EQ(reader.versionText, "USB 0.110");
    EXPECT_NE(readerPath, path);

    Command("usbcard unplug");
    readerPath = "kept";
    EXPECT_EQ(FindHidDevice(kCardReaderMatch, readerPath, handle).result, -1);
    EXPECT_EQ(readerPath, "kept");
}

TEST_P(SocketSimTest, TheCardReaderProtocolReachesTheCardReader)
{
    std::string path;
    HidHandle none;
    ASSERT_EQ(FindHidDevice(kCardReaderMatch, path, none).result, 0);
    HidHandle handle = OpenHidDevice(path);
    ASSERT_TRUE(IsValid(handle));

    cardreader::Settings s;
    ASSERT_TRUE(cardreader::ReadUsbSettings(handle, s));
    EXPECT_EQ(s.errorCode, "E");
    s.trackPair = 1;
    s.errorCode = "X#";
    struct : cardreader::IWriteProgress {
        void SetProgressPos(int) override {}
    } progress;
    EXPECT_EQ(cardreader::WriteSettings(handle, s, progress), cardreader::SendOutcome::Completed);
    // "show" ends with the USB card reader's lines.
    const std::vector<std::string> shown = sim.Show();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), "usb card reader faults: none");
    EXPECT_NE(std::find(shown.begin(), shown.end(), "usb card reader error code: on, \"X#\""), shown.end());

    Command("fault usbcard-read on");
    EXPECT_FALSE(cardreader::ReadUsbSettings(handle, s));
    Command("fault usbcard-setup start");
    EXPECT_EQ(cardreader::WriteSettings(handle, s, progress), cardreader::SendOutcome::BracketRefused);
    CloseHidDevice(handle);
}

TEST_P(SocketSimTest, StatusReadsAndAnOpenCommandReachTheDrawer)
{
    HidHandle handle = FindAndOpen();
    ASSERT_TRUE(IsValid(handle));

    InputReport status{0x00, 0xEE, 0xEE};
    ASSERT_TRUE(GetInputReport(handle, status));
    EXPECT_EQ(status, (InputReport{0x00, 0x00, 0x01}));

    Command("drawer charging 600000");
    ASSERT_TRUE(SetOutputReport(handle, OutputReport{0x00, 0x01, 0x01}));
    ASSERT_TRUE(GetInputReport(handle, status));
    EXPECT_EQ(status[1], 0x03);
    const std::vector<std::string> shown = DrawerShow();
    EXPECT_NE(std::find(shown.begin(), shown.end(), "drawer 1: open"), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "output reports: 1, last 00 01 01"), shown.end());

    Command("drawer charge-end");
    Command("drawer close 1");
    ASSERT_TRUE(SetOutputReport(handle, OutputReport{0x00, 0x01, 0x24}));
    ASSERT_TRUE(GetInputReport(handle, status));
    EXPECT_EQ(status, (InputReport{0x00, 0x00, 0x02}));

    CloseHidDevice(handle);
    EXPECT_EQ(handle, kInvalidHidHandle);
}

TEST_P(SocketSimTest, InjectedFaultsFailTheTransfersAndTheHandleStaysUsable)
{
    HidHandle handle = FindAndOpen();
    ASSERT_TRUE(IsValid(handle));

    Command("fault drawer-input on");
    InputReport status{0x00, 0x03, 0x02};
    EXPECT_FALSE(GetInputReport(handle, status));
    EXPECT_EQ(status, (InputReport{0x00, 0x03, 0x02}));
    Command("fault drawer-input off");
    EXPECT_TRUE(GetInputReport(handle, status));

    Command("fault drawer-output on");
    EXPECT_FALSE(SetOutputReport(handle, OutputReport{0x00, 0x02, 0x01}));
    Command("fault drawer-output off");
    EXPECT_TRUE(SetOutputReport(handle, OutputReport{0x00, 0x02, 0x01}));
    // The drawer has no feature reports.
    FeatureReport feature{};
    EXPECT_FALSE(GetFeatureReport(handle, kFeatureReportId, feature));
    CloseHidDevice(handle);
}

TEST_P(SocketSimTest, UnknownPathsAndHandlesFail)
{
    EXPECT_EQ(OpenHidDevice("no-such-device"), kInvalidHidHandle);
    InputReport status{};
    EXPECT_FALSE(client->GetInputReport(HidHandle{(1LL << 32) | 77}, status.data(), 3));
    // Each connection has its own handles: one client's handle means
    // nothing on another's connection.
    HidHandle handle = FindAndOpen();
    SocketHidPlatform other(socketPath);
    ASSERT_NE(other.PresentInterfaces(), nullptr);
    EXPECT_FALSE(other.GetInputReport(handle, status.data(), 3));
    CloseHidDevice(handle);
}

TEST_P(SocketSimTest, WhenTheSimulatorEndsCallsFailInsteadOfHanging)
{
    HidHandle handle = FindAndOpen();
    ASSERT_TRUE(IsValid(handle));
    sim.Stop();

    const auto start = std::chrono::steady_clock::now();
    InputReport status{};
    EXPECT_FALSE(GetInputReport(handle, status));
    std::string path;
    EXPECT_EQ(FindHidDevice(kDrawerMatch, path, handle).result, -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

INSTANTIATE_TEST_SUITE_P(Addresses, SocketSimTest, ::testing::Values("local", "tcp"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST(SocketSelection, DuvidHidInstallsTheSocketClientAndUnsetLeavesThePlatform)
{
    duvid::testsupport::ScopedEnv socketVariable(kHidSocketVariable, nullptr);
    // Whatever the installs below leave, the platform's HID comes back.
    const duvid::ScopedInstall<&SetHid> platform(nullptr);
    EXPECT_FALSE(InstallFromEnvironment());
    EXPECT_EQ(&CurrentHid(), &PlatformHid());

    socketVariable.Set("/tmp/duvid-hid-nobody-listens.sock");
    EXPECT_TRUE(InstallFromEnvironment());
    EXPECT_NE(&CurrentHid(), &PlatformHid());
    // Nobody listens: the search finds nothing, and says so at once.
    std::string path;
    HidHandle handle;
    EXPECT_EQ(FindHidDevice(kDrawerMatch, path, handle).result, -1);
    // Nobody listens on the port either; a name that is no address at all
    // still keeps the computer's own devices out of reach.
    for (const char* address : {"tcp:127.0.0.1:1", "tcp:192.0.2.1:80"}) {
        SetHid(nullptr);
        socketVariable.Set(address);
        EXPECT_TRUE(InstallFromEnvironment()) << address;
        EXPECT_NE(&CurrentHid(), &PlatformHid()) << address;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(FindHidDevice(kDrawerMatch, path, handle).result, -1) << address;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << address;
    }
}

} // namespace
} // namespace duvid::hid
