#pragma once
// The magnetic stripe card reader's firmware as the simulator models it:
// the settings it keeps, how its setting commands change them, and the two
// layouts in which it reports them (the payload of its serial settings
// reply and its USB settings report). The serial side is a device function
// of the controller (sim/cardreader.h); the USB side is
// sim/cardreader_usb.h. Each keeps a state of its own.
//
// As in sim/controller.h, the wire values are written out here on their
// own, not taken from the host's headers.
//
// Choices where the real firmware is not known:
// - a setting command with an argument the reader has no meaning for is
//   refused (not acknowledged, nothing changes): an on/off switch takes
//   0x01 and 0xFF, the track pair 0x01 (2/3) and 0xFF (1/2), the tracks
//   a mask 0x01..0x07 or 0x80 (none), the carriage returns a mask
//   0x00..0x07 or 0xF0 (none), a sentinel a printable character 0x20..0x7E,
//   the error report code a length 0..9;
// - the reader keeps what it is told, also a track or carriage return bit
//   for a track outside the pair its head reads; what it does with "#" or
//   a backslash in the error report code plays no part here;
// - byte 8 of the serial settings payload is 0x00.
//
// Not thread-safe: whoever drives it from several threads locks around it.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace duvid::sim {

using Bytes = std::vector<uint8_t>;

struct CardReaderState {
    bool pair23 = false;  // the head reads tracks 2 and 3; else 1 and 2
    // Bits 0..2: tracks 1..3 passed on; 0: card reading switched off.
    uint8_t tracks = 0x07;
    bool startSentinelOn = true;
    std::array<uint8_t, 3> startSentinels{'%', ';', ';'};
    bool endSentinelOn = true;
    std::array<uint8_t, 3> endSentinels{'?', '?', '?'};
    // Bits 0..2: a carriage return after track 1..3; 0: none.
    uint8_t carriageReturns = 0x03;
    bool errorCodeOn = true;
    Bytes errorCode{'E'};

    bool operator==(const CardReaderState&) const = default;
};

namespace cardwire {
constexpr uint8_t kStartSentinelOnOff = 0x01;
constexpr uint8_t kTracks = 0x02;
constexpr uint8_t kCarriageReturns = 0x03;
constexpr uint8_t kEndSentinelOnOff = 0x04;
constexpr uint8_t kErrorCodeOnOff = 0x05;
constexpr uint8_t kTrackPair = 0x07;
constexpr uint8_t kEndSentinel1 = 0x08;    // 0x09, 0x0A: tracks 2, 3
constexpr uint8_t kStartSentinel1 = 0x0B;  // 0x0C, 0x0D: tracks 2, 3
constexpr uint8_t kErrorCode = 0x0E;
constexpr uint8_t kQuerySettings = 0x0F;
constexpr uint8_t kQueryErrorCode = 0x11;

constexpr uint8_t kOn = 0x01;
constexpr uint8_t kOff = 0xFF;
constexpr uint8_t kPair23 = 0x01;
constexpr uint8_t kPair12 = 0xFF;
constexpr uint8_t kNoTracks = 0x80;
constexpr uint8_t kNoCarriageReturn = 0xF0;
constexpr uint8_t kMaxErrorCode = 9;

constexpr size_t kSettingsPayloadLength = 15;
constexpr size_t kUsbReportLength = 32;
constexpr uint8_t kUsbReportId = 0x01;
} // namespace cardwire

// Bytes that follow the argument of a setting command: the characters of
// the error report code after its length.
size_t CardReaderTrailing(uint8_t code, uint8_t argument);
// Applies one setting command (0x01..0x0E); false, with nothing changed,
// when the reader refuses it or does not know the code.
bool ApplyCardReaderCommand(CardReaderState& s, uint8_t code, uint8_t argument, const Bytes& data);

// The serial settings reply's 15-byte payload (its byte 1 first).
Bytes CardReaderSettingsPayload(const CardReaderState& s);
// The USB settings report, feature report 1 (byte 0 the report id).
std::array<uint8_t, cardwire::kUsbReportLength> CardReaderUsbReport(const CardReaderState& s);

// Lines for "show", each starting with who.
std::vector<std::string> DescribeCardReader(const CardReaderState& s, const std::string& who);

} // namespace duvid::sim
