#include "common/outcome.h"

namespace duvid {

const char* StatusName(ExitStatus s)
{
    switch (s) {
    case ExitStatus::Ok:
        return "ok";
    case ExitStatus::Failure:
        return "failure";
    case ExitStatus::BadInput:
        return "bad-input";
    case ExitStatus::NotFound:
        return "not-found";
    case ExitStatus::NoReply:
        return "no-reply";
    case ExitStatus::NotAcknowledged:
        return "not-acknowledged";
    case ExitStatus::FirmwareTooOld:
        return "firmware-too-old";
    case ExitStatus::StillCharging:
        return "still-charging";
    case ExitStatus::NotHeld:
        return "not-held";
    case ExitStatus::NotConfirmed:
        return "not-confirmed";
    case ExitStatus::Busy:
        return "busy";
    case ExitStatus::HungUp:
        return "hung-up";
    case ExitStatus::Interrupted:
        return "interrupted";
    case ExitStatus::Terminated:
        return "terminated";
    }
    return "failure";
}

} // namespace duvid
