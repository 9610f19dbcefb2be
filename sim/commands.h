#pragma once
// The text commands of the simulated terminal, one per line, as a person
// types them into duvid-sim (and as its tests send them):
//   key HEX16          a key is read: its 8-byte id as 16 hex digits
//   remove             the key is taken away
//   send HEX...        send raw bytes, e.g. "send 06 10 02"
//   show               print the version, faults, the Dallas reader's
//                      settings and codes, the card reader's settings
//   code prefix|suffix|removal HEX...   store a user-defined code
//   fault silence on|off, fault noise N, fault badsum [N], fault dropack N,
//   fault stopafter N, fault noack CODE, fault keep CODE,
//   fault hangafter CODE, fault lateack MS,
//   fault stream RATE, fault clear
//   version TEXT       the firmware version text (rest of the line)
//   help, quit
#include <string>

#include "sim/controller.h"
#include "sim/dallas.h"

namespace duvid::sim {

struct CommandOutcome {
    std::string output;  // text for the person, each line ending in '\n'
    Bytes send;          // bytes the controller sends to the host now
    bool quit = false;
    bool ok = true;      // false for an unknown or malformed command
};

CommandOutcome RunTextCommand(Controller& controller, const std::string& line);

// The command summary that "help" prints.
const char* TextCommandHelp();

} // namespace duvid::sim
