#pragma once
// Why a port could not be opened, the one line that tells it, and where that
// line goes.
#include <functional>
#include <string>

#include "common/scoped_install.h"

namespace duvid::serial {

enum class OpenFailureReason {
    None,              // the open worked (or none was tried)
    NoSuchDevice,      // the name maps to no device, or the device is missing
    Busy,              // another holder has the port; see BusyMeans
    PermissionDenied,  // the device refuses this user
    NotSerialDevice,   // the path is there but is no terminal
    // The terminal the program itself runs on (its standard input, output
    // or error, or its controlling terminal): a frame written there, and
    // the line set raw, would be the user's.
    UsersTerminal,
    Other,             // any other failure; see error and detail
};

// How another holder keeps the port from us.
enum class BusyMeans {
    Unknown,
    Lock,              // an advisory lock on the device (flock)
    ExclusiveFlag,     // the terminal's exclusive flag (TIOCEXCL)
    SharingViolation,  // Windows: the port is open without sharing
};

struct OpenFailure {
    OpenFailureReason reason = OpenFailureReason::None;
    BusyMeans busyBy = BusyMeans::Unknown;  // for Busy only
    // The device the port name maps to; empty when it maps to none.
    std::string devicePath;
    // The platform's code of the failing call (errno, GetLastError()), 0
    // when there was none.
    int error = 0;
    // PermissionDenied: the group whose members may open the device (its
    // name, or its number when it has none; "dialout" when the device
    // cannot be looked at); empty when no group may.
    // Other: the step that failed ("flock", "line settings", ...).
    std::string detail;
};

// "cannot open COM5 (/dev/ttyS4): permission denied; members of group
// 'dialout' may open it": what went wrong, without the program's name.
std::string DescribeOpenFailure(const std::string& portName, const OpenFailure& failure);

// The platform's own text for one of its error codes (strerror on POSIX,
// the system's message on Windows); defined by the serial backend.
std::string SystemErrorText(int error);

// CPorts::Open hands each failure's description here once. The default
// reporter writes "DuvidSetup: " and the description as one line on stderr;
// tests install a recorder. nullptr restores the default. Called on the
// thread that opens ports. Returns the reporter it replaced.
using OpenFailureReporter = std::function<void(const std::string& description)>;
OpenFailureReporter SetOpenFailureReporter(OpenFailureReporter reporter);
void ReportOpenFailure(const std::string& description);

} // namespace duvid::serial
