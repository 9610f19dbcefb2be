// The card reader's settings reply on the serial link: arbitrary bytes in a
// receive queue read as a reply frame with the settings query's pre-ACK
// limit and type, and a payload that passes the check read into the record.
// A record must come out with one printable character per sentinel, or be
// left as it was.
#include <cstddef>
#include <cstdint>

#include "cardreader/protocol.h"
#include "controller/frames.h"
#include "fuzz/fuzz_queue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace duvid::cardreader;
    MyQueue& q = duvid::fuzz::EmptyQueue();
    duvid::fuzz::PutLineBytes(q, {data, size});

    while (!q.IsEmpty()) {
        const uint32_t before = q.GetCount();
        duvid::controller::ReplyStore store{};
        const auto read = duvid::controller::ReadReplyFrame(q, kPreAckLimitSettings, store);
        if (q.GetCount() >= before)
            __builtin_trap();
        const auto payload = duvid::controller::CheckReplyFrame(store, read, kTypeSettings);
        if (!payload)
            continue;
        Settings s;
        s.errorCode = "keep";
        const Settings original = s;
        if (!ApplySettingsPayload(*payload, s)) {
            if (payload->size() >= kSettingsPayloadLength || !(s == original))
                __builtin_trap();
            continue;
        }
        for (const std::string* t : {&s.startSentinel1, &s.startSentinel2, &s.startSentinel3, &s.endSentinel1,
                                     &s.endSentinel2, &s.endSentinel3}) {
            if (t->size() != 1 || !IsSentinelByte(static_cast<uint8_t>((*t)[0])))
                __builtin_trap();
        }
        if (s.trackPair != 0 && s.trackPair != 1)
            __builtin_trap();
        if (s.useCR != (((*payload)[8] & 0x07) != 0) || s.errorCode != "keep")
            __builtin_trap();
    }
    return 0;
}
