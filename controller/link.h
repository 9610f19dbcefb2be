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

// Bounds of the acknowledge wait on a line that keeps sending. Before the
// ACK, every byte costs a 100 ms pause: at ten bytes a second or more the
// queue would never run empty and the wait would never end. The ACK must be
// among the first 17 bytes taken (16 others at most, as the queries allow 5
// and 14), so one wait lasts at most 100 + 17 x 100 ms and the four writes
// of a command that gets only noise end within 7.2 s.
constexpr int kMaxBytesBeforeAck = 16;
// After the ACK the rest is drained without pausing; a flood faster than
// the drain could still hold it, so it stops after one queue's worth.
constexpr uint32_t kMaxDrainBytes = 4096;
// How long the next command waits for the ACKs still owed to the writes of
// the command before it (see CommandSender), in 100 ms pauses.
constexpr uint32_t kOwedAckWaitMs = 500;

// 0 when the port is open (already, or now), -1 when it could not be
// opened (it stays closed).
int OpenControllerPort(CPorts& port);

// Writes a frame; the count written is not examined (a short write shows up
// as a missing answer).
void WriteFrame(CPorts& port, std::span<const uint8_t> frame);

struct AckWait {
    bool acknowledged = false;
    int acks = 0;  // ACK bytes taken: the first, and those in the drain after it
};

// Waits for the ACK of a command just written: pauses 100 ms, then takes
// the queued bytes one at a time, pausing 100 ms for each up to the ACK and
// draining the rest without pausing. Acknowledged when a 0x06 was among the
// first kMaxBytesBeforeAck + 1 bytes taken before the receive queue was
// found empty; the drain stops after kMaxDrainBytes bytes.
AckWait WaitForAcks(CPorts& port);
// The same: 0 when acknowledged, -1 otherwise.
int WaitForAck(CPorts& port);

// Sends commands on an open port, one after the other, each written again
// at once while unanswered, up to `writes` writes in all.
//
// A controller that answers late leaves the ACKs of a command's extra writes
// on their way when the command is done; taken by the next command's wait,
// they would acknowledge a command the controller never did. So the sender
// counts the ACKs still owed (writes minus ACK bytes taken) and, before the
// first write of the next command, empties the receive queue and waits for
// the owed ACKs and sets them aside: 100 ms pauses, ending as soon as they
// have all come, or after kOwedAckWaitMs. A command acknowledged on its one
// write owes nothing and the next one goes out at once.
//
// One sender for one opening of the port: bytes sent to a port that was
// closed meanwhile are lost and owed to no one.
class CommandSender {
public:
    explicit CommandSender(CPorts& port) : m_port(port) {}

    // 0 when acknowledged, -1 when the last write went unanswered too.
    int Send(std::span<const uint8_t> frame, int writes = kCommandWrites);

    // ACKs still owed to the writes of the last command.
    int OwedAcks() const { return m_owed; }

private:
    // Takes what is queued (at most kMaxDrainBytes) and counts its ACKs.
    int DiscardQueued();
    void SetOwedAcksAside();

    CPorts& m_port;
    int m_owed = 0;
    bool m_sentBefore = false;
};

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

// Told when a query's try has failed and another one is about to begin:
// from then on an answer is awaited beyond what the sequence's own pauses
// take. Installs fn and returns the one it replaced (empty: none). Called
// on the thread that runs the query; install it there, before the query.
using RetryObserver = std::function<void()>;
RetryObserver SetRetryObserver(RetryObserver fn);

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
