#pragma once
// The Dallas reader's exchanges on the controller's serial port: its
// version, settings and code queries and its setting commands, built on the
// controller's framing and exchanges (controller/link.h) with the Dallas
// page's command codes, reply types and pre-ACK limits. Nothing here shows
// a message: results say what happened and the caller words it.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "controller/link.h"
#include "dallas/frames.h"

class CPorts;

namespace duvid::dallas {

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
