#pragma once
// The simulator's USB devices served on a local stream socket, for a
// DuvidSetup started with DUVID_HID=SOCKET (hid/socket_protocol.h). Any
// number of hosts may connect; each connection has its own handles. The
// service runs on its own thread from Start() to Stop().
#include <atomic>
#include <string>
#include <thread>

#include "sim/usb_devices.h"

namespace duvid::sim {

class HidSocketService {
public:
    explicit HidSocketService(UsbDevices& devices) : m_devices(devices) {}
    ~HidSocketService();
    HidSocketService(const HidSocketService&) = delete;
    HidSocketService& operator=(const HidSocketService&) = delete;

    // Binds and listens on path, replacing a stale socket there but never
    // any other kind of file. False with a reason on failure.
    bool Open(const std::string& path, std::string& error);
    void Start();
    // Ends the thread, closes every connection and removes the socket.
    void Stop();

private:
    void Run();

    UsbDevices& m_devices;
    std::string m_path;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
};

} // namespace duvid::sim
