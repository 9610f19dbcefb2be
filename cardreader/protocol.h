#pragma once
// The card reader's settings protocol, apart from the page: the settings
// record, the command envelope on the serial link (the controller's command
// frame) and on the USB link (feature report 1), the three serial queries,
// the two readers of the reader's settings layouts, and the write sequence
// with its progress positions. Nothing here shows a message or touches a
// window; the write sequence reports its progress through IWriteProgress.
//
// The record's strings hold the reader's bytes, one char per byte, so that
// a sentinel or an error report code read from the reader goes back to it
// unchanged; the page converts them for its controls.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "controller/link.h"
#include "hid/hid.h"

class CPorts;

namespace duvid::cardreader {

struct Settings {
    int trackPair = 0;  // 0: tracks 1 and 2; 1: tracks 2 and 3
    bool track1 = false;
    bool track2 = false;
    bool track3 = false;
    bool useStartSentinel = false;
    std::string startSentinel1, startSentinel2, startSentinel3;
    bool useEndSentinel = false;
    std::string endSentinel1, endSentinel2, endSentinel3;
    bool useCR = false;
    bool cr1 = false;
    bool cr2 = false;
    bool cr3 = false;
    bool useErrorCode = false;
    std::string errorCode;

    bool operator==(const Settings&) const = default;
};

// The reader's USB interface.
inline constexpr hid::HidDeviceMatch kCardReaderMatch{0x1C8A, 0x0201};

// Its feature report 1 carries the commands and the settings: 32 bytes,
// report id included.
inline constexpr uint32_t kFeatureReportLength = 32;
inline constexpr uint8_t kFeatureReportId = 0x01;
using FeatureReport = std::array<uint8_t, kFeatureReportLength>;

// A sentinel byte is sent and shown only when printable ASCII.
constexpr bool IsSentinelByte(uint8_t c) { return c >= 0x20 && c <= 0x7E; }
// The display defaults, shown for a sentinel the reader reports outside
// 0x20..0x7E. track is 1..3.
char DefaultStartSentinel(int track);
char DefaultEndSentinel(int track);

// What SET DEFAULT writes: everything on, sentinels "%", ";", ";" and "?",
// error report code "E"; the track pair is kept from current.
Settings FactorySettings(const Settings& current);

// Command codes.
constexpr uint8_t kCmdStartSentinelOnOff = 0x01;
constexpr uint8_t kCmdTracks = 0x02;
constexpr uint8_t kCmdCarriageReturn = 0x03;
constexpr uint8_t kCmdEndSentinelOnOff = 0x04;
constexpr uint8_t kCmdErrorCodeOnOff = 0x05;
constexpr uint8_t kCmdTrackPair = 0x07;
constexpr uint8_t kCmdEndSentinel1 = 0x08;  // 0x09, 0x0A for tracks 2, 3
constexpr uint8_t kCmdStartSentinel1 = 0x0B;  // 0x0C, 0x0D for tracks 2, 3
constexpr uint8_t kCmdErrorCode = 0x0E;
constexpr uint8_t kCmdQuerySettings = 0x0F;
constexpr uint8_t kCmdQueryErrorCode = 0x11;
constexpr uint8_t kTypeSettings = 'S';
constexpr uint8_t kTypeErrorCode = 'E';

constexpr uint8_t kArgOn = 0x01;
constexpr uint8_t kArgOff = 0xFF;
constexpr uint8_t kArgPair23 = 0x01;
constexpr uint8_t kArgPair12 = 0xFF;
constexpr uint8_t kArgNoTracks = 0x80;
constexpr uint8_t kArgNoCarriageReturn = 0xF0;

// The error report code carries at most this many characters.
constexpr size_t kMaxErrorCodeLength = 9;

// A command: its code, its first argument byte, and the bytes after it
// (the error report code's characters, for 0x0E only).
struct Command {
    uint8_t code = 0;
    uint8_t argument = 0;
    std::vector<uint8_t> data;

    bool operator==(const Command&) const = default;
};

// The arguments of the setting commands, from the record.
uint8_t TrackPairArgument(const Settings& s);
uint8_t TracksArgument(const Settings& s);
uint8_t CarriageReturnArgument(const Settings& s);
inline uint8_t OnOffArgument(bool on) { return on ? kArgOn : kArgOff; }
// 0x0E with the length byte and the first (at most 9) characters of code.
Command ErrorCodeCommand(const std::string& code);

// The serial envelope: DLE ENQ STX, code, argument, data.
std::vector<uint8_t> SerialFrame(const Command& command);
// The USB envelope: feature report 1, the serial frame from byte 1 on, the
// rest zero.
FeatureReport UsbReport(const Command& command);
// The setup bracket around the setting commands on the USB link: "SI"
// before the first, "SO" after the last.
Command BracketStart();
Command BracketEnd();

// --- Serial link ------------------------------------------------------

// Other bytes a reply may carry ahead of its ACK.
constexpr int kPreAckLimitVersion = 20;
constexpr int kPreAckLimitErrorCode = 20;
constexpr int kPreAckLimitSettings = 23;
// The settings payload's length.
constexpr size_t kSettingsPayloadLength = 15;
// Version numbers from "STD 1.10" on are accepted.
constexpr int kMinVersionNumber = 110;

enum class Query { Version, ErrorCode, Settings };

struct SerialQueryResult {
    controller::QueryResult result = controller::QueryResult::NoReply;
    // Passed: the payload; for the version and the error report code it
    // ends at its first 0x00 byte.
    std::vector<uint8_t> payload;
};

// One query: up to 11 tries, 100 ms apart; each opens the port (a failed
// open ends the query with PortFailed), writes the query's frame, pauses
// (500 ms for the version, 100 ms for the others), reads one reply with the
// query's pre-ACK limit and closes the port. A settings payload shorter
// than 15 bytes fails its try like a bad frame.
SerialQueryResult SerialQuery(CPorts& port, Query query);

// The version query's text (" STD 1.10", with its leading space) and its
// acceptance.
std::string SerialVersionText(std::span<const uint8_t> payload);
inline bool VersionAccepted(int versionNumber) { return versionNumber >= kMinVersionNumber; }

// Fills the record from a settings payload (payload[0] is its byte 1).
// False, with the record untouched, when it is shorter than 15 bytes.
bool ApplySettingsPayload(std::span<const uint8_t> payload, Settings& s);
// The error report code from its query's payload, unchanged in length.
std::string ErrorCodeFromPayload(std::span<const uint8_t> payload);

// --- USB link -----------------------------------------------------------

// Fills the record from the settings report (byte 0 the report id). False,
// with the record untouched, when byte 0 is not 0x01.
bool ApplyUsbSettingsReport(const FeatureReport& report, Settings& s);
// The bytes of a settings report that its layout reads: the 18 before the
// error report code and the code's length as byte 17 gives it (9 at most).
uint32_t UsbSettingsReportLength(const FeatureReport& report);
// One feature report read, no retries; false with the record untouched
// when it fails or the device gave fewer bytes than the layout reads.
bool ReadUsbSettings(hid::HidHandle device, Settings& s);

// --- Writing --------------------------------------------------------------

// Up to 4 tries, each written again at once after a failed one. Serial:
// the frame, then the acknowledge wait (through the caller's sender, so
// late ACKs of an earlier command are not taken for this one). USB: the
// 32-byte feature report; nothing is read back.
bool SendCommand(controller::CommandSender& sender, const Command& command);
bool SendCommand(hid::HidHandle device, const Command& command);

// The progress bar of the write sequence, set by the caller to
// kProgressLower..kProgressUpper beforehand.
constexpr int kProgressLower = 0;
constexpr int kProgressUpper = 34;
class IWriteProgress {
public:
    virtual ~IWriteProgress() = default;
    virtual void SetProgressPos(int pos) = 0;
};

enum class SendOutcome {
    Completed,
    PortFailed,       // serial: the port could not be opened; nothing sent
    BracketRefused,   // USB: the "SI" or "SO" report was refused
    NotAcknowledged,  // a setting command failed its 4 tries; the rest not sent
};

// One step of the write sequence: its command and progress positions.
struct WriteStep {
    Command command;
    std::vector<int> before;  // positions set before sending, in order
    int after = -1;           // position set once acknowledged; -1: none
};

// The steps that apply to the record, in the order they are sent.
std::vector<WriteStep> WriteSteps(const Settings& s);

// What the reader holds after a completed write of `written` over `held`:
// the sentinels and the error report code that the steps pass over (a
// sentinel of a track not passed on, or not printable; an empty code) keep
// the reader's values, and a sentinel or code is what was sent of it.
Settings SettingsAfterWrite(const Settings& held, const Settings& written);

// What a write got through: the setting commands the reader acknowledged,
// in the order sent, and the command it stopped at (a setting command that
// failed its 4 tries, or a refused setup bracket). A stop leaves the
// commands after it unsent, so acknowledged is all the reader took.
struct WriteLog {
    std::vector<Command> acknowledged;
    std::optional<Command> stoppedAt;
};

// The write sequence. Serial: the port opened once and closed before it
// returns, whatever the end. USB: the steps inside the setup bracket; the
// handle stays open. On any end but Completed the bar keeps its last
// position. log, when given, is filled in as the sequence goes.
// only, when given: the commands to send, out of the steps that apply (the
// command line leaves out what the reader already holds); a step not among
// them is passed over with its progress positions. USB: the bracket is
// written around them all the same.
SendOutcome WriteSettings(CPorts& port, const Settings& s, IWriteProgress& progress,
                          WriteLog* log = nullptr, const std::vector<Command>* only = nullptr);
SendOutcome WriteSettings(hid::HidHandle device, const Settings& s, IWriteProgress& progress,
                          WriteLog* log = nullptr, const std::vector<Command>* only = nullptr);

} // namespace duvid::cardreader
