#include "controller/frames.h"

#include "serial/MyQueue.h"

namespace duvid::controller {
namespace {

// A plain decimal conversion as atoi does it: leading white space, an
// optional sign, then digits up to the first non-digit; 0 without digits.
// Only ever given one or two characters, so it cannot overflow.
int PlainDecimal(const std::string& s)
{
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    int value = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        value = value * 10 + (s[i] - '0');
    return negative ? -value : value;
}

} // namespace

uint8_t Sum8(std::span<const uint8_t> bytes)
{
    uint8_t sum = 0;
    for (uint8_t b : bytes)
        sum = static_cast<uint8_t>(sum + b);
    return sum;
}

std::vector<uint8_t> BuildCommandFrame(uint8_t command, uint8_t argument,
                                       std::span<const uint8_t> data)
{
    std::vector<uint8_t> frame;
    frame.reserve(5 + data.size());
    for (uint8_t b : {DLE, ENQ, STX, command, argument})
        frame.push_back(b);
    for (uint8_t b : data)
        frame.push_back(b);
    return frame;
}

ReplyFrameRead ReadReplyFrame(MyQueue& rx, int preAckLimit, ReplyStore& store)
{
    ReplyFrameRead read;
    bool ackSeen = false;
    bool dlePending = false;
    bool inData = false;
    long taken = 0;

    while (!rx.IsEmpty()) {
        const uint8_t b = rx.GetByte();
        ++taken;
        if (!ackSeen) {
            if (b == ACK)
                ackSeen = true;
            else if (taken > preAckLimit)
                break;
        } else if (dlePending) {
            dlePending = false;
            if (b == STX) {
                inData = true;  // a second DLE STX inside the data just goes on
            } else if (b == ETX) {
                read.endSeen = true;
                break;
            } else {
                break;
            }
        } else if (b == DLE) {
            dlePending = true;
        } else if (inData) {
            store[read.stored % store.size()] = b;
            ++read.stored;
        }
    }
    return read;
}

std::optional<std::vector<uint8_t>> CheckReplyFrame(const ReplyStore& store,
                                                    const ReplyFrameRead& read,
                                                    uint8_t expectedType)
{
    // A frame longer than the store has lost its first bytes to the wrap:
    // what is left cannot be trusted, whatever its sum says.
    if (!read.endSeen || read.stored < 2 || read.stored > store.size())
        return std::nullopt;
    if (store[0] != expectedType)
        return std::nullopt;
    const std::span<const uint8_t> payload(store.data() + 1, read.stored - 2);
    if (store[read.stored - 1] != Sum8(payload))
        return std::nullopt;
    return std::vector<uint8_t>(payload.begin(), payload.end());
}

std::optional<std::vector<uint8_t>> ReadCheckedReply(MyQueue& rx, int preAckLimit,
                                                     uint8_t expectedType)
{
    ReplyStore store{};
    const ReplyFrameRead read = ReadReplyFrame(rx, preAckLimit, store);
    return CheckReplyFrame(store, read, expectedType);
}

std::string VersionText(std::span<const uint8_t> payload)
{
    std::string text(1, ' ');
    for (uint8_t b : payload) {
        if (b == 0x00)
            break;
        text += static_cast<char>(b);
    }
    return text;
}

int VersionNumber(const std::string& versionText)
{
    const std::string last4 =
        versionText.size() > 4 ? versionText.substr(versionText.size() - 4) : versionText;
    const std::string major = last4.substr(0, 1);
    const std::string minor = last4.size() > 2 ? last4.substr(last4.size() - 2) : last4;
    return PlainDecimal(major) * 100 + PlainDecimal(minor);
}

} // namespace duvid::controller
