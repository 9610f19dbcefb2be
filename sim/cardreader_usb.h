#pragma once
// A model of the USB magnetic stripe card reader (vendor 0x1C8A, product
// 0x0201), seen from the device side of its HID feature report 1 (32
// bytes, byte 0 the report id 0x01).
//
// Feature report read: the settings report (sim/cardreader.h).
// Feature report write: a command in the controller's frame, from byte 1
// on: 10 05 02, code, argument, the error report code's characters for
// code 0x0E, zeros to the end. "S" "I" as code and argument opens the
// setup, "S" "O" closes it; setting commands change the settings only
// inside it.
//
// Choices where the real firmware is not known:
// - a setting command written outside the setup, one the reader refuses or
//   does not know, and a report that does not carry 10 05 02 are accepted
//   as transfers and change nothing (counted as ignored);
// - a feature report of another length or report id is refused, as is a
//   read of any report but report 1;
// - the reader takes each setting command as it comes: a setup that is
//   never closed keeps what was written inside it;
// - it has no input or output reports (both transfers refused).
//
// Not thread-safe: whoever drives it from several threads locks around it.
#include <cstdint>
#include <string>
#include <vector>

#include "hid/device_model.h"
#include "sim/cardreader_state.h"

namespace duvid::sim {

class UsbCardReader : public hid::IHidDeviceModel {
public:
    static constexpr uint16_t kVendorId = 0x1C8A;
    static constexpr uint16_t kProductId = 0x0201;
    static constexpr uint16_t kDefaultRelease = 0x0110;

    // The release number behind the version text ("USB 0.110").
    uint16_t release = kDefaultRelease;
    // Unplugged, the simulator's devices neither list it nor serve it.
    bool present = true;

    struct Faults {
        bool refuseSetupStart = false;  // the "SI" report is refused
        bool refuseSetupEnd = false;    // the "SO" report is refused
        bool refuseRead = false;        // every settings report read fails
        bool wrongReportId = false;     // the settings report comes back with byte 0 = 0x02
        int refuseCode = -1;            // -1: off; else reports with this command code are refused
        // A slow reader: each feature report is carried out when it
        // arrives and answered this many ms later.
        uint32_t lateMs = 0;
    } faults;
    static constexpr uint32_t kMaxLateMs = 600000;

    CardReaderState& State() { return m_state; }
    const CardReaderState& State() const { return m_state; }
    bool InSetup() const { return m_inSetup; }

    // The feature reports written to it, as sent (refused ones too): the
    // most recent (sim/recent.h).
    const std::vector<std::vector<uint8_t>>& FeatureWrites() const { return m_writes; }
    int IgnoredCommands() const { return m_ignored; }

    // Lines for "usbcard show" and "show".
    std::vector<std::string> Describe() const;

    bool FeatureReportLength(uint32_t& length) override;
    bool SetFeature(const uint8_t* report, uint32_t length) override;
    bool GetFeature(uint8_t* report, uint32_t length) override;
    bool SetOutputReport(const uint8_t* report, uint32_t length) override;
    bool GetInputReport(uint8_t* report, uint32_t length) override;

private:
    CardReaderState m_state;
    bool m_inSetup = false;
    std::vector<std::vector<uint8_t>> m_writes;
    int m_ignored = 0;
};

} // namespace duvid::sim
