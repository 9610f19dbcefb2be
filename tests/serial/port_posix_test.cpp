// The termios backend on its own: port names to device paths, and the
// Cancel contract that CPorts::Close rests on.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "pty_pair.h"
#include "serial/port_posix.h"

namespace {

using duvid::serial::DevicePathForPort;

// Covers the POSIX line without CPorts on top. The name mapping is a plain table check, while the
// line tests open COM5 with PosixSerialDriver, feed bytes in through PtyPair and watch WaitEvent,
// the waiting count and Read. The pair has to exist before Open and, being declared first,
// outlives the line. The Cancel test puts its waits on a second thread, to see that they block and
// when they end.
TEST(DevicePathForPort, MapsComNamesToTtyS)
{
    struct Row {
        const char* name;
        const char* override;
        const char* path;
    };
    // A device number is one below its COM number: COM1 gives ttyS0, and COM256, the last one
    // accepted, gives ttyS255. A null or empty override leaves that mapping in force; COM05 is
    // refused even with an override set.
    const Row rows[] = {
        {"COM5", nullptr, "/dev/ttyS4"},
        {"COM1", nullptr, "/dev/ttyS0"},
        {"COM10", nullptr, "/dev/ttyS9"},
        {"COM256", nullptr, "/dev/ttyS255"},
        {"com5", nullptr, "/dev/ttyS4"},
        {"COM5", "/tmp/com5", "/tmp/com5"},
        {"com5", "/tmp/com5", "/tmp/com5"},
        {"COM5", "", "/dev/ttyS4"},
        // The override is for COM5 alone.
        {"COM6", "/tmp/com5", "/dev/ttyS5"},
        {"COM15", "/tmp/com5", "/dev/ttyS14"},
        // Names that name no port.
        {"COM0", nullptr, ""},
        {"COM05", "/tmp/com5", ""},
        {"COM257", nullptr, ""},
        {"COM", nullptr, ""},
        {"COM5 ", nullptr, ""},
        {"COMX", nullptr, ""},
        {"LPT1", nullptr, ""},
        {"/dev/ttyS4", nullptr, ""},
        {"\\\\.\\COM5", nullptr, ""},
        {"", nullptr, ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.path, DevicePathForPort(row.name, row.override))
            << "name \"" << row.name << "\" override " << (row.override ? row.override : "(none)");
    }
}

TEST(PosixSerialLine, CancelEndsTheWaitNowAndEveryLaterOne)
{
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    duvid::serial::OpenFailure failure;
    std::unique_ptr<duvid::serial::ISerialLine> line = duvid::serial::PosixSerialDriver().Open("COM5", {}, failure);
    ASSERT_TRUE(line);

    auto waiter = std::async(std::launch::async, [&] {
        uint32_t mask = 0xFFFF;
        line->WaitEvent(mask);
        return mask;
    });
    // Still waiting: nothing arrived and nothing cancelled it.
    EXPECT_EQ(std::future_status::timeout, waiter.wait_for(std::chrono::milliseconds(100)));
    line->Cancel();
    ASSERT_EQ(std::future_status::ready, waiter.wait_for(std::chrono::seconds(10)));
    EXPECT_EQ(0u, waiter.get());

    // A wait that starts after Cancel returns at once, even with bytes waiting.
    ASSERT_TRUE(pty.Send({1}));
    auto later = std::async(std::launch::async, [&] {
        uint32_t mask = 0xFFFF;
        line->WaitEvent(mask);
        return mask;
    });
    ASSERT_EQ(std::future_status::ready, later.wait_for(std::chrono::seconds(10)));
    EXPECT_EQ(0u, later.get());
}

TEST(PosixSerialLine, ReportsReceivedCharactersAndTheirCount)
{
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    duvid::serial::OpenFailure failure;
    std::unique_ptr<duvid::serial::ISerialLine> line = duvid::serial::PosixSerialDriver().Open("COM5", {}, failure);
    ASSERT_TRUE(line);
    ASSERT_TRUE(line->ApplyLineSettings({}));
    ASSERT_TRUE(line->Purge());
    EXPECT_EQ(0, line->ClearErrorAndCountWaiting());

    ASSERT_TRUE(pty.Send({1, 2, 3}));
    uint32_t mask = 0;
    EXPECT_TRUE(line->WaitEvent(mask));
    EXPECT_EQ(duvid::serial::kEventRxChar, mask);
    // The bytes may reach the line discipline one by one.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (line->ClearErrorAndCountWaiting() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(3, line->ClearErrorAndCountWaiting());
    uint8_t buffer[8] = {};
    uint32_t moved = 0;
    EXPECT_TRUE(line->Read(buffer, 3, moved));
    EXPECT_EQ(3u, moved);
    EXPECT_EQ(3, buffer[2]);
    EXPECT_EQ(0, line->ClearErrorAndCountWaiting());
}

} // namespace

namespace {

// Fixed words, because the tables of failed opens take SystemErrorText itself as their expected
// value. They are glibc's; another C library may word them differently.
TEST(SystemErrorText, IsTheCLibrarysText)
{
    EXPECT_EQ(duvid::serial::SystemErrorText(EINVAL), "Invalid argument");
    EXPECT_EQ(duvid::serial::SystemErrorText(EIO), "Input/output error");
}

} // namespace
