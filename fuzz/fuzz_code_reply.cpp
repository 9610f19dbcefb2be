// ReadCodeReply on arbitrary bytes in a receive queue. The first byte picks
// the expected letter; the code replies are read one after the other until
// the queue is empty, as the page's three code queries do on one opening.
#include <cstddef>
#include <cstdint>

#include "dallas/protocol.h"
#include "fuzz/fuzz_queue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const uint8_t kLetters[] = {'P', 'Q', 'R'};
    const uint8_t type = kLetters[data[0] % 3];
    MyQueue& q = duvid::fuzz::EmptyQueue();
    duvid::fuzz::PutLineBytes(q, {data + 1, size - 1});

    while (!q.IsEmpty()) {
        const uint32_t before = q.GetCount();
        const auto code = duvid::dallas::ReadCodeReply(q, type);
        if (q.GetCount() >= before)
            __builtin_trap();
        // A length byte cannot announce more than 255 code bytes.
        if (code && code->size() > 255)
            __builtin_trap();
    }
    return 0;
}
