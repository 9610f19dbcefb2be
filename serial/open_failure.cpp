/*
 * Turns the record of a failed port open into one line of text, and hands such lines to a
 * replaceable reporter. DescribeOpenFailure words the cause by the reason, which also decides how
 * detail is read: a group for PermissionDenied, a failed step for Other. ReportOpenFailure takes
 * finished text, so a caller describes first and reports second. The installed reporter is the
 * only state kept between calls, and a mutex guards it.
 */
#include "serial/open_failure.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace duvid::serial {
namespace {

std::mutex g_reporterMutex;
OpenFailureReporter g_reporter;

bool AllDigits(const std::string& s)
{
    if (s.empty())
        return false;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

std::string BusyText(BusyMeans means)
{
    switch (means) {
    case BusyMeans::Lock: return "busy: another program holds it (flock)";
    case BusyMeans::ExclusiveFlag: return "busy: another program holds it exclusively (TIOCEXCL)";
    case BusyMeans::SharingViolation: return "busy: another program holds it (sharing violation)";
    case BusyMeans::Unknown: break;
    }
    // Unknown ends here, as does a value outside the enum, so the text is never empty.
    return "busy: another program holds it";
}

std::string PermissionText(const std::string& group)
{
    if (group.empty())
        return "permission denied";
    // A group without a name is known by its number, which needs no quotes.
    const std::string shown = AllDigits(group) ? group : "'" + group + "'";
    return "permission denied; members of group " + shown + " may open it";
}

std::string OtherText(const OpenFailure& failure)
{
    // With no error code there is no system text to add: detail "flock" gives "flock failed",
    // while a nonzero code gives "flock: " and the system's text.
    if (failure.error == 0)
        return failure.detail.empty() ? "failed" : failure.detail + " failed";
    const std::string system = SystemErrorText(failure.error);
    return failure.detail.empty() ? system : failure.detail + ": " + system;
}

} // namespace

std::string DescribeOpenFailure(const std::string& portName, const OpenFailure& failure)
{
    std::string why;
    switch (failure.reason) {
    // Returns before the prefix is built, so an open that did not fail yields an empty string.
    case OpenFailureReason::None: return {};
    case OpenFailureReason::NoSuchDevice: why = "no such device"; break;
    case OpenFailureReason::Busy: why = BusyText(failure.busyBy); break;
    case OpenFailureReason::PermissionDenied: why = PermissionText(failure.detail); break;
    case OpenFailureReason::NotSerialDevice: why = "not a serial device"; break;
    case OpenFailureReason::UsersTerminal:
        why = "it is the terminal this program runs on, not the controller's port; give the controller's serial "
              "device";
        break;
    case OpenFailureReason::Other: why = OtherText(failure); break;
    }
    std::string text = "cannot open " + portName;
    if (!failure.devicePath.empty())
        text += " (" + failure.devicePath + ")";
    return text + ": " + why;
}

OpenFailureReporter SetOpenFailureReporter(OpenFailureReporter reporter)
{
    std::lock_guard<std::mutex> lock(g_reporterMutex);
    return std::exchange(g_reporter, std::move(reporter));
}

void ReportOpenFailure(const std::string& description)
{
    OpenFailureReporter reporter;
    {
        std::lock_guard<std::mutex> lock(g_reporterMutex);
        // Copied so that the call below runs without the mutex: a reporter may then install
        // another one without deadlock, and replacing it meanwhile does not destroy the copy in
        // use. A replaced reporter can thus still run after SetOpenFailureReporter returns.
        reporter = g_reporter;
    }
    if (reporter) {
        reporter(description);
        return;
    }
    // One write, so that the line is not split by other output.
    const std::string line = "DuvidSetup: " + description + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

} // namespace duvid::serial
