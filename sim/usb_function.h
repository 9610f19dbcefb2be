#pragma once
// One simulated HID device as a whole USB device, as a host's USB stack
// sees it on the wire: its descriptors (device, configuration, interface,
// HID, one interrupt IN endpoint, strings, the HID report descriptor) and
// its answers to the control requests of enumeration and of the HID class
// (GET_REPORT, SET_REPORT), carried out on the device's report model.
//
// Portable and free of any transport: the USB/IP service (usbip_service)
// hands it each control transfer's setup packet and data stage.
//
// Not thread-safe: the caller holds the lock of the model it drives.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hid/device_model.h"

namespace duvid::sim {

struct UsbSetupPacket {
    uint8_t requestType = 0;
    uint8_t request = 0;
    uint16_t value = 0;
    uint16_t index = 0;
    uint16_t length = 0;

    // The 8 bytes of a setup stage, in the bus's little-endian order.
    static UsbSetupPacket FromBytes(const uint8_t bytes[8]);
    bool DeviceToHost() const { return (requestType & 0x80) != 0; }
};

struct UsbControlResult {
    // A stall: the device's "no" (the host sees EPIPE).
    bool stalled = false;
    // The data stage of an IN transfer, at most the setup's length.
    std::vector<uint8_t> data;
};

// What a device is, beside its report model.
struct UsbFunctionDescription {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    std::string manufacturer;
    std::string product;
    std::string serialNumber;
    std::vector<uint8_t> reportDescriptor;
    uint16_t interruptPacketSize = 8;
    uint8_t interruptIntervalMs = 10;
};

class UsbFunction {
public:
    // release: read at every device descriptor, so that a release changed
    // while the device runs shows at its next enumeration. model is not
    // owned.
    UsbFunction(UsbFunctionDescription description, std::function<uint16_t()> release, hid::IHidDeviceModel* model);

    static constexpr uint8_t kConfigurationValue = 1;
    static constexpr uint8_t kInterruptInEndpoint = 0x81;

    const UsbFunctionDescription& Description() const { return m_description; }
    uint16_t Release() const { return m_release(); }
    std::vector<uint8_t> DeviceDescriptor() const;
    std::vector<uint8_t> ConfigurationDescriptor() const;

    // Answers one control transfer on endpoint 0. out is the data stage of
    // a host-to-device transfer (empty for the others).
    UsbControlResult Control(const UsbSetupPacket& setup, const std::vector<uint8_t>& out);

private:
    std::vector<uint8_t> StringDescriptor(uint8_t index) const;
    std::vector<uint8_t> HidDescriptor() const;
    UsbControlResult GetReport(uint8_t type, uint8_t id, uint16_t length);
    UsbControlResult SetReport(uint8_t type, uint8_t id, const std::vector<uint8_t>& out);

    UsbFunctionDescription m_description;
    std::function<uint16_t()> m_release;
    hid::IHidDeviceModel* m_model;
    uint8_t m_configuration = 0;
};

// The report descriptors of the simulator's two devices: the drawer
// controller's 2-byte input and output reports without report ids, and the
// card reader's feature report 1 of 31 bytes after its id.
std::vector<uint8_t> DrawerReportDescriptor();
std::vector<uint8_t> CardReaderReportDescriptor();

} // namespace duvid::sim
