#include "serial/MyQueue.h"

#include <cstring>

#include "common/pause.h"

MyQueue::MyQueue()
    : m_nTimeout(kDefaultTimeoutMs), m_nHead(0), m_nTail(0)
{
    std::memset(m_Buffer, 0, sizeof m_Buffer);
}

MyQueue::~MyQueue() = default;

void MyQueue::PutByte(unsigned char b)
{
    const uint32_t tail = m_nTail.load(std::memory_order_relaxed);
    m_Buffer[tail] = b;
    m_nTail.store((tail + 1) % kSlots, std::memory_order_release);
}

unsigned char MyQueue::GetByte()
{
    uint32_t elapsed = 0;
    while (elapsed < m_nTimeout && IsEmpty()) {
        duvid::Pause(kPollMs);
        elapsed += kPollMs;
    }
    // Ends on the time even when a byte came during the last pause: that
    // byte stays for the next call.
    if (elapsed >= m_nTimeout)
        return 0;
    const uint32_t head = m_nHead.load(std::memory_order_relaxed);
    const unsigned char b = m_Buffer[head];
    m_nHead.store((head + 1) % kSlots, std::memory_order_release);
    return b;
}

int MyQueue::IsEmpty() const
{
    // Acquire on the other side's index: a tail seen here covers the byte
    // stored before it was published.
    return m_nHead.load(std::memory_order_acquire) == m_nTail.load(std::memory_order_acquire) ? 1 : 0;
}

uint32_t MyQueue::GetCount() const
{
    const uint32_t tail = m_nTail.load(std::memory_order_acquire);
    const uint32_t head = m_nHead.load(std::memory_order_acquire);
    return (tail - head + kSlots) % kSlots;
}

void MyQueue::Clear()
{
    m_nTail.store(0, std::memory_order_relaxed);
    m_nHead.store(0, std::memory_order_relaxed);
    m_nTimeout = kDefaultTimeoutMs;
    std::memset(m_Buffer, 0, sizeof m_Buffer);
}
