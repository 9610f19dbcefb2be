#pragma once
// A model of the USB cash drawer controller (vendor 0x1C8A, product
// 0x0202), seen from the device side of its HID reports.
//
// Output report (3 bytes): 00, drawer 1|2, 01 opens that drawer;
// 00, 01, 12 selects 12 V and 00, 01, 24 selects 24 V.
// Input report (3 bytes): 00, status, supply. Status bit 0: a drawer is
// open; bit 1: the solenoid supply is charging after an open. Supply: 01
// for 12 V, 02 for 24 V.
//
// Choices where the real firmware is not known:
// - one charger serves both drawers: an open starts a charging period, and
//   an open that arrives while charging is accepted but not carried out
//   (counted as ignored), as the solenoid has no power for it;
// - a drawer stays open until it is closed by hand (the "drawer close"
//   command): nothing in the controller shuts it;
// - other output reports of the right length are accepted and ignored
//   (counted); reports of another length or report id are refused;
// - the controller has no feature reports (length 0; both transfers refused).
//
// Not thread-safe: whoever drives it from several threads locks around it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hid/device_model.h"

namespace duvid::sim {

class UsbDrawer : public hid::IHidDeviceModel {
public:
    static constexpr uint16_t kVendorId = 0x1C8A;
    static constexpr uint16_t kProductId = 0x0202;
    static constexpr uint16_t kDefaultRelease = 0x0105;
    static constexpr uint32_t kDefaultChargingMs = 1500;
    static constexpr uint32_t kMaxChargingMs = 600000;
    static constexpr uint8_t kSupply12V = 0x01;
    static constexpr uint8_t kSupply24V = 0x02;

    // now: milliseconds of a steady clock (the real one unless a test
    // gives its own).
    using Clock = std::function<uint64_t()>;
    explicit UsbDrawer(Clock now = {});

    uint16_t release = kDefaultRelease;
    // How long charging lasts after an open.
    uint32_t chargingMs = kDefaultChargingMs;

    struct Faults {
        bool refuseInput = false;      // every input report read fails
        bool refuseOutput = false;     // every output report is refused
        uint32_t refuseInputs = 0;     // the next n input report reads fail
        bool ignoreOpens = false;      // open commands are taken, and nothing happens
        // A slow controller: the status is read, or the command carried
        // out, when the report arrives, and the answer leaves this many ms
        // later (the host's transport makes it wait).
        uint32_t lateStatusMs = 0;
        uint32_t lateCommandMs = 0;
    } faults;
    static constexpr uint32_t kMaxRefusedInputs = 1000000;
    static constexpr uint32_t kMaxLateMs = 600000;
    // While on, a charge that runs (or starts) never ends; switched off, a
    // charge ends at its own time, or at once when that has passed.
    void SetChargingForever(bool on);
    bool ChargingForever() const { return m_chargingForever; }

    bool IsOpen(int drawer) const { return m_open[drawer == 2 ? 1 : 0]; }
    // Shuts a drawer by hand (drawer 1 or 2).
    void Close(int drawer);
    // Opens a drawer by hand, without the solenoid: no charging.
    void OpenByHand(int drawer);
    bool Charging() const;
    // Ends a charge at once.
    void StopCharging();
    // 12 or 24.
    int SupplyVolts() const { return m_supply == kSupply12V ? 12 : 24; }
    void SetSupplyVolts(int volts) { m_supply = volts == 12 ? kSupply12V : kSupply24V; }

    // The input report bytes 1 and 2 as a read would give them now.
    uint8_t StatusByte() const;
    uint8_t SupplyByte() const { return m_supply; }

    // Output reports taken (as sent), and how many opens came while charging.
    const std::vector<std::vector<uint8_t>>& OutputReports() const { return m_outputs; }
    int IgnoredOpens() const { return m_ignoredOpens; }
    int UnknownCommands() const { return m_unknown; }

    // Lines for "drawer show".
    std::vector<std::string> Describe() const;

    bool FeatureReportLength(uint32_t& length) override;
    bool SetFeature(const uint8_t* report, uint32_t length) override;
    bool GetFeature(uint8_t* report, uint32_t length) override;
    bool SetOutputReport(const uint8_t* report, uint32_t length) override;
    bool GetInputReport(uint8_t* report, uint32_t length) override;

private:
    Clock m_now;
    bool m_open[2] = {false, false};
    bool m_charging = false;
    bool m_chargingForever = false;
    uint64_t m_chargeEnds = 0;
    uint8_t m_supply = kSupply12V;
    std::vector<std::vector<uint8_t>> m_outputs;  // the most recent (sim/recent.h)
    size_t m_outputCount = 0;
    int m_ignoredOpens = 0;
    int m_unknown = 0;
};

} // namespace duvid::sim
