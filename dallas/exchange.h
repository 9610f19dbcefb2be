#pragma once
// The exchanges with the terminal's controller that the Dallas page runs on
// its serial port: the version, settings and code queries and the setting
// commands, each with its fixed pauses, tries and port handling. Every
// pause goes through duvid::Pause. Nothing here shows a message: results
// say what happened and the page words it.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dallas/frames.h"

class CPorts;

namespace duvid::dallas {

// The controller's link: "COM5", 9600 baud, 8 data bits, one stop bit, no
// parity, no flow control.
inline constexpr char kReaderPortName[] = "COM5";
constexpr uint32_t kReaderBaudRate = 9600;
constexpr uint8_t kReaderDataBits = 8;
constexpr uint8_t kReaderStopBits = 0;     // one stop bit
constexpr uint8_t kReaderParity = 0;       // none
constexpr uint8_t kReaderFlowControl = 0;  // none

// Pauses (ms) and tries.
constexpr uint32_t kAckPauseMs = 100;           // before the ACK wait, and per byte up to the ACK
constexpr uint32_t kVersionReplyPauseMs = 500;  // between the version query and its reading
constexpr uint32_t kReplyPauseMs = 100;         // the same for the other queries
constexpr uint32_t kRetryPauseMs = 100;         // between two tries of a query
constexpr int kQueryTries = 11;
constexpr int kCommandWrites = 4;

// 0 when the port is open (already, or now), -1 when it could not be
// opened (it stays closed).
int OpenReaderPort(CPorts& port);

// Waits for the ACK of a command just written: 0 when a 0x06 was among the
// bytes taken before the receive queue was first found empty, -1 otherwise.
int WaitForAck(CPorts& port);

// ReadCodeReply on the port's receive queue; fails at once when the port
// is not open.
std::optional<std::vector<uint8_t>> ReadCodeReply(CPorts& port, uint8_t expectedType);

enum class QueryResult {
    Passed,      // a reply passed its check
    PortFailed,  // the port could not be opened; no further tries were made
    NoReply,     // every one of the 11 tries failed
};

struct VersionQueryResult {
    QueryResult result = QueryResult::NoReply;
    std::string text;  // with its leading space, e.g. " STD 2.02"; set when Passed
    int number = 0;    // VersionNumber(text); set when Passed
};

// Up to 11 tries, each: open the port, write 10 05 02 10 FF, pause 500 ms,
// read (pre-ACK limit 5, type 'V'), close the port; 100 ms between tries.
// A failed open ends the query at once with PortFailed.
VersionQueryResult QueryVersion(CPorts& port);

// The seven flags of a 'D' reply, each nonzero byte read as yes.
struct DallasSettings {
    bool dallasEnabled = false;
    bool prefixDefault = false;
    bool suffixDefault = false;
    bool removalEnabled = false;
    bool removalDefault = false;
    bool checksum = false;
    bool asciiMode = false;  // meaningful only on firmware with ASCII mode
};

struct SettingsQueryResult {
    QueryResult result = QueryResult::NoReply;
    DallasSettings settings;  // set when Passed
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

// Writes one setting command on the open port and waits for its ACK; an
// unanswered frame is written again at once, up to 4 writes in all.
// 0 when acknowledged, -1 when the fourth write went unanswered too.
int SendSettingCommand(CPorts& port, uint8_t command, uint8_t argument,
                       std::span<const uint8_t> code = {});

// The argument and code bytes of a code-setting command (0x17, 0x18, 0x1A).
struct CodeArgument {
    uint8_t argument = kArgDefaultCode;
    std::vector<uint8_t> code;
};

// Default: 0xFF without bytes; the text is not looked at. User-defined: the
// text parsed with ParseCodeText; no bytes give 0xEE, 1..10 bytes give their
// count followed by the bytes, and more than 10 give nothing (the caller
// refuses the code with its length message).
std::optional<CodeArgument> MakeCodeArgument(bool userDefined, std::string_view text);

} // namespace duvid::dallas
