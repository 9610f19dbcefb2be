#pragma once
// The USB cash drawer controller's reports and the wait before an open,
// apart from any window: the drawer page binds its buttons and labels to
// them.
//
// Output report (commands): 0x00, then the drawer number and 0x01 to open a
// drawer, or 0x01 and 0x12 / 0x24 to choose the drawers' 12 V / 24 V supply.
// Input report (status): 0x00, the drawer status (bit 0 open, bit 1
// charging) and the supply setting (0x01 12 V, anything else 24 V).
#include <cstdint>
#include <string>

#include "hid/hid.h"

namespace duvid::drawer {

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
hid::OutputReport OpenDrawerReport(uint8_t drawer);
// The command that sets the drawers' supply; the voltage is written in
// hexadecimal digits (0x12, 0x24).
hid::OutputReport SupplyVoltageReport(Supply supply);

// How the wait before an open ended.
enum class ReadyOutcome {
    Ready,       // a status without the charging bit was read
    ReadFailed,  // a status read failed: nothing more is known
    GaveUp,      // still charging after the wait's bound
};

// The wait holds the window thread, reading the status every 5 ms while the
// charging bit is set. Charging after an open lasts a moment; a controller
// that still charges after 1000 such pauses (5 s of sleep, plus the time
// the reads take) is not going to fire a drawer soon, and the window must
// come back to the user.
inline constexpr uint32_t kReadyPollMs = 5;
inline constexpr uint32_t kReadyMaxPauses = 1000;

// Reads the status until it shows no charging, a read fails, or the bound
// is reached. The charging bit alone counts, whatever the status text.
ReadyOutcome WaitDrawerReady(hid::HidHandle device);

// How an open of a drawer ended.
enum class OpenOutcome {
    Sent,            // the open command went out (after a ready status)
    SentUnchecked,   // a status read failed; the open went out all the same
    DroppedCharging, // still charging after the wait's bound: nothing sent
    Refused,         // the output report failed
};

// Opens drawer 1 or 2: waits while the controller charges, then sends the
// open. After a failed status read nothing speaks against the open, and it
// goes out as it would without the wait. After the wait's bound it is
// dropped: a cash drawer is a lock, and an open that the controller cannot
// act on now, left for it to act on later, could spring the drawer when
// nobody who asked for it is there any more.
OpenOutcome OpenDrawer(hid::HidHandle device, uint8_t drawer);

} // namespace duvid::drawer
