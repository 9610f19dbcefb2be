#pragma once
// What the fuzz targets share: one receive queue for the whole run (it is
// 4 KiB, too big to build for every input) and the two ways they fill it.
#include <cstddef>
#include <cstdint>
#include <span>

#include "controller/frames.h"
#include "serial/MyQueue.h"

namespace duvid::fuzz {

// The run's queue, emptied.
inline MyQueue& EmptyQueue()
{
    static MyQueue q;
    q.Clear();
    return q;
}

// What the line delivered, in order. One byte more than the queue holds is
// offered, so the full queue's refusal is part of what is read.
inline void PutLineBytes(MyQueue& q, std::span<const uint8_t> bytes)
{
    for (size_t i = 0; i < bytes.size() && i < MyQueue::kSlots; ++i)
        q.PutByte(bytes[i]);
}

// A line that hands its bytes to the queue a few at a time, as the reader
// thread would between the pauses of the code under test.
struct PacedLine {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    size_t delivered = 0;
    size_t perPause = 0;  // bytes handed over at each pause
    uint32_t pauses = 0;

    // Puts up to n more of the line's bytes into q.
    void Deliver(MyQueue& q, size_t n)
    {
        for (; n > 0 && delivered < size; --n)
            q.PutByte(bytes[delivered++]);
    }
};

// A well-formed reply: ACK, DLE STX, type, payload, checksum, DLE ETX. The
// payload must not hold a DLE, nor may its checksum be one.
inline void PutReply(MyQueue& q, uint8_t type, std::span<const uint8_t> payload)
{
    using namespace duvid::controller;
    for (uint8_t b : {ACK, DLE, STX, type})
        q.PutByte(b);
    for (uint8_t b : payload)
        q.PutByte(b);
    for (uint8_t b : {Sum8(payload), DLE, ETX})
        q.PutByte(b);
}

} // namespace duvid::fuzz
