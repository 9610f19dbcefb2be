// ReadReplyFrame and its check on arbitrary bytes in a receive queue. The
// first byte chooses the pre-ACK limit and the expected type; the rest is
// what the line delivered. Reads frame after frame until the queue is empty,
// as tries on an open port do with what the last one left.
#include <cstddef>
#include <cstdint>

#include "controller/frames.h"
#include "fuzz/fuzz_queue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int limit = data[0] & 0x1F;  // 0..31 covers 5, 14, 20 and 23
    const uint8_t type = (data[0] & 0x20) ? 'D' : 'V';
    MyQueue& q = duvid::fuzz::EmptyQueue();
    duvid::fuzz::PutLineBytes(q, {data + 1, size - 1});

    while (!q.IsEmpty()) {
        const uint32_t before = q.GetCount();
        duvid::controller::ReplyStore store{};
        const duvid::controller::ReplyFrameRead read = duvid::controller::ReadReplyFrame(q, limit, store);
        if (q.GetCount() >= before)
            __builtin_trap();  // a read that takes nothing would loop forever
        const auto payload = duvid::controller::CheckReplyFrame(store, read, type);
        if (payload) {
            if (!read.endSeen || read.stored > store.size() || payload->size() + 2 != read.stored)
                __builtin_trap();
            if (store[read.stored - 1] != duvid::controller::Sum8(*payload))
                __builtin_trap();
        }
    }
    return 0;
}
