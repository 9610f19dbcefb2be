#include "dallas/frames.h"

#include "serial/MyQueue.h"

namespace duvid::dallas {

using controller::ACK;
using controller::DLE;
using controller::STX;

std::optional<std::vector<uint8_t>> ReadCodeReply(MyQueue& rx, uint8_t expectedType)
{
    bool ackSeen = false;
    bool dlePending = false;
    bool inData = false;
    bool typeSeen = false;
    bool lengthSeen = false;
    size_t length = 0;
    uint8_t sum = 0;
    int noise = 0;
    bool checksumTaken = false;
    uint8_t last = 0;
    std::vector<uint8_t> code;

    while (!rx.IsEmpty()) {
        const uint8_t b = rx.GetByte();
        last = b;
        // Once the length is known and that many code bytes are in, the
        // next byte is the checksum. For L = 0 that is the byte right after
        // the length, so an empty code reads back as empty.
        if (lengthSeen && code.size() == length) {
            checksumTaken = true;
            break;
        }
        if (!ackSeen) {
            if (b == ACK)
                ackSeen = true;
            else
                ++noise;
        } else if (dlePending) {
            // Anything but STX is ignored and the DLE stays pending.
            if (b == STX) {
                inData = true;
                dlePending = false;
            }
        } else if (!inData) {
            if (b == DLE)
                dlePending = true;
            else
                ++noise;
        } else if (!typeSeen) {
            if (b != expectedType)
                return std::nullopt;
            typeSeen = true;
        } else if (!lengthSeen) {
            length = b;
            lengthSeen = true;
            code.reserve(length);
        } else {
            sum = static_cast<uint8_t>(sum + b);
            code.push_back(b);
        }
        if (noise > kCodeReplyNoiseLimit)
            return std::nullopt;
    }
    // A reply cut short before its checksum byte is refused even when the
    // last byte taken happens to equal the running sum.
    if (!checksumTaken || last != sum)
        return std::nullopt;
    return code;
}

} // namespace duvid::dallas
