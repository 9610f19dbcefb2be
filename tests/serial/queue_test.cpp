#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "common/pause.h"
#include "serial/MyQueue.h"

namespace {

// Counts the pauses that GetByte makes, without sleeping; an optional
// action runs during a chosen pause, as if another thread acted then.
class PauseCounter {
public:
    PauseCounter()
        : m_scope([this](uint32_t ms) {
              ++m_pauses;
              m_totalMs += ms;
              if (m_pauses == m_actAt && m_action)
                  m_action();
          })
    {
    }
    void During(int pause, std::function<void()> action)
    {
        m_actAt = pause;
        m_action = std::move(action);
    }
    int Pauses() const { return m_pauses; }
    uint32_t TotalMs() const { return m_totalMs; }

private:
    int m_pauses = 0;
    uint32_t m_totalMs = 0;
    int m_actAt = 0;
    std::function<void()> m_action;
    duvid::ScopedPauseFunction m_scope;
};

TEST(MyQueue, NewAndClearedQueuesAreEmpty)
{
    MyQueue q;
    EXPECT_EQ(1, q.IsEmpty());
    EXPECT_EQ(0u, q.GetCount());

    for (int i = 0; i < 10; ++i)
        q.PutByte(static_cast<unsigned char>(i + 1));
    q.GetByte();
    q.Clear();
    EXPECT_EQ(1, q.IsEmpty());
    EXPECT_EQ(0u, q.GetCount());

    // The wait limit after Clear is still 1000 ms.
    PauseCounter pauses;
    EXPECT_EQ(0, q.GetByte());
    EXPECT_EQ(1000u, pauses.TotalMs());
}

TEST(MyQueue, Holds4095BytesInOrder)
{
    MyQueue q;
    for (uint32_t i = 0; i < 4095; ++i)
        q.PutByte(static_cast<unsigned char>(i % 251));
    EXPECT_EQ(4095u, q.GetCount());
    EXPECT_EQ(0, q.IsEmpty());
    for (uint32_t i = 0; i < 4095; ++i)
        ASSERT_EQ(i % 251, q.GetByte()) << i;
    EXPECT_EQ(1, q.IsEmpty());
}

TEST(MyQueue, KeepsOrderAndCountAcrossTheWrap)
{
    // Start the indices at several places near the end of the storage.
    for (uint32_t start : {4000u, 4094u, 4095u}) {
        SCOPED_TRACE(start);
        MyQueue q;
        for (uint32_t i = 0; i < start; ++i) {
            q.PutByte(0xEE);
            q.GetByte();
        }
        for (uint32_t i = 0; i < 300; ++i) {
            q.PutByte(static_cast<unsigned char>(i));
            ASSERT_EQ(i + 1, q.GetCount());
        }
        for (uint32_t i = 0; i < 300; ++i) {
            ASSERT_EQ(static_cast<unsigned char>(i), q.GetByte());
            ASSERT_EQ(299 - i, q.GetCount());
        }
        EXPECT_EQ(1, q.IsEmpty());
    }
}

TEST(MyQueue, GetByteOnAnEmptyQueueTimesOutAfter100PausesOf10ms)
{
    MyQueue q;
    PauseCounter pauses;
    EXPECT_EQ(0, q.GetByte());
    EXPECT_EQ(100, pauses.Pauses());
    EXPECT_EQ(1000u, pauses.TotalMs());
    EXPECT_EQ(1, q.IsEmpty());
}

TEST(MyQueue, AByteThatCameDuringAPauseIsTakenUnlessTheTimeRanOut)
{
    struct Row {
        int arrivesDuringPause;
        int firstCall;  // what the first GetByte returns
        int secondCallPauses;
    };
    for (const Row& row : {Row{1, 0x5A, 0}, Row{50, 0x5A, 0}, Row{99, 0x5A, 0},
                           // During the last pause: the call has ended on the
                           // time; the byte waits for the next call.
                           Row{100, 0, 0}}) {
        SCOPED_TRACE(row.arrivesDuringPause);
        MyQueue q;
        PauseCounter pauses;
        pauses.During(row.arrivesDuringPause, [&] { q.PutByte(0x5A); });
        EXPECT_EQ(row.firstCall, q.GetByte());
        EXPECT_EQ(row.arrivesDuringPause, pauses.Pauses());
        if (row.firstCall == 0) {
            EXPECT_EQ(0, q.IsEmpty());
            EXPECT_EQ(0x5A, q.GetByte());
            EXPECT_EQ(row.arrivesDuringPause, pauses.Pauses());
        }
        EXPECT_EQ(1, q.IsEmpty());
    }
}

TEST(MyQueue, AZeroByteIsReturnedAtOnce)
{
    MyQueue q;
    PauseCounter pauses;
    q.PutByte(0);
    q.PutByte(7);
    EXPECT_EQ(0, q.GetByte());
    EXPECT_EQ(0, pauses.Pauses());
    EXPECT_EQ(1u, q.GetCount());
    EXPECT_EQ(7, q.GetByte());
}

// A byte that cannot be told from its neighbours by position alone: a lost,
// doubled or reordered byte shifts everything after it out of step.
unsigned char StreamByte(uint32_t i)
{
    return static_cast<unsigned char>((i * 2654435761u) >> 24);
}

TEST(MyQueue, TwoThreadsMoveMillionsOfBytesIntact)
{
    constexpr uint32_t kBytes = 3'000'000;
    MyQueue q;
    std::atomic<int> pauses{0};
    duvid::ScopedPauseFunction noSleep([&](uint32_t) { ++pauses; });

    // The producer keeps to the reader thread's rule: a batch goes in only
    // when it leaves one slot free.
    std::thread producer([&] {
        uint32_t sent = 0;
        while (sent < kBytes) {
            const uint32_t room = MyQueue::kSlots - q.GetCount();
            uint32_t batch = std::min<uint32_t>(room - 1, kBytes - sent);
            batch = std::min<uint32_t>(batch, 1 + sent % 97);
            if (batch == 0) {
                std::this_thread::yield();
                continue;
            }
            for (uint32_t i = 0; i < batch; ++i)
                q.PutByte(StreamByte(sent + i));
            sent += batch;
        }
    });

    uint32_t received = 0;
    uint32_t mismatches = 0;
    uint32_t firstMismatch = 0;
    while (received < kBytes) {
        if (q.IsEmpty()) {
            std::this_thread::yield();
            continue;
        }
        const unsigned char b = q.GetByte();
        if (b != StreamByte(received) && mismatches++ == 0)
            firstMismatch = received;
        ++received;
    }
    producer.join();

    EXPECT_EQ(0u, mismatches) << "first at byte " << firstMismatch;
    EXPECT_EQ(1, q.IsEmpty());
    EXPECT_EQ(0, pauses.load());
}

} // namespace
