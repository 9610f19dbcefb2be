#pragma once
// The Dallas reader's commands on the controller's framing
// (controller/frames.h) and the reader of its code replies.
//
// The reader looks at MyQueue::IsEmpty before it takes a byte, so
// MyQueue::GetByte never waits.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "controller/frames.h"

class MyQueue;

namespace duvid::dallas {

// Command codes of the Dallas reader (its version query is the
// controller's, controller::kCmdQueryVersion).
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

// Argument values (every query takes controller::kArgQuery).
constexpr uint8_t kArgOn = 0x01;            // 0x16, 0x19, 0x1B, 0x1C
constexpr uint8_t kArgOff = 0xFF;           // 0x16, 0x19, 0x1B
constexpr uint8_t kArgAsciiOff = 0x00;      // 0x1C only
constexpr uint8_t kArgDefaultCode = 0xFF;   // 0x17, 0x18, 0x1A: the reader's default
constexpr uint8_t kArgEmptyCode = 0xEE;     // 0x17, 0x18, 0x1A: user-defined, empty
constexpr size_t kMaxCodeBytes = 10;        // a code argument 1..10 is its length

// Reply type letters.
constexpr uint8_t kTypeSettings = 'D';
constexpr uint8_t kTypePrefix = 'P';
constexpr uint8_t kTypeSuffix = 'Q';
constexpr uint8_t kTypeRemovalCode = 'R';

// Pre-ACK limits of the Dallas page's queries.
constexpr int kVersionPreAckLimit = 5;
constexpr int kSettingsPreAckLimit = 14;

// Most noise bytes a code reply may carry before it is refused.
constexpr int kCodeReplyNoiseLimit = 10;

// Firmware with this version number or more is supported at all; from
// kAsciiModeVersion on it has ASCII mode (command 0x1C, settings flag 7).
constexpr int kMinimumVersion = 200;
constexpr int kAsciiModeVersion = 202;

// Takes one code reply ('P', 'Q' or 'R') out of rx: ACK, DLE STX, type,
// length L, L code bytes, checksum. The closing DLE ETX is left in rx.
// Gives the L code bytes (possibly none), or nothing when the reply is
// refused: wrong type, more than 10 noise bytes, a reply cut short, or a
// checksum mismatch.
std::optional<std::vector<uint8_t>> ReadCodeReply(MyQueue& rx, uint8_t expectedType);

} // namespace duvid::dallas
