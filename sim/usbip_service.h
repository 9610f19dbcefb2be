#pragma once
// The simulator's USB devices as whole USB devices over USB/IP (Linux), for
// a kernel that attaches them with vhci-hcd and `usbip attach`: usbcore then
// enumerates them, usbhid binds, and hidraw nodes with a USB parent appear,
// as on a terminal. The drawer controller is bus id 1-1, the card reader
// 1-2 (listed and importable only while plugged in; pulled out while
// attached, its connection drops, as a cable would).
//
// Each control transfer is answered from the device's model at once (the
// late-answer faults hold the answer back, as on the HID socket); the
// interrupt IN transfer that a host keeps queued gets the drawer's status
// when it changes, and is otherwise held until it is unlinked.
//
// Listens on the loopback only. Runs on its own thread from Start() to
// Stop(); the devices' lock is taken around every use of a model.
#include <cstdint>
#include <string>

#include "sim/service_thread.h"
#include "sim/usb_devices.h"

namespace duvid::sim {

class UsbIpService {
public:
    explicit UsbIpService(UsbDevices& devices) : m_devices(devices) {}
    ~UsbIpService();
    UsbIpService(const UsbIpService&) = delete;
    UsbIpService& operator=(const UsbIpService&) = delete;

    static constexpr const char* kDrawerBusId = "1-1";
    static constexpr const char* kCardReaderBusId = "1-2";
    // How often a connection's device is looked at for having been pulled out.
    static constexpr int kPresenceCheckMs = 50;

    // Binds and listens on 127.0.0.1:port (0: a free port, which Port()
    // then gives). False with a reason on failure.
    bool Open(uint16_t port, std::string& error);
    uint16_t Port() const { return m_port; }
    void Start();
    // Ends the thread and closes every connection.
    void Stop();

private:
    void Run();

    UsbDevices& m_devices;
    uint16_t m_port = 0;
    int m_listen = -1;
    ServiceThread m_thread;
};

} // namespace duvid::sim
