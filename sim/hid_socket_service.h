#pragma once
// The simulator's USB devices served on a stream socket, for a DuvidSetup
// started with DUVID_HID=SOCKET (hid/socket_protocol.h): a local socket, or
// TCP on the loopback for the Windows program under Wine
// (hid/socket_address.h). Any number of hosts may connect; each connection
// has its own handles. The service runs on its own thread from Start() to
// Stop().
#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>

#include "hid/socket_address.h"
#include "sim/service_thread.h"
#include "sim/usb_devices.h"

namespace duvid::sim {

class HidSocketService {
public:
    explicit HidSocketService(UsbDevices& devices) : m_devices(devices) {}
    ~HidSocketService();
    HidSocketService(const HidSocketService&) = delete;
    HidSocketService& operator=(const HidSocketService&) = delete;

    // Binds and listens on address: a local socket's path, replacing a
    // stale socket there but never a live one (a running simulator's) nor
    // any other kind of file, or
    // tcp:127.0.0.1:PORT (PORT 0: a free port, which Address() then
    // names). False with a reason on failure.
    bool Open(const std::string& address, std::string& error);
    // What a client puts in DUVID_HID to reach the open service.
    std::string Address() const { return hid::SocketAddressText(m_bound); }
    void Start();
    // Ends the thread, closes every connection and removes the socket, if
    // it is still the one it made.
    void Stop();

private:
    void Run();

    UsbDevices& m_devices;
    hid::SocketAddress m_bound;
    int m_listen = -1;
    // The device and inode of the socket file it made.
    std::optional<std::pair<dev_t, ino_t>> m_made;
    ServiceThread m_thread;
};

} // namespace duvid::sim
