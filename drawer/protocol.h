#pragma once
// The USB cash drawer controller's bytes: its USB ids, its two reports and
// what their bytes mean. The sequences (drawer/sequences.h) move them.
//
// Output report (commands): 0x00, then the drawer number and 0x01 to open a
// drawer, or 0x01 and 0x12 / 0x24 to choose the drawers' 12 V / 24 V supply.
// Input report (status): 0x00, the drawer status (bit 0 open, bit 1
// charging) and the supply setting (0x01 12 V, anything else 24 V).
#include <array>
#include <cstdint>
#include <string>

#include "hid/hid.h"

namespace duvid::drawer {

// The controller's USB interface.
inline constexpr hid::HidDeviceMatch kDrawerMatch{0x1C8A, 0x0202};
// Both reports are 3 bytes, report id 0x00 included.
inline constexpr uint32_t kReportLength = 3;
using OutputReport = std::array<uint8_t, kReportLength>;
using InputReport = std::array<uint8_t, kReportLength>;

// Bits of the status byte. While the controller charges after firing a
// drawer's solenoid it cannot fire one again.
inline constexpr uint8_t kStatusOpen = 0x01;
inline constexpr uint8_t kStatusCharging = 0x02;
// The supply byte of a controller set to 12 V.
inline constexpr uint8_t kSupply12V = 0x01;

enum class Supply { V12, V24 };

// What the status label shows for a status byte. Chosen by the whole value,
// not bit by bit: only 0x01, 0x02 and 0x03 have texts of their own, every
// other value reads "CLOSED-Ready" (even one with the charging bit set).
std::string DrawerStatusText(uint8_t status);
// What the supply label shows for a supply byte: "12V" for 0x01, "24V"
// for anything else.
std::string SupplyVoltageText(uint8_t supply);

// The command that opens drawer 1 or 2.
OutputReport OpenDrawerReport(uint8_t drawer);
// The command that sets the drawers' supply; the voltage is written in
// hexadecimal digits (0x12, 0x24).
OutputReport SupplyVoltageReport(Supply supply);

} // namespace duvid::drawer
