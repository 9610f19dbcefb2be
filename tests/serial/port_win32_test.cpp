// The Win32 serial backend under Wine, against duvid-sim on the
// pseudo-terminal that the prefix maps COM5 to (run by with-duvid-sim, which
// gives the simulator's command input in DUVID_SIM_COMMANDS).
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "controller/link.h"
#include "dallas/codetext.h"
#include "dallas/protocol.h"
#include "serial/Ports.h"
#include "serial/line.h"

namespace {

using namespace std::chrono_literals;
using namespace duvid::controller;
using namespace duvid::dallas;
using duvid::serial::OpenFailureReason;
using Bytes = std::vector<uint8_t>;

// One line to the simulator's command input.
void SimCommand(const std::string& line)
{
    const char* path = std::getenv("DUVID_SIM_COMMANDS");
    ASSERT_NE(path, nullptr) << "run through tests/serial/with-duvid-sim";
    HANDLE h = ::CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path << ": error " << ::GetLastError();
    const std::string text = line + "\n";
    DWORD written = 0;
    const BOOL ok = ::WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(h);
    ASSERT_TRUE(ok && written == text.size()) << line;
}

Bytes Drain(MyQueue& queue)
{
    Bytes got;
    while (!queue.IsEmpty())
        got.push_back(queue.GetByte());
    return got;
}

// What arrives in the queue until want bytes are there or 5 s have passed.
Bytes Collect(CPorts& port, size_t want)
{
    Bytes got;
    for (auto until = std::chrono::steady_clock::now() + 5s; got.size() < want && std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(20ms);
        const Bytes more = Drain(port.m_RxQueue);
        got.insert(got.end(), more.begin(), more.end());
    }
    return got;
}

class Win32Port : public testing::Test {
protected:
    void TearDown() override { port.Close(); }
    CPorts port;
};

TEST_F(Win32Port, TheReadingSequenceOverCom5)
{
    const VersionQueryResult v = QueryVersion(port);
    ASSERT_EQ(v.result, QueryResult::Passed);
    EXPECT_EQ(v.text, " STD 2.02");
    EXPECT_FALSE(port.m_bConnected);

    const SettingsQueryResult s = QuerySettings(port);
    ASSERT_EQ(s.result, QueryResult::Passed);
    const auto removal = QueryCode(port, CodeKind::RemovalCode);
    ASSERT_TRUE(removal);
    EXPECT_EQ(*removal, Bytes{0x00});
}

TEST_F(Win32Port, SettingsWrittenAreReadBack)
{
    ASSERT_EQ(OpenControllerPort(port), 0);
    CommandSender sender(port);
    const auto suffix = MakeCodeArgument(true, "\\x0D\\x0A");
    ASSERT_TRUE(suffix);
    EXPECT_EQ(SendSettingCommand(sender, kCmdSetSuffix, suffix->argument, suffix->code), 0);
    EXPECT_EQ(SendSettingCommand(sender, kCmdAsciiMode, kArgOn), 0);
    port.Close();

    const SettingsQueryResult s = QuerySettings(port);
    ASSERT_EQ(s.result, QueryResult::Passed);
    EXPECT_FALSE(s.settings.suffixDefault);
    const auto code = QueryCode(port, CodeKind::Suffix);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, (Bytes{0x0D, 0x0A}));

    // Back to the defaults for the tests that follow.
    ASSERT_EQ(OpenControllerPort(port), 0);
    CommandSender again(port);
    const auto plain = MakeCodeArgument(false, "");
    ASSERT_TRUE(plain);
    EXPECT_EQ(SendSettingCommand(again, kCmdSetSuffix, plain->argument, plain->code), 0);
    EXPECT_EQ(SendSettingCommand(again, kCmdAsciiMode, kArgAsciiOff), 0);
}

TEST_F(Win32Port, BytesThatArriveDuringTheWaitReachTheQueueInOrder)
{
    ASSERT_EQ(port.Open("COM5", 9600, 8, 0, 0, 0), 1);
    // The reader thread is in its event wait by now, with nothing to read.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(port.m_RxQueue.IsEmpty());
    SimCommand("key 0123456789ABCDEF");
    const Bytes expected{0x10, 0x02, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x10, 0x03};
    EXPECT_EQ(Collect(port, expected.size()), expected);
}

TEST_F(Win32Port, CloseEndsAPendingWaitAndReleasesThePort)
{
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(port.Open("COM5", 9600, 8, 0, 0, 0), 1) << i;
        std::this_thread::sleep_for(200ms);
        auto closing = std::async(std::launch::async, [&] { return port.Close(); });
        ASSERT_EQ(closing.wait_for(10s), std::future_status::ready) << "Close hangs in the reader's wait, round " << i;
        EXPECT_EQ(closing.get(), 1);
        EXPECT_EQ(port.m_dwThreadId.load(), 0u);
        EXPECT_EQ(port.Close(), 0);
    }
    // The handle was closed: the port opens again, and the line works.
    const VersionQueryResult v = QueryVersion(port);
    EXPECT_EQ(v.result, QueryResult::Passed);
}

TEST_F(Win32Port, OpenOnAnOpenPortIsRefusedAndTheLineKeepsWorking)
{
    ASSERT_EQ(port.Open("COM5", 9600, 8, 0, 0, 0), 1);
    EXPECT_EQ(port.Open("COM5", 9600, 8, 0, 0, 0), 0);
    EXPECT_TRUE(port.m_bConnected);
    // (A second object's open is the system's to refuse: Windows does, as
    // the port is opened without sharing; Wine does not.)
    SimCommand("key 0000000000000001");
    const Bytes expected{0x10, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x10, 0x03};
    EXPECT_EQ(Collect(port, expected.size()), expected);
}

TEST_F(Win32Port, DestroyingAnOpenPortClosesIt)
{
    {
        CPorts scoped;
        ASSERT_EQ(scoped.Open("COM5", 9600, 8, 0, 0, 0), 1);
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(port.Open("COM5", 9600, 8, 0, 0, 0), 1);
}

TEST(Win32SerialDriver, APortWithoutDeviceIsNotOpened)
{
    duvid::ScopedInstall<&duvid::serial::SetOpenFailureReporter> quiet([](const std::string&) {});
    CPorts port;
    EXPECT_EQ(port.Open("COM9", 9600, 8, 0, 0, 0), 0);
    EXPECT_EQ(port.LastOpenFailure().reason, OpenFailureReason::NoSuchDevice);
    EXPECT_FALSE(port.m_bConnected);
    EXPECT_EQ(port.Close(), 0);
    EXPECT_EQ(port.Write("x", 1), 0u);
}

TEST(Win32SerialDriver, ThePathOverrideOpensItsPortInPlaceOfTheNamedOne)
{
    // COM5 is the simulator's here: with duvid --port COM9 the same Open
    // reaches COM9, which has no device.
    duvid::serial::OpenFailure failure;
    std::unique_ptr<duvid::serial::ISerialLine> line;
    line = duvid::serial::PlatformSerialDriver().Open("COM5", "COM9", failure);
    EXPECT_FALSE(line);
    EXPECT_EQ(failure.reason, OpenFailureReason::NoSuchDevice);
    EXPECT_EQ(failure.devicePath, "\\\\.\\COM9");

    line = duvid::serial::PlatformSerialDriver().Open("COM5", {}, failure);
    EXPECT_TRUE(line) << duvid::serial::DescribeOpenFailure("COM5", failure);
}

TEST(Win32SerialLine, WaitsWithoutDataReportNothingAndCancelEndsThemForGood)
{
    duvid::serial::OpenFailure failure;
    std::unique_ptr<duvid::serial::ISerialLine> line = duvid::serial::PlatformSerialDriver().Open("COM5", {}, failure);
    ASSERT_TRUE(line) << duvid::serial::DescribeOpenFailure("COM5", failure);
    ASSERT_TRUE(line->SetRxEventMask());

    // The reader's loop. Windows blocks in the wait until Cancel; Wine
    // ends each wait after a few milliseconds (as aborted), and the loop
    // waits again. Either way no wait reports a character.
    std::atomic<bool> stopping{false};
    std::atomic<uint32_t> masks{0};
    auto loop = std::async(std::launch::async, [&] {
        while (!stopping.load()) {
            uint32_t mask = 0xFFFF;
            line->WaitEvent(mask);
            masks |= mask;
        }
    });
    std::this_thread::sleep_for(300ms);
    stopping = true;
    line->Cancel();
    ASSERT_EQ(loop.wait_for(10s), std::future_status::ready) << "Cancel left the wait pending";
    EXPECT_EQ(masks.load(), 0u);

    // After Cancel every wait returns at once.
    uint32_t mask = 0xFFFF;
    EXPECT_FALSE(line->WaitEvent(mask));
    EXPECT_EQ(mask, 0u);
}

TEST(SystemErrorText, IsTheSystemsMessageOnOneLine)
{
    const std::string text = duvid::serial::SystemErrorText(ERROR_ACCESS_DENIED);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_NE(text.back(), ' ');
    EXPECT_NE(text, "error 5");
    // A code the system has no text for is still told.
    EXPECT_EQ(duvid::serial::SystemErrorText(0x2BADF00D), "error 732819469");
}

} // namespace
