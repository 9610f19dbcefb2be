#pragma once
// One USB/IP connection to the simulator's devices, as bytes in and bytes
// out: the device list or an import, then the request blocks of the
// imported device. Portable and free of sockets (usbip_service moves its
// bytes), so that the tests and the fuzz target drive it directly.
//
// Not thread-safe: one connection is driven by one thread; it takes the
// devices' lock around every use of a model.
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "sim/usb_devices.h"
#include "sim/usb_function.h"
#include "sim/usbip_wire.h"

namespace duvid::sim {

// The simulator's devices as USB/IP exports them.
class UsbIpExports {
public:
    explicit UsbIpExports(UsbDevices& devices);

    UsbDevices& Devices() { return m_devices; }
    // The exported devices present now, in bus id order (lock held).
    std::vector<usbip::ExportedDevice> List();
    // The index of the device with busId, present or not; -1 when none.
    int Find(const std::string& busId) const;
    bool Present(int index);                      // lock held
    usbip::ExportedDevice Describe(int index);    // lock held
    UsbFunction& Function(int index) { return *m_functions.at(static_cast<size_t>(index)); }
    // How long the device holds the answer to this control transfer (the
    // drawer's and the card reader's late-answer faults; lock held).
    uint32_t LateMs(int index, const UsbSetupPacket& setup);

    static constexpr int kDrawer = 0;
    static constexpr int kCardReader = 1;

private:
    UsbDevices& m_devices;
    std::vector<std::unique_ptr<UsbFunction>> m_functions;
};

class UsbIpConnection {
public:
    using Clock = std::chrono::steady_clock;
    explicit UsbIpConnection(UsbIpExports& exports) : m_exports(exports) {}

    // Takes bytes that came in, at now. False once the peer has broken the
    // protocol: the connection is then to be closed (nothing more is read).
    bool Receive(const uint8_t* data, size_t length, Clock::time_point now);
    // What is to be sent by now, in order: the answers at once, those held
    // back whose time has come, and an input report on the interrupt
    // endpoint when the drawer's status has changed since the last one.
    usbip::Bytes TakeOutput(Clock::time_point now);
    // When the first answer held back falls due; nullopt when none waits.
    std::optional<Clock::time_point> NextDue() const;
    // An imported device that has been pulled out ends its connection.
    bool Attached() const { return m_device >= 0; }
    bool DeviceGone();
    // Interrupt IN transfers queued by the host and not yet answered or
    // unlinked.
    size_t QueuedInterruptTransfers() const { return m_interrupt.size(); }
    // How often the drawer's status is looked at for an input report.
    static constexpr int kInterruptCheckMs = 50;

private:
    bool HandleOp();
    bool HandleUrb(Clock::time_point now);
    void Submit(const usbip::UrbHeader& h, const usbip::Bytes& out, Clock::time_point now);
    void Unlink(const usbip::UrbHeader& h);
    void Send(uint32_t seqnum, usbip::Bytes bytes, Clock::time_point due, Clock::time_point now);

    UsbIpExports& m_exports;
    usbip::Bytes m_in;
    int m_device = -1;  // the imported device's index
    bool m_broken = false;

    struct Held {
        Clock::time_point due;
        uint32_t seqnum;
        usbip::Bytes bytes;
    };
    usbip::Bytes m_out;
    std::deque<Held> m_held;         // in the order of their requests
    std::deque<std::pair<uint32_t, uint32_t>> m_interrupt;  // queued interrupt IN transfers: seqnum, length
    std::optional<usbip::Bytes> m_lastInputReport;         // the last one sent there
    void SendInputReport(Clock::time_point now);
};

} // namespace duvid::sim
