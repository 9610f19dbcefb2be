#pragma once
// How DUVID_HID, and duvid-sim's --hid, name the simulator's HID socket:
// either a local (AF_UNIX) socket's path, or "tcp:127.0.0.1:PORT", a TCP
// port on the loopback. The second form is for the Windows program under
// Wine, whose Winsock has no AF_UNIX; the simulator never listens beyond
// the loopback, so no other host is taken.
#include <cstdint>
#include <string>

namespace duvid::hid {

inline constexpr const char* kTcpLoopbackPrefix = "tcp:127.0.0.1:";

struct SocketAddress {
    enum class Kind { Local, Tcp };
    Kind kind = Kind::Local;
    std::string path;   // Local
    uint16_t port = 0;  // Tcp, on 127.0.0.1
};

// Who reads the address: a client must name its port; a listener may give
// port 0, for any free one.
enum class SocketUse { Connect, Listen };

// Reads text as an address: anything that starts with "tcp:" is the TCP
// form and must be exactly kTcpLoopbackPrefix and a port in decimal;
// anything else is a path. False, with the reason in error, when it is
// empty or a TCP form that names another host or no valid port.
bool ParseSocketAddress(const std::string& text, SocketUse use, SocketAddress& address, std::string& error);

// The text that ParseSocketAddress reads back as address.
std::string SocketAddressText(const SocketAddress& address);

} // namespace duvid::hid
