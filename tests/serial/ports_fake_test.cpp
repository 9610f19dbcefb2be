// CPorts and its reader thread over a scripted line: the order of the open
// steps, their failures, and how the reader moves chunks into the queue.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <ostream>
#include <string>
#include <vector>

#include "fake_line.h"
#include "serial/Ports.h"
#include "common/scoped_install.h"

namespace {

using duvid::serial::kEventRxChar;

// Runs the real CPorts against a FakeDriver whose FakeLineState is both script and record: a test
// sets its flags, opens the port and later reads what was called. Input goes in through Deliver,
// the reader thread moves it to m_RxQueue, and WaitUntilIdle marks the point where the test may
// look at queue, messages and records. The state belongs to the driver and outlives the line, so
// cancelled and destroyed can be read after Close. Bytes supplies the data, counting up from its
// seed and wrapping at 256, so lost or reordered bytes show in a comparison.
std::vector<uint8_t> Bytes(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(seed + i);
    return v;
}

// Empties the queue by taking the bytes out, so a test that also wants GetCount has to ask first.
// Call it when the reader is idle, or bytes still on their way are missed.
std::vector<uint8_t> TakeAll(MyQueue& queue)
{
    std::vector<uint8_t> out;
    while (!queue.IsEmpty())
        out.push_back(queue.GetByte());
    return out;
}

// Installs driver and sink for the length of one test. The CPorts objects are locals of the test
// bodies, so they close and end their readers before the fixture takes the sink and the driver
// away.
class PortOverFakeLine : public ::testing::Test {
protected:
    // Copied under the lock, because the sink below appends from the reader's side while the test
    // runs.
    std::vector<std::string> Messages()
    {
        std::lock_guard<std::mutex> lock(m_messagesMutex);
        return m_messages;
    }

    FakeLineState& Line() { return *m_driver.state; }

    // Brings the queue to `count` bytes through the reader, in chunks that fit.
    std::vector<uint8_t> FillQueue(size_t count)
    {
        std::vector<uint8_t> all;
        uint8_t seed = 0;
        while (all.size() < count) {
            // 2000 stays under the reader's limit of 2048, so a chunk is one read; 4095 is filled
            // as 2000, 2000 and 95. A count of 0 delivers nothing.
            const size_t n = std::min<size_t>(2000, count - all.size());
            std::vector<uint8_t> chunk = Bytes(n, seed += 13);
            all.insert(all.end(), chunk.begin(), chunk.end());
            Line().Deliver({kEventRxChar, chunk});
            EXPECT_TRUE(Line().WaitUntilIdle());
        }
        return all;
    }

    FakeDriver m_driver;
    std::mutex m_messagesMutex;
    std::vector<std::string> m_messages;
    // Declared after what they refer to: members are destroyed in reverse order, so sink and
    // driver are uninstalled while m_messages, the mutex and m_driver still exist.
    duvid::ScopedInstall<&duvid::serial::SetSerialDriver> m_driverInstalled{&m_driver};
    duvid::ScopedInstall<&duvid::serial::SetReaderMessageSink> m_sink{[this](const std::string& text) {
        std::lock_guard<std::mutex> lock(m_messagesMutex);
        m_messages.push_back(text);
    }};
};

TEST_F(PortOverFakeLine, OpenTakesItsStepsInOrder)
{
    CPorts port;
    // The recorded settings text shows the argument order of Open: baud, data bits, stop bits,
    // parity, flow.
    ASSERT_EQ(1, port.Open("COM5", 19200, 7, 2, 1, 1));
    // SetRxEventMask is the reader thread's own step, so the list is complete only once the reader
    // has settled in its wait.
    ASSERT_TRUE(Line().WaitUntilIdle());
    EXPECT_EQ("COM5", m_driver.lastPortName);
    const std::vector<std::string> expected = {
        "RequestBuffers 4086 4086",
        "SetTimeouts 100",
        "ApplyLineSettings baud 19200 data 7 stop 2 parity 1 flow 1",
        "Purge",
        "SetRxEventMask",
    };
    EXPECT_EQ(expected, Line().setup);
    EXPECT_EQ(1, port.Close());
    EXPECT_TRUE(Line().cancelled);
    EXPECT_TRUE(Line().destroyed);
    // The reader has to be out of the line before the line is released.
    EXPECT_FALSE(Line().destroyedWhileInUse);
}

struct FailedStep {
    const char* step;
    // A pointer to member picks the flag that the case sets, so one test body serves all steps.
    bool FakeLineState::*fails;
    int result;
};

void PrintTo(const FailedStep& c, std::ostream* os)
{
    *os << c.step;
}

class OpenWithAFailingStep : public PortOverFakeLine, public ::testing::WithParamInterface<FailedStep> {};

TEST_P(OpenWithAFailingStep, FailsOnlyWhereAStepMatters)
{
    const FailedStep c = GetParam();
    Line().*(c.fails) = true;
    CPorts port;
    EXPECT_EQ(c.result, port.Open("COM5", 9600, 8, 0, 0, 0));
    EXPECT_EQ(c.result, port.m_bConnected);
    if (c.result == 0) {
        EXPECT_EQ(0u, port.m_dwThreadId.load());
        EXPECT_EQ("", port.m_strPortName);
        EXPECT_EQ(0, port.Close());
        // The line obtained, if any, was let go.
        EXPECT_EQ(c.fails != &FakeLineState::openFails, Line().destroyed);
        // No reader may be waiting on a line that Open gives up.
        EXPECT_EQ(0, Line().waitCalls);
    } else {
        EXPECT_EQ("COM5", port.m_strPortName);
        EXPECT_EQ(1, port.Close());
    }
}

// Buffers and purge may fail and the port still opens; a failure of open, time-outs or settings is
// fatal. The step doubles as the test's name, so it has to be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(
    Steps, OpenWithAFailingStep,
    ::testing::Values(FailedStep{"open", &FakeLineState::openFails, 0},
                      FailedStep{"buffers", &FakeLineState::buffersFail, 1},
                      FailedStep{"timeouts", &FakeLineState::timeoutsFail, 0},
                      FailedStep{"settings", &FakeLineState::settingsFail, 0},
                      FailedStep{"purge", &FakeLineState::purgeFails, 1}),
    [](const ::testing::TestParamInfo<FailedStep>& info) { return std::string(info.param.step); });

TEST_F(PortOverFakeLine, OpenOnAnOpenPortDoesNotReachTheDriver)
{
    CPorts port;
    ASSERT_EQ(1, port.Open("COM5", 9600, 8, 0, 0, 0));
    // An unchanged id later on shows that the refused Open neither replaced the reader nor ended
    // it.
    const uint32_t reader = port.m_dwThreadId.load();
    EXPECT_EQ(0, port.Open("COM5", 9600, 8, 0, 0, 0));
    EXPECT_EQ(1, Line().opens);
    EXPECT_EQ(reader, port.m_dwThreadId.load());
    Line().Deliver({kEventRxChar, {1, 2}});
    ASSERT_TRUE(Line().WaitUntilIdle());
    EXPECT_EQ((std::vector<uint8_t>{1, 2}), TakeAll(port.m_RxQueue));
}

// What CPorts keeps and reports of a failed open.
class OpenFailuresOverFakeLine : public PortOverFakeLine {
protected:
    // Filled without a lock, so the reporter has to run on the thread that calls Open. Declared
    // before m_reporter so that it outlives it.
    std::vector<std::string> m_reports;
    duvid::ScopedInstall<&duvid::serial::SetOpenFailureReporter> m_reporter{
        [this](const std::string& text) { m_reports.push_back(text); }};
};

TEST_F(OpenFailuresOverFakeLine, EachFailureIsKeptAndReportedOnce)
{
    using duvid::serial::BusyMeans;
    using duvid::serial::OpenFailureReason;
    struct Row {
        const char* what;
        // Runs on a fresh state before Open; it sets the failing step and, for steps after the
        // driver's open, the code the line gives as its last error.
        std::function<void(FakeLineState&)> script;
        OpenFailureReason reason;
        BusyMeans busyBy;
        int error;
        const char* detail;
        std::string line;
    };
    // The error's own words are the platform's (SystemErrorText).
    const Row rows[] = {
        {"the driver's reason",
         [](FakeLineState& s) {
             s.openFails = true;
             s.openFailure.reason = OpenFailureReason::Busy;
             s.openFailure.busyBy = BusyMeans::Lock;
             s.openFailure.error = EWOULDBLOCK;
         },
         OpenFailureReason::Busy, BusyMeans::Lock, EWOULDBLOCK, "",
         "cannot open COM5 (/dev/fake5): busy: another program holds it (flock)"},
        {"a driver that cannot tell", [](FakeLineState& s) { s.openFails = true; }, OpenFailureReason::Other,
         BusyMeans::Unknown, 0, "", "cannot open COM5 (/dev/fake5): failed"},
        {"time-outs",
         [](FakeLineState& s) {
             s.timeoutsFail = true;
             s.lastError = EIO;
         },
         OpenFailureReason::Other, BusyMeans::Unknown, EIO, "line time-outs",
         "cannot open COM5 (/dev/fake5): line time-outs: " + duvid::serial::SystemErrorText(EIO)},
        {"settings",
         [](FakeLineState& s) {
             s.settingsFail = true;
             s.lastError = EINVAL;
         },
         OpenFailureReason::Other, BusyMeans::Unknown, EINVAL, "line settings",
         "cannot open COM5 (/dev/fake5): line settings: " + duvid::serial::SystemErrorText(EINVAL)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new state drops the previous row's flags, which could otherwise fail this row at the
        // wrong step.
        m_driver.state = std::make_shared<FakeLineState>();
        Line().devicePath = "/dev/fake5";
        row.script(Line());
        m_reports.clear();

        CPorts port;
        EXPECT_EQ(0, port.Open("COM5", 9600, 8, 0, 0, 0));
        const duvid::serial::OpenFailure& f = port.LastOpenFailure();
        EXPECT_EQ(row.reason, f.reason);
        EXPECT_EQ(row.busyBy, f.busyBy);
        EXPECT_EQ("/dev/fake5", f.devicePath);
        EXPECT_EQ(row.error, f.error);
        EXPECT_EQ(row.detail, f.detail);
        EXPECT_EQ(std::vector<std::string>{row.line}, m_reports);

        // An open that works forgets the failure and reports nothing.
        m_driver.state = std::make_shared<FakeLineState>();
        m_reports.clear();
        // The same port object is used again, so a reason left over from the failure would show
        // below.
        EXPECT_EQ(1, port.Open("COM5", 9600, 8, 0, 0, 0));
        EXPECT_EQ(OpenFailureReason::None, port.LastOpenFailure().reason);
        EXPECT_TRUE(m_reports.empty());
        EXPECT_EQ(1, port.Close());
    }
}

// The refusal returns 0 as a failure does, but the first open still stands, so the record stays at
// None.
TEST_F(OpenFailuresOverFakeLine, OpenOnAnOpenPortReportsNothing)
{
    CPorts port;
    ASSERT_EQ(1, port.Open("COM5", 9600, 8, 0, 0, 0));
    EXPECT_EQ(0, port.Open("COM5", 9600, 8, 0, 0, 0));
    EXPECT_EQ(duvid::serial::OpenFailureReason::None, port.LastOpenFailure().reason);
    EXPECT_TRUE(m_reports.empty());
}

struct ChunkCase {
    size_t queued;
    size_t chunk;
    bool taken;
};

void PrintTo(const ChunkCase& c, std::ostream* os)
{
    *os << c.chunk << " bytes onto " << c.queued;
}

class ChunkIntoQueue : public PortOverFakeLine, public ::testing::WithParamInterface<ChunkCase> {};

TEST_P(ChunkIntoQueue, IsTakenOrRefusedWhole)
{
    const ChunkCase c = GetParam();
    CPorts port;
    ASSERT_EQ(1, port.Open("COM5", 9600, 8, 0, 0, 0));
    std::vector<uint8_t> expected = FillQueue(c.queued);
    ASSERT_EQ(c.queued, port.m_RxQueue.GetCount());

    const std::vector<uint8_t> chunk = Bytes(c.chunk, 0xA0);
    Line().Deliver({kEventRxChar, chunk});
    ASSERT_TRUE(Line().WaitUntilIdle());

    if (c.taken) {
        expected.insert(expected.end(), chunk.begin(), chunk.end());
        EXPECT_TRUE(Messages().empty());
    } else {
        EXPECT_EQ(std::vector<std::string>{"Receive Queue FULL!"}, Messages());
    }
    // A refused chunk leaves the queue exactly as it was, with no part of the chunk added. The
    // count comes first because TakeAll empties the queue.
    EXPECT_EQ(expected.size(), port.m_RxQueue.GetCount());
    EXPECT_EQ(expected, TakeAll(port.m_RxQueue));

    // Reading goes on afterwards.
    Line().Deliver({kEventRxChar, {0x55}});
    ASSERT_TRUE(Line().WaitUntilIdle());
    EXPECT_EQ(std::vector<uint8_t>{0x55}, TakeAll(port.m_RxQueue));
}

// The queue takes at most 4095 bytes: 3995 + 100 = 4095 fits and 3996 + 100 = 4096 is refused. The
// same edge is tried with a chunk of 1 (4094 and 4095 queued) and with the largest single read of
// 2048 (2047 and 2048 queued).
INSTANTIATE_TEST_SUITE_P(
    Room, ChunkIntoQueue,
    ::testing::Values(ChunkCase{4094, 1, true}, ChunkCase{4095, 1, false},
                      ChunkCase{3995, 100, true}, ChunkCase{3996, 100, false},
                      ChunkCase{2047, 2048, true}, ChunkCase{2048, 2048, false},
                      ChunkCase{0, 2048, true},
                      // A wake-up whose read finds nothing never reports a full queue.
                      ChunkCase{4095, 0, true}),
    [](const ::testing::TestParamInfo<ChunkCase>& info) {
        return "queued" + std::to_string(info.param.queued) + "_chunk" + std::to_string(info.param.chunk);
    });

TEST_F(PortOverFakeLine, EverythingWaitingIsReadInChunksOfAtMost2048)
{
    CPorts port;
    ASSERT_EQ(1, port.Open("COM5", 9600, 8, 0, 0, 0));
    const std::vector<uint8_t> bytes = Bytes(3000, 1);
    Line().Deliver({kEventRxChar, bytes});
    ASSERT_TRUE(Line().WaitUntilIdle());
    // One event empties the line: 3000 bytes make a read of 2048 and one of the remaining 952.
    EXPECT_EQ((std::vector<uint32_t>{2048, 952}), Line().readSizes);
    EXPECT_EQ(bytes, TakeAll(port.m_RxQueue));
}

TEST_F(PortOverFakeLine, AWakeUpWithoutTheRxBitReadsNothing)
{
    CPorts port;
    ASSERT_EQ(1, port.Open("COM5", 9600, 8, 0, 0, 0));
    Line().Deliver({0, {1, 2, 3}});
    ASSERT_TRUE(Line().WaitUntilIdle());
    EXPECT_EQ(0, Line().countCalls);
    EXPECT_TRUE(Line().readSizes.empty());
    EXPECT_TRUE(port.m_RxQueue.IsEmpty());

    // The bytes were waiting all along; the next character event takes them.
    Line().Deliver({kEventRxChar, {4}});
    ASSERT_TRUE(Line().WaitUntilIdle());
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4}), TakeAll(port.m_RxQueue));
}

TEST_F(PortOverFakeLine, ReadFailures)
{
    CPorts port;
    ASSERT_EQ(1, port.Open("COM5", 9600, 8, 0, 0, 0));

    // A count that cannot be learned reads nothing.
    Line().countFails = true;
    Line().Deliver({kEventRxChar, {1, 2}});
    ASSERT_TRUE(Line().WaitUntilIdle());
    EXPECT_TRUE(Line().readSizes.empty());
    EXPECT_TRUE(port.m_RxQueue.IsEmpty());

    // A read that fails part way keeps what reached the buffer and clears
    // the error; the rest comes with the next read.
    {
        std::lock_guard<std::mutex> lock(Line().mutex);
        Line().countFails = false;
        // Three bytes wait at the next event, 1 and 2 from before and the new 3. The first read
        // moves one and fails; the other two follow.
        Line().readFailsAfter = 1;
    }
    Line().Deliver({kEventRxChar, {3}});
    ASSERT_TRUE(Line().WaitUntilIdle());
    EXPECT_EQ(1, Line().clearErrorCalls);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), TakeAll(port.m_RxQueue));
}

TEST_F(PortOverFakeLine, AFailedEventMaskEndsTheReaderWithAMessage)
{
    Line().eventMaskFails = true;
    Line().lastError = 1167;
    CPorts port;
    ASSERT_EQ(1, port.Open("COM5", 9600, 8, 0, 0, 0));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The reader ends by itself, without Close, so the test polls for its id to become 0.
    while (port.m_dwThreadId.load() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(0u, port.m_dwThreadId.load());
    // Checked right after the id turned 0, so the message has to be sent before the id is cleared.
    EXPECT_EQ(std::vector<std::string>{"Error while creating ThreadReadComm(1167)"}, Messages());
    // The port stays open without a reader until it is closed.
    EXPECT_EQ(1, port.m_bConnected);
    EXPECT_EQ(0, Line().waitCalls);
    EXPECT_EQ(1, port.Close());
    EXPECT_TRUE(Line().destroyed);
}

TEST_F(PortOverFakeLine, WriteResults)
{
    CPorts port;
    EXPECT_EQ(0u, port.Write("abc", 3));
    ASSERT_EQ(1, port.Open("COM5", 9600, 8, 0, 0, 0));

    EXPECT_EQ(3u, port.Write("abc", 3));
    // A time-out part way: the bytes that went.
    Line().writeLimit = 1;
    EXPECT_EQ(1u, port.Write("de", 2));
    // A failure: 0, and the line's error state is cleared.
    Line().writeFails = true;
    // writeLimit still holds, so 'f' reaches the line although the result is 0: a 0 does not mean
    // that nothing was sent.
    EXPECT_EQ(0u, port.Write("fg", 2));
    EXPECT_EQ(1, Line().clearErrorCalls);
    EXPECT_EQ((std::vector<uint8_t>{'a', 'b', 'c', 'd', 'f'}), Line().written);

    ASSERT_EQ(1, port.Close());
    EXPECT_EQ(0u, port.Write("h", 1));
    // The three writes on the open port; those before Open and after Close never reached the line.
    EXPECT_EQ(3, Line().writeCalls);
}

TEST_F(PortOverFakeLine, EveryOpenRunsANewReader)
{
    CPorts port;
    std::vector<uint32_t> ids;
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(1, port.Open("COM5", 9600, 8, 0, 0, 0));
        ids.push_back(port.m_dwThreadId.load());
        EXPECT_NE(0u, ids.back());
        Line().Deliver({kEventRxChar, {static_cast<uint8_t>(round)}});
        ASSERT_TRUE(Line().WaitUntilIdle());
        ASSERT_EQ(1, port.Close());
        EXPECT_EQ(0u, port.m_dwThreadId.load());
        EXPECT_FALSE(Line().destroyedWhileInUse);
    }
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[1], ids[2]);
}

TEST_F(PortOverFakeLine, DestroyingAnOpenPortEndsItsReaderFirst)
{
    {
        CPorts port;
        ASSERT_EQ(1, port.Open("COM5", 9600, 8, 0, 0, 0));
        // Lets the reader reach its wait, so the destructor has a pending wait to cancel.
        ASSERT_TRUE(Line().WaitUntilIdle());
    }
    EXPECT_TRUE(Line().cancelled);
    EXPECT_TRUE(Line().destroyed);
    EXPECT_FALSE(Line().destroyedWhileInUse);
}

TEST(ReaderMessageSink, WithoutASinkTheTextIsDropped)
{
    using ScopedSink = duvid::ScopedInstall<&duvid::serial::SetReaderMessageSink>;
    const ScopedSink none(nullptr);
    duvid::serial::ShowReaderMessage("Receive Queue FULL!");

    std::vector<std::string> seen;
    {
        const ScopedSink sink([&](const std::string& text) { seen.push_back(text); });
        duvid::serial::ShowReaderMessage("Receive Queue FULL!");
    }
    duvid::serial::ShowReaderMessage("Receive Queue FULL!");
    EXPECT_EQ(std::vector<std::string>{"Receive Queue FULL!"}, seen);
}

} // namespace
