#pragma once
// The device side of HID reports: what a simulated USB device does with the
// reports a host moves. The tests' fake platform and the simulator's socket
// service both serve their devices through it.
#include <cstdint>

namespace duvid::hid {

class IHidDeviceModel {
public:
    virtual ~IHidDeviceModel() = default;
    // Byte 0 of every buffer is the report id; length counts it. A false
    // result is a transfer the device refused.
    virtual bool FeatureReportLength(uint32_t& length) = 0;
    virtual bool SetFeature(const uint8_t* report, uint32_t length) = 0;
    virtual bool GetFeature(uint8_t* report, uint32_t length) = 0;
    virtual bool SetOutputReport(const uint8_t* report, uint32_t length) = 0;
    virtual bool GetInputReport(uint8_t* report, uint32_t length) = 0;
    // How many bytes the last successful GetFeature or GetInputReport gave,
    // report id included, when asked for length: a device may give fewer.
    // A model that always fills the whole buffer keeps this default.
    virtual uint32_t LastReadLength(uint32_t length) const { return length; }
};

} // namespace duvid::hid
