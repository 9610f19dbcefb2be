/*
 * Turns the text that names the simulator's socket into a SocketAddress and back; a refused text
 * sets error and leaves address as it was.
 */
#include "hid/socket_address.h"

namespace duvid::hid {

bool ParseSocketAddress(const std::string& text, SocketUse use, SocketAddress& address, std::string& error)
{
    if (text.empty()) {
        error = "the HID socket's name is empty";
        return false;
    }
    // rfind from position 0 tests only the start. "tcp:localhost:80" counts as TCP here and is
    // refused below, not taken for a path.
    if (text.rfind("tcp:", 0) != 0) {
        address = SocketAddress{SocketAddress::Kind::Local, text, 0};
        return true;
    }
    const std::string prefix = kTcpLoopbackPrefix;
    if (text.rfind(prefix, 0) != 0) {
        error = text + ": the simulator's HID socket is on the loopback only: " + prefix + "PORT";
        return false;
    }
    const std::string digits = text.substr(prefix.size());
    uint32_t port = 0;
    // At most five digits are valid, so an accepted port cannot have wrapped: "65536" adds up to
    // 65536 and is refused, "00080" gives 80.
    bool valid = !digits.empty() && digits.size() <= 5;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            valid = false;
            break;
        }
        port = port * 10 + static_cast<uint32_t>(c - '0');
    }
    if (!valid || port > 65535 || (port == 0 && use == SocketUse::Connect)) {
        error = text + ": the port is not a number from " + (use == SocketUse::Connect ? "1" : "0") + " to 65535";
        return false;
    }
    address = SocketAddress{SocketAddress::Kind::Tcp, {}, static_cast<uint16_t>(port)};
    return true;
}

std::string SocketAddressText(const SocketAddress& address)
{
    if (address.kind == SocketAddress::Kind::Tcp)
        return kTcpLoopbackPrefix + std::to_string(address.port);
    return address.path;
}

} // namespace duvid::hid
