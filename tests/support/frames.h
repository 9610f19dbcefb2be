#pragma once
// The controller's serial frames and the card reader's feature reports as
// the tests write them into a line or a fake device, or expect them from
// the host.
//
// A command frame is what the host writes, so it comes from the production
// builder (controller::BuildCommandFrame): a test compares the host's
// writes with it. The replies are what the device sends, which production
// code only reads; they are spelled out here, their check byte summed here
// rather than by controller::Sum8, so that a wrong sum in production is
// caught by a test instead of being copied into its expectation.
//
// Needs duvid_controller linked (for BuildCommandFrame).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "controller/frames.h"

namespace duvid::testsupport::frames {

using Bytes = std::vector<uint8_t>;

// DLE ENQ STX, command, argument, then the bytes the command carries.
inline Bytes CommandFrame(uint8_t command, uint8_t argument, const Bytes& data = {})
{
    return duvid::controller::BuildCommandFrame(command, argument, data);
}

// The controller's acknowledge of a command.
inline Bytes Ack()
{
    return Bytes{duvid::controller::ACK};
}

// A reply as the controller sends it: ACK, DLE STX, type, payload, the 8-bit
// sum of the payload, DLE ETX.
inline Bytes ReplyFrame(uint8_t type, const Bytes& payload)
{
    using namespace duvid::controller;
    // Byte by byte: GCC 12 takes a range insert into a fresh vector for a
    // write past its end (-Warray-bounds).
    Bytes reply{ACK, DLE, STX, type};
    uint8_t sum = 0;
    for (const uint8_t b : payload) {
        reply.push_back(b);
        sum = static_cast<uint8_t>(sum + b);
    }
    for (const uint8_t b : {sum, DLE, ETX})
        reply.push_back(b);
    return reply;
}

// A Dallas code reply ('P', 'Q', 'R'): ACK, DLE STX, type, the code's
// length, the code, the 8-bit sum of the code alone (the length is not in
// it), DLE ETX.
inline Bytes CodeReply(uint8_t type, const Bytes& code)
{
    using namespace duvid::controller;
    Bytes reply{ACK, DLE, STX, type, static_cast<uint8_t>(code.size())};
    uint8_t sum = 0;
    for (const uint8_t b : code) {
        reply.push_back(b);
        sum = static_cast<uint8_t>(sum + b);
    }
    for (const uint8_t b : {sum, DLE, ETX})
        reply.push_back(b);
    return reply;
}

// The card reader's feature report 1 is 32 bytes: these bytes (report id
// first), zero-filled to the end.
constexpr size_t kFeatureReportSize = 32;

inline Bytes FeatureReport(Bytes head)
{
    head.resize(kFeatureReportSize, 0x00);
    return head;
}

// A command as the USB link writes it: report id 1, the command frame,
// zero-filled to 32 bytes.
inline Bytes CommandReport(uint8_t command, uint8_t argument, const Bytes& data = {})
{
    Bytes r{0x01};
    for (const uint8_t b : CommandFrame(command, argument, data))
        r.push_back(b);
    return FeatureReport(r);
}

} // namespace duvid::testsupport::frames
