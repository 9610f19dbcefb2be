// The choice of HID devices in a build without the simulator's socket
// client (DUVID_HID_SELECT=none): the pages reach the platform's own
// devices, and a run that asked for the simulator's is told that it does
// not get them.
#include "hid/select.h"

#include <cstdio>
#include <cstdlib>

namespace duvid::hid {

bool InstallFromEnvironment()
{
    const char* path = std::getenv(kHidSocketVariable);
    if (path && *path)
        std::fprintf(stderr, "%s is set, but this build cannot reach the simulator's HID socket; "
                             "the computer's own HID devices are used\n",
                     kHidSocketVariable);
    return false;
}

} // namespace duvid::hid
