#pragma once
// A 4096-slot byte ring, single producer and single consumer, no lock.
// One slot always stays free, so at most 4095 bytes are held; keeping to
// that is the producer's duty (it checks GetCount before it puts).
#include <atomic>
#include <cstdint>

class MyQueue {
public:
    static constexpr uint32_t kSlots = 4096;
    static constexpr uint32_t kDefaultTimeoutMs = 1000;
    static constexpr uint32_t kPollMs = 10;

    MyQueue();
    virtual ~MyQueue();
    MyQueue(const MyQueue&) = delete;
    MyQueue& operator=(const MyQueue&) = delete;

    // Producer side.
    void PutByte(unsigned char b);
    // Consumer side: the oldest byte, waiting up to m_nTimeout ms in 10 ms
    // pauses; 0 on time-out (the queue is left unchanged).
    unsigned char GetByte();
    int IsEmpty() const;
    uint32_t GetCount() const;
    // Not safe while a producer runs.
    void Clear();

private:
    uint32_t m_nTimeout;
    // Each index is written by one side only: the tail by the producer, the
    // head by the consumer. A side publishes with release after touching
    // the slot and reads the other side's index with acquire before it.
    // Kept on separate cache lines so the two threads do not fight.
    alignas(64) std::atomic<uint32_t> m_nHead;
    alignas(64) std::atomic<uint32_t> m_nTail;
    alignas(64) unsigned char m_Buffer[kSlots];
};
