#include "hid/select.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "hid/socket_address.h"
#include "hid/socket_client.h"
#include "hid/socket_io.h"

namespace duvid::hid {

bool InstallFromEnvironment()
{
    const char* value = std::getenv(kHidSocketVariable);
    if (!value || !*value)
        return false;
    // A name that reaches nothing still installs the client: whoever set
    // DUVID_HID asked for the simulator's devices, and must not be handed
    // the real ones (a real cash drawer opens). The client then finds no
    // device, and the reason is told here.
    SocketAddress address;
    std::string error;
    if (!ParseSocketAddress(value, SocketUse::Connect, address, error))
        std::fprintf(stderr, "%s: %s; no USB device is reached\n", kHidSocketVariable, error.c_str());
    else if (address.kind == SocketAddress::Kind::Local && !net::LocalSocketsAvailable())
        std::fprintf(stderr, "%s=%s: this build reaches the simulator's HID socket on %sPORT only; "
                             "no USB device is reached\n",
                     kHidSocketVariable, value, kTcpLoopbackPrefix);
    // Lives for the rest of the process, as the pages may use it until the
    // very end.
    static std::unique_ptr<SocketHidPlatform> client;
    auto next = std::make_unique<SocketHidPlatform>(value);
    SetHid(next.get());
    client = std::move(next);
    return true;
}

} // namespace duvid::hid
