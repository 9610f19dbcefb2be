#pragma once
// Byte helpers for tests of the readers that take device bytes out of a
// receive queue.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "serial/MyQueue.h"

namespace duvid::testsupport {

using Bytes = std::vector<uint8_t>;

inline void Fill(MyQueue& q, const Bytes& bytes)
{
    for (uint8_t b : bytes)
        q.PutByte(b);
}

// What the reader left in the queue.
inline Bytes Rest(MyQueue& q)
{
    Bytes out;
    while (!q.IsEmpty())
        out.push_back(q.GetByte());
    return out;
}

inline Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace duvid::testsupport
