#include "hid/select.h"

#include <cstdlib>
#include <memory>

#include "hid/socket_client.h"

namespace duvid::hid {

bool InstallFromEnvironment()
{
    const char* path = std::getenv(kHidSocketVariable);
    if (!path || !*path)
        return false;
    // Lives for the rest of the process, as the pages may use it until the
    // very end.
    static std::unique_ptr<SocketHidPlatform> client;
    auto next = std::make_unique<SocketHidPlatform>(path);
    SetHid(next.get());
    client = std::move(next);
    return true;
}

} // namespace duvid::hid
