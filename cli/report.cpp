/*
 * Small helpers that turn results into report text and JSON values; they keep no state between
 * calls.
 */
#include "cli/report.h"

#include <cerrno>
#include <cstdint>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace duvid::cli {

std::string HidOpenFailureText(const std::string& device, const std::string& path)
{
    std::string text = device + " " + path + " cannot be opened";
#ifndef _WIN32
    // Only a device node says anything about access; the simulator's paths
    // are names, not files.
    if (path.empty() || path[0] != '/')
        return text;
    struct stat st {};
    // A path that is gone gets its own words; any other stat failure leaves the plain text,
    // because the cause is not known.
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT ? text + " (it is no longer there)" : text;
    // errno is read only after access has failed, so it belongs to that call. A refusal for
    // another reason, such as a read-only file system, adds no hint.
    if (::access(path.c_str(), R_OK | W_OK) != 0 && (errno == EACCES || errno == EPERM))
        return text + " (this user needs read and write access to it)";
#endif
    return text;
}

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
    case ExitStatus::HungUp:
        return "hung-up";
    case ExitStatus::Interrupted:
        return "interrupted";
    case ExitStatus::Terminated:
        return "terminated";
    }
    // Reached by a value outside the enumerators. With no default in the switch, a compiler can
    // warn when a new status lacks its name.
    return "failure";
}

void PutOutcome(Json& object, const Outcome& outcome)
{
    object["status"] = StatusName(outcome.status);
    // A success has no "error" key at all, not an empty one.
    if (!outcome.ok())
        object["error"] = outcome.error;
}

std::string HexPairs(const void* data, size_t size)
{
    static const char kHex[] = "0123456789ABCDEF";
    const auto* p = static_cast<const uint8_t*>(data);
    std::string out;
    // Two digits and a space per byte, one more than needed: 3 bytes give 8 characters.
    out.reserve(size * 3);
    for (size_t i = 0; i < size; ++i) {
        if (i)
            out.push_back(' ');
        // High half first: 0x1F becomes "1F". The unsigned type keeps the index within 0 to 15.
        out.push_back(kHex[p[i] >> 4]);
        out.push_back(kHex[p[i] & 0x0F]);
    }
    return out;
}

} // namespace duvid::cli
