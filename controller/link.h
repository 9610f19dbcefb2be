#pragma once
// The exchanges with the terminal's controller on a serial port: opening
// the port with the controller's line settings, the acknowledge wait, the
// tries of a query and the repeated writes of a command, each with its
// fixed pauses. Every device function's sequences (the Dallas reader's,
// the card reader's serial side) are built from these with their own
// command codes, reply types and pre-ACK limits. Every pause goes through
// duvid::Pause. Nothing here shows a message: results say what happened
// and the callers word it.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "controller/frames.h"

class CPorts;

namespace duvid::controller {

// The controller's link: "COM5", 9600 baud, 8 data bits, one stop bit, no
// parity, no flow control.
inline constexpr char kControllerPortName[] = "COM5";
constexpr uint32_t kControllerBaudRate = 9600;
constexpr uint8_t kControllerDataBits = 8;
constexpr uint8_t kControllerStopBits = 0;     // one stop bit
constexpr uint8_t kControllerParity = 0;       // none
constexpr uint8_t kControllerFlowControl = 0;  // none

// Pauses (ms) and tries.
constexpr uint32_t kAckPauseMs = 100;           // before the ACK wait, and per byte up to the ACK
constexpr uint32_t kVersionReplyPauseMs = 500;  // between the version query and its reading
constexpr uint32_t kReplyPauseMs = 100;         // the same for the other queries
constexpr uint32_t kRetryPauseMs = 100;         // between two tries of a query
constexpr int kQueryTries = 11;
constexpr int kCommandWrites = 4;

// 0 when the port is open (already, or now), -1 when it could not be
// opened (it stays closed).
int OpenControllerPort(CPorts& port);

// Writes a frame; the count written is not examined (a short write shows up
// as a missing answer).
void WriteFrame(CPorts& port, std::span<const uint8_t> frame);

// Waits for the ACK of a command just written: 0 when a 0x06 was among the
// bytes taken before the receive queue was first found empty, -1 otherwise.
int WaitForAck(CPorts& port);

// Writes a command frame on the open port and waits for its ACK; an
// unanswered frame is written again at once, up to `writes` writes in all.
// 0 when acknowledged, -1 when the last write went unanswered too.
int SendCommand(CPorts& port, std::span<const uint8_t> frame, int writes = kCommandWrites);

enum class QueryResult {
    Passed,      // a reply passed its check
    PortFailed,  // the port could not be opened; no further tries were made
    NoReply,     // every try failed
};

// How a query runs. Each try: open the port unless it is open (a failed
// open ends the query at once), write the frame, pause, read one reply
// frame with the pre-ACK limit and check it for the reply type; with
// closeEachTry the port is closed after every reading. A pause comes
// before every try but the first.
struct QueryForm {
    std::vector<uint8_t> frame;
    uint32_t replyPauseMs = kReplyPauseMs;
    int preAckLimit = 0;
    uint8_t replyType = 0;
    bool closeEachTry = false;
    int tries = kQueryTries;
    uint32_t retryPauseMs = kRetryPauseMs;
};

// Runs the tries of a query. take() is given the payload of each reply
// that passed the check and says whether it answers the query (a payload
// too short for what the caller reads fails its try like a bad frame).
QueryResult RunQuery(CPorts& port, const QueryForm& form,
                     const std::function<bool(std::span<const uint8_t> payload)>& take);

struct VersionQueryResult {
    QueryResult result = QueryResult::NoReply;
    std::string text;  // with its leading space, e.g. " STD 2.02"; set when Passed
    int number = 0;    // VersionNumber(text); set when Passed
};

// The firmware version query (10 05 02 10 FF, reply 'V') with the caller's
// pre-ACK limit: up to 11 tries, each opening the port, pausing 500 ms
// before the reading and closing the port after it; 100 ms between tries.
VersionQueryResult QueryVersion(CPorts& port, int preAckLimit);

} // namespace duvid::controller
