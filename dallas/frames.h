#pragma once
// The bytes of the controller's serial protocol and the readers that take
// its answers out of a receive queue. Shared by the Dallas page and the
// card reader page; the exchanges that use them are in dallas/exchange.h.
//
// Every reader here looks at MyQueue::IsEmpty before it takes a byte, so
// MyQueue::GetByte never waits: the readers only see what arrived before
// they were called.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

class MyQueue;

namespace duvid::dallas {

// Control bytes.
constexpr uint8_t DLE = 0x10;
constexpr uint8_t ENQ = 0x05;
constexpr uint8_t STX = 0x02;
constexpr uint8_t ETX = 0x03;
constexpr uint8_t ACK = 0x06;

// Command codes of the Dallas reader.
constexpr uint8_t kCmdQueryVersion = 0x10;
constexpr uint8_t kCmdQuerySettings = 0x12;
constexpr uint8_t kCmdQueryPrefix = 0x13;
constexpr uint8_t kCmdQuerySuffix = 0x14;
constexpr uint8_t kCmdQueryRemovalCode = 0x15;
constexpr uint8_t kCmdDallasEnable = 0x16;
constexpr uint8_t kCmdSetPrefix = 0x17;
constexpr uint8_t kCmdSetSuffix = 0x18;
constexpr uint8_t kCmdRemovalEnable = 0x19;
constexpr uint8_t kCmdSetRemovalCode = 0x1A;
constexpr uint8_t kCmdChecksumEnable = 0x1B;
constexpr uint8_t kCmdAsciiMode = 0x1C;

// Argument values.
constexpr uint8_t kArgQuery = 0xFF;         // every query
constexpr uint8_t kArgOn = 0x01;            // 0x16, 0x19, 0x1B, 0x1C
constexpr uint8_t kArgOff = 0xFF;           // 0x16, 0x19, 0x1B
constexpr uint8_t kArgAsciiOff = 0x00;      // 0x1C only
constexpr uint8_t kArgDefaultCode = 0xFF;   // 0x17, 0x18, 0x1A: the reader's default
constexpr uint8_t kArgEmptyCode = 0xEE;     // 0x17, 0x18, 0x1A: user-defined, empty
constexpr size_t kMaxCodeBytes = 10;        // a code argument 1..10 is its length

// Reply type letters.
constexpr uint8_t kTypeVersion = 'V';
constexpr uint8_t kTypeSettings = 'D';
constexpr uint8_t kTypePrefix = 'P';
constexpr uint8_t kTypeSuffix = 'Q';
constexpr uint8_t kTypeRemovalCode = 'R';

// Pre-ACK limits of the Dallas page's queries.
constexpr int kVersionPreAckLimit = 5;
constexpr int kSettingsPreAckLimit = 14;

// Most noise bytes a code reply may carry before it is refused.
constexpr int kCodeReplyNoiseLimit = 10;

// A command frame: DLE ENQ STX, command code, argument, then the code bytes
// as given. Only a code-setting command carries code bytes, and then its
// argument is their count (1..10; see MakeCodeArgument), so a frame is 5 or
// at most 15 bytes long.
std::vector<uint8_t> BuildCommandFrame(uint8_t command, uint8_t argument,
                                       std::span<const uint8_t> code = {});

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

// Takes one code reply ('P', 'Q' or 'R') out of rx: ACK, DLE STX, type,
// length L, L code bytes, checksum. The closing DLE ETX is left in rx.
// Gives the L code bytes (possibly none), or nothing when the reply is
// refused: wrong type, more than 10 noise bytes, a reply cut short, or a
// checksum mismatch.
std::optional<std::vector<uint8_t>> ReadCodeReply(MyQueue& rx, uint8_t expectedType);

// The text shown for a 'V' payload: a space, then the payload up to its
// first 0x00 byte.
std::string VersionText(std::span<const uint8_t> payload);

// The version number of a version text: of its last four characters (all of
// it when shorter), the first read as a decimal integer times 100, plus the
// last two read as a decimal integer. " STD 2.02" gives 202.
int VersionNumber(const std::string& versionText);

// Firmware with this version number or more is supported at all; from
// kAsciiModeVersion on it has ASCII mode (command 0x1C, settings flag 7).
constexpr int kMinimumVersion = 200;
constexpr int kAsciiModeVersion = 202;

// The 8-bit sum of bytes, as the controller's checksums are.
uint8_t Sum8(std::span<const uint8_t> bytes);

} // namespace duvid::dallas
