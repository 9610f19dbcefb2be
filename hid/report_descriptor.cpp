/*
 * Walks a HID report descriptor item by item and works out how long its feature reports are.
 * Global items update a running state, and each Feature item adds its bits to the total of the
 * report id in force. After the walk the longest total is rounded up to bytes and one is added for
 * the id. The result is written only at the end, so an early return leaves it alone.
 */
#include "hid/report_descriptor.h"

#include <algorithm>
#include <map>
#include <vector>

namespace duvid::hid {

bool FeatureReportLengthFromDescriptor(const uint8_t* descriptor, size_t size, uint32_t& length)
{
    struct Globals {
        uint32_t reportSize = 0;
        uint32_t reportCount = 0;
        uint32_t reportId = 0;
    };
    // Deeper nesting than this is no real device's.
    constexpr size_t kMaxPush = 16;
    Globals g;
    std::vector<Globals> stack;
    std::map<uint32_t, uint64_t> featureBits;  // report id -> bits

    size_t at = 0;
    while (at < size) {
        const uint8_t prefix = descriptor[at];
        if (prefix == 0xFE) {
            // A long item: its size in the next byte; nothing of ours.
            if (at + 3 > size)
                return false;
            const size_t dataSize = descriptor[at + 1];
            if (at + 3 + dataSize > size)
                return false;
            at += 3 + dataSize;
            continue;
        }
        // Size code 3 means four data bytes. For example, prefix 0x75 has size 1, type 1 and tag
        // 7: a one-byte Report Size.
        const size_t dataSize = (prefix & 0x03) == 3 ? 4 : (prefix & 0x03);
        if (at + 1 + dataSize > size)
            return false;
        uint32_t value = 0;
        for (size_t i = 0; i < dataSize; ++i)
            value |= uint32_t(descriptor[at + 1 + i]) << (8 * i);
        const uint8_t type = (prefix >> 2) & 0x03;
        const uint8_t tag = prefix >> 4;
        at += 1 + dataSize;

        if (type == 1) {  // global
            switch (tag) {
            case 0x7: g.reportSize = value; break;
            case 0x8: g.reportId = value; break;
            case 0x9: g.reportCount = value; break;
            case 0xA:
                if (stack.size() >= kMaxPush)
                    return false;
                stack.push_back(g);
                break;
            case 0xB:
                if (stack.empty())
                    return false;
                g = stack.back();
                stack.pop_back();
                break;
            default: break;
            }
        } else if (type == 0 && tag == 0xB) {  // main: Feature
            // Fields under one id add up, multiplied in 64 bits so the product cannot wrap: size 8
            // and count 31 give 248 bits, 31 bytes, length 32.
            featureBits[g.reportId] += uint64_t(g.reportSize) * g.reportCount;
        }
    }

    uint64_t longest = 0;
    bool any = false;
    for (const auto& [id, bits] : featureBits) {
        any = true;
        longest = std::max(longest, (bits + 7) / 8);
    }
    // Feature items totalling zero bits still count as a report and give 1, not 0.
    if (!any) {
        length = 0;
        return true;
    }
    // A descriptor may declare sizes no report can have (the length is a
    // 16-bit value on every platform).
    length = static_cast<uint32_t>(std::min<uint64_t>(longest + 1, 0xFFFF));
    return true;
}

} // namespace duvid::hid
