#include "hid/select.h"

#include <cstdio>
#include <cstdlib>

namespace duvid::hid {

// The simulator's socket is reached through an AF_UNIX client that only the
// POSIX build has: here the platform's HID devices stay in use, and a run
// that asked for the simulator says that it does not get it.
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
