#pragma once
// How an operation ended, in the kinds of failure that a script may want to
// tell apart: the command line's exit statuses, and the word that names
// each in its JSON output. The device folders' settings checks give these
// too (a refused value is bad input).
#include <string>

namespace duvid {

enum class ExitStatus {
    Ok = 0,
    Failure = 1,          // anything else (a profile file that cannot be written)
    BadInput = 2,         // an option, argument or profile refused; nothing written
    NotFound = 3,         // device or port not found, or not openable
    NoReply = 4,          // the device did not answer
    NotAcknowledged = 5,  // the device did not take a command
    FirmwareTooOld = 6,   // the firmware is older than the sequences need
    StillCharging = 7,    // drawer open dropped: the controller kept charging
    NotHeld = 8,          // written, but the read-back shows a setting asked for is not held
    NotConfirmed = 9,     // drawer open sent, but the status does not show that the controller acted
    Busy = 10,            // another program used the device for longer than the wait
    // Stopped by a signal (dallas watch): 128 + the signal's number, as a
    // shell reports a program that the signal ended.
    HungUp = 129,       // SIGHUP
    Interrupted = 130,  // SIGINT (Ctrl-C)
    Terminated = 143,   // SIGTERM
};

inline int Code(ExitStatus s) { return static_cast<int>(s); }

// "ok", "bad-input", "not-found", ...
const char* StatusName(ExitStatus s);

struct Outcome {
    ExitStatus status = ExitStatus::Ok;
    std::string error;  // why it failed; empty when Ok

    bool ok() const { return status == ExitStatus::Ok; }
    static Outcome Fail(ExitStatus s, std::string why) { return {s, std::move(why)}; }
};

} // namespace duvid
