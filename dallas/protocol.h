#pragma once
// The Dallas reader's protocol on the controller's serial port: its
// command codes and reply types on the controller's framing
// (controller/frames.h), the reader of its code replies, and its exchanges:
// the version, settings and code queries and the setting commands, built on
// the controller's exchanges (controller/link.h) with the Dallas page's
// pre-ACK limits. Nothing here shows a message: results say what happened
// and the caller words it.
//
// The code reply reader looks at MyQueue::IsEmpty before it takes a byte,
// so MyQueue::GetByte never waits.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "controller/frames.h"
#include "controller/link.h"

class CPorts;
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


// ReadCodeReply on the port's receive queue; fails at once when the port
// is not open.
std::optional<std::vector<uint8_t>> ReadCodeReply(CPorts& port, uint8_t expectedType);

// The controller's version query with the Dallas page's pre-ACK limit (5):
// up to 11 tries, each: open the port, write 10 05 02 10 FF, pause 500 ms,
// read (type 'V'), close the port; 100 ms between tries. A failed open ends
// the query at once with PortFailed.
controller::VersionQueryResult QueryVersion(CPorts& port);

// The seven flags of a 'D' reply, each nonzero byte read as yes.
struct SettingsFlags {
    bool dallasEnabled = false;
    bool prefixDefault = false;
    bool suffixDefault = false;
    bool removalEnabled = false;
    bool removalDefault = false;
    bool checksum = false;
    bool asciiMode = false;  // meaningful only on firmware with ASCII mode
};

// The flags of a 'D' payload: its first seven bytes, each nonzero byte read
// as yes. Nothing when the payload has fewer than seven bytes: it is then
// no settings reply, and flags that are not there must not be made up.
std::optional<SettingsFlags> SettingsFromPayload(std::span<const uint8_t> payload);

struct SettingsQueryResult {
    controller::QueryResult result = controller::QueryResult::NoReply;
    SettingsFlags settings;  // set when Passed
};

// Up to 11 tries, each: open the port unless it is open, write
// 10 05 02 12 FF, pause 100 ms, read (pre-ACK limit 14, type 'D'); 100 ms
// between tries. The port stays open. A reply whose payload has fewer than
// seven flag bytes fails its try.
SettingsQueryResult QuerySettings(CPorts& port);

enum class CodeKind { Prefix, Suffix, RemovalCode };

// One try: open the port unless it is open (a failed open fails the query),
// write 10 05 02 13/14/15 FF, pause 100 ms, ReadCodeReply with 'P'/'Q'/'R'.
// The port stays open. Gives the code bytes (possibly none), or nothing on
// failure.
std::optional<std::vector<uint8_t>> QueryCode(CPorts& port, CodeKind kind);

// Writes one setting command through the sender (on its open port) and
// waits for its ACK; an unanswered frame is written again at once, up to 4
// writes in all. 0 when acknowledged, -1 when the fourth write went
// unanswered too. The commands of one sequence go through one sender, so
// that late ACKs of one command do not count for the next.
int SendSettingCommand(controller::CommandSender& sender, uint8_t command, uint8_t argument,
                       std::span<const uint8_t> code = {});

// The argument and code bytes of a code-setting command (0x17, 0x18, 0x1A).
struct CodeArgument {
    uint8_t argument = kArgDefaultCode;
    std::vector<uint8_t> code;
};

// Default: 0xFF without bytes; the text is not looked at. User-defined: the
// code text (one byte a character) parsed with ParseCodeText; no bytes give
// 0xEE, 1..10 bytes give their count followed by the bytes, and more than
// 10 give nothing (the caller refuses the code with its length message).
std::optional<CodeArgument> MakeCodeArgument(bool userDefined, std::string_view text);

} // namespace duvid::dallas
