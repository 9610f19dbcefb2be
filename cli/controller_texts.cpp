#include "cli/controller_texts.h"

#include <cstdint>
#include <cstdio>

#include "cli/platform.h"
#include "controller/link.h"
#include "serial/Ports.h"
#include "serial/open_failure.h"

namespace duvid::cli {

Outcome PortFailure(const CPorts& port)
{
    const serial::OpenFailure& failure = port.LastOpenFailure();
    std::string text = serial::DescribeOpenFailure(controller::kControllerPortName, failure);
    // A busy port is someone's: name them where the system tells, so that
    // nobody has to go looking.
    if (failure.reason == serial::OpenFailureReason::Busy && !failure.devicePath.empty()) {
        std::string holders;
        for (const std::string& h : ProcessesHolding(failure.devicePath))
            if (h.rfind(std::to_string(ProcessId()) + " ", 0) != 0)
                holders += (holders.empty() ? "" : ", ") + h;
        text += holders.empty() ? "; close the program that uses it (duvid doctor looks for it)"
                                : "; held by process " + holders + ": close it, then try again";
    }
    return Outcome::Fail(ExitStatus::NotFound, text);
}

std::string NoAnswerText(const std::string& what)
{
    return "the controller did not answer " + what + "; check that the terminal's controller is on " +
           std::string(controller::kControllerPortName) + " (duvid doctor checks the port)";
}

std::string ControllerWaitText(const std::string& reading)
{
    // A silent controller fails the first query, the version's, after
    // all its tries.
    constexpr uint32_t givenUpMs = controller::kQueryTries * controller::kVersionReplyPauseMs +
                                   (controller::kQueryTries - 1) * controller::kRetryPauseMs;
    char seconds[16];
    std::snprintf(seconds, sizeof seconds, "%.1f", givenUpMs / 1000.0);
    return "waiting for the controller on " + std::string(controller::kControllerPortName) + " to answer with " +
           reading + " (one that does not is given up after about " + seconds + " s)";
}

std::string ControllerStepWaitText()
{
    // Each write of a command waits for its ACK, longest on a line that
    // keeps sending other bytes.
    constexpr uint32_t givenUpMs =
        controller::kCommandWrites * (controller::kMaxBytesBeforeAck + 2) * controller::kAckPauseMs;
    char seconds[16];
    std::snprintf(seconds, sizeof seconds, "%.1f", givenUpMs / 1000.0);
    // Short: the progress line is redrawn in place, which a line wrapped
    // by the terminal would break.
    return "waiting for the ACK (" + std::to_string(controller::kCommandWrites) + " writes, " + seconds +
           " s at most)";
}

} // namespace duvid::cli
