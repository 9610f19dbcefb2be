#pragma once
// The bytes of the terminal controller's serial framing and the reader that
// takes its reply frames out of a receive queue. Every device function the
// controller serves (the Dallas reader, the card reader's serial side) uses
// the same command frame, acknowledge and reply frame with command codes of
// its own; the exchanges that run them are in controller/link.h.
//
// The reader looks at MyQueue::IsEmpty before it takes a byte, so
// MyQueue::GetByte never waits: it only sees what arrived before it was
// called.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

class MyQueue;

namespace duvid::controller {

// Control bytes.
constexpr uint8_t DLE = 0x10;
constexpr uint8_t ENQ = 0x05;
constexpr uint8_t STX = 0x02;
constexpr uint8_t ETX = 0x03;
constexpr uint8_t ACK = 0x06;

// The firmware version query, which every device function's page asks of
// the controller, its argument (that of every query) and its reply type.
constexpr uint8_t kCmdQueryVersion = 0x10;
constexpr uint8_t kArgQuery = 0xFF;
constexpr uint8_t kTypeVersion = 'V';

// A command frame: DLE ENQ STX, command code, argument, then the bytes that
// the command carries after its argument, if any (a Dallas code, a card
// reader's error report code).
std::vector<uint8_t> BuildCommandFrame(uint8_t command, uint8_t argument,
                                       std::span<const uint8_t> data = {});

// The reply frame store: 256 bytes, written with an index modulo 256.
using ReplyStore = std::array<uint8_t, 256>;

struct ReplyFrameRead {
    bool endSeen = false;  // DLE ETX was reached: the frame is complete
    // Bytes stored (type, payload, checksum). Counts on past 256 when a
    // frame overflows the store; such a frame never passes the check.
    uint32_t stored = 0;
};

// Takes one reply frame out of rx: up to the ACK (within preAckLimit other
// bytes), then DLE STX, data, DLE ETX. Stops at DLE ETX, at a DLE followed by
// anything but STX or ETX, when the pre-ACK limit is passed, or when the
// queue is empty.
ReplyFrameRead ReadReplyFrame(MyQueue& rx, int preAckLimit, ReplyStore& store);

// The reply frame check: complete, at least two bytes stored and no more
// than the store holds, the first byte is expectedType and the last is the
// 8-bit sum of the bytes between. Gives the payload (the bytes between) when
// it passes.
std::optional<std::vector<uint8_t>> CheckReplyFrame(const ReplyStore& store,
                                                    const ReplyFrameRead& read,
                                                    uint8_t expectedType);

// ReadReplyFrame with a fresh store, then the check.
std::optional<std::vector<uint8_t>> ReadCheckedReply(MyQueue& rx, int preAckLimit,
                                                     uint8_t expectedType);

// The text shown for a 'V' payload: a space, then the payload up to its
// first 0x00 byte.
std::string VersionText(std::span<const uint8_t> payload);

// The version number of a version text: of its last four characters (all of
// it when shorter), the first read as a decimal integer times 100, plus the
// last two read as a decimal integer. " STD 2.02" gives 202.
int VersionNumber(const std::string& versionText);

// The 8-bit sum of bytes, as the controller's checksums are.
uint8_t Sum8(std::span<const uint8_t> bytes);

} // namespace duvid::controller
