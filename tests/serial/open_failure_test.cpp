// The wording of a failed open, for every reason.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "serial/open_failure.h"

namespace {

using duvid::serial::BusyMeans;
using duvid::serial::DescribeOpenFailure;
using duvid::serial::OpenFailure;
using duvid::serial::OpenFailureReason;
using duvid::serial::SystemErrorText;

// Checks the sentence DescribeOpenFailure builds against a table of literal texts. Make packs
// positional arguments into an OpenFailure; its defaults (error 0, empty detail,
// BusyMeans::Unknown) stand for facts that were not supplied, so a row spells out just what its
// text depends on. The loop then passes port name and record to the function and compares the
// whole string, so a changed comma or bracket fails too. No port is opened, and the rows do not
// depend on each other.
OpenFailure Make(OpenFailureReason reason, std::string path, int error = 0, std::string detail = {},
                 BusyMeans busyBy = BusyMeans::Unknown)
{
    OpenFailure f;
    f.reason = reason;
    f.busyBy = busyBy;
    f.devicePath = std::move(path);
    f.error = error;
    f.detail = std::move(detail);
    return f;
}

// For Other, detail and error combine four ways: both give "detail: system text", an error alone
// gives the system text, a detail alone gives "detail failed", and neither gives plain "failed".
TEST(DescribeOpenFailure, NamesThePortItsDeviceAndTheReason)
{
    struct Row {
        const char* port;
        OpenFailure failure;
        std::string text;
    };
    // Group names are quoted and group numbers are not: 'dialout' against 54321. Busy names its
    // means in brackets and drops the brackets for Unknown.
    const Row rows[] = {
        {"COM5", Make(OpenFailureReason::NoSuchDevice, "/dev/ttyS4", ENOENT),
         "cannot open COM5 (/dev/ttyS4): no such device"},
        // A name that maps to no device has no path to show.
        {"LPT1", Make(OpenFailureReason::NoSuchDevice, ""), "cannot open LPT1: no such device"},
        {"COM5", Make(OpenFailureReason::Busy, "/dev/ttyS4", EWOULDBLOCK, "", BusyMeans::Lock),
         "cannot open COM5 (/dev/ttyS4): busy: another program holds it (flock)"},
        {"COM5", Make(OpenFailureReason::Busy, "/dev/ttyS4", EBUSY, "", BusyMeans::ExclusiveFlag),
         "cannot open COM5 (/dev/ttyS4): busy: another program holds it exclusively (TIOCEXCL)"},
        {"COM5", Make(OpenFailureReason::Busy, "\\\\.\\COM5", 32, "", BusyMeans::SharingViolation),
         "cannot open COM5 (\\\\.\\COM5): busy: another program holds it (sharing violation)"},
        {"COM5", Make(OpenFailureReason::Busy, "/dev/ttyS4"),
         "cannot open COM5 (/dev/ttyS4): busy: another program holds it"},
        {"COM5", Make(OpenFailureReason::PermissionDenied, "/dev/ttyS4", EACCES, "dialout"),
         "cannot open COM5 (/dev/ttyS4): permission denied; members of group 'dialout' may open it"},
        // A group without a name is shown by its number.
        {"COM5", Make(OpenFailureReason::PermissionDenied, "/dev/ttyS4", EACCES, "54321"),
         "cannot open COM5 (/dev/ttyS4): permission denied; members of group 54321 may open it"},
        {"COM5", Make(OpenFailureReason::PermissionDenied, "/dev/ttyS4", EACCES),
         "cannot open COM5 (/dev/ttyS4): permission denied"},
        {"COM5", Make(OpenFailureReason::NotSerialDevice, "/dev/null", ENOTTY),
         "cannot open COM5 (/dev/null): not a serial device"},
        // The system's own text for its code (tested with each backend).
        {"COM5", Make(OpenFailureReason::Other, "/dev/ttyS4", EINVAL, "line settings"),
         "cannot open COM5 (/dev/ttyS4): line settings: " + SystemErrorText(EINVAL)},
        {"COM5", Make(OpenFailureReason::Other, "/dev/ttyS4", EIO), "cannot open COM5 (/dev/ttyS4): " + SystemErrorText(EIO)},
        {"COM5", Make(OpenFailureReason::Other, "/dev/ttyS4", 0, "line time-outs"),
         "cannot open COM5 (/dev/ttyS4): line time-outs failed"},
        {"COM5", Make(OpenFailureReason::Other, ""), "cannot open COM5: failed"},
        // Nothing failed: nothing to say.
        {"COM5", Make(OpenFailureReason::None, "/dev/ttyS4"), ""},
    };
    for (const Row& row : rows) {
        // The expected text tells the rows apart in a failure message, as port and reason repeat
        // across them.
        SCOPED_TRACE(row.text);
        // EXPECT, not ASSERT, so that one wrong text does not hide the rows after it.
        EXPECT_EQ(row.text, DescribeOpenFailure(row.port, row.failure));
    }
}

} // namespace
