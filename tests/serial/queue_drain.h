#pragma once
// Takes bytes out of a receive queue the way the pages do (IsEmpty before
// each GetByte), waiting in real time for up to `within` for `want` bytes.
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "serial/MyQueue.h"

inline std::vector<uint8_t> DrainQueue(MyQueue& queue, size_t want, std::chrono::milliseconds within)
{
    std::vector<uint8_t> got;
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (got.size() < want && std::chrono::steady_clock::now() < deadline) {
        if (queue.IsEmpty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        got.push_back(queue.GetByte());
    }
    return got;
}
