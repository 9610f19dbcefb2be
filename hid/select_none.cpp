// The choice of HID devices where the simulator's socket client is not
// built (Windows, for now: the client is AF_UNIX on POSIX): DUVID_HID is not
// read, and the pages reach the platform's own devices.
#include "hid/select.h"

namespace duvid::hid {

bool InstallFromEnvironment()
{
    return false;
}

} // namespace duvid::hid
