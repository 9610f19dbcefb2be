/*
 * Turns the controller's status and supply bytes into label text and builds its two three-byte
 * commands.
 */
#include "drawer/protocol.h"

namespace duvid::drawer {

std::string DrawerStatusText(uint8_t status)
{
    switch (status) {
    case kStatusOpen:
        return "OPEN-Ready";
    case kStatusCharging:
        return "CLOSED-Charging";
    case kStatusOpen | kStatusCharging:
        return "OPEN-Charging";
    default:
        return "CLOSED-Ready";
    }
}

std::string SupplyVoltageText(uint8_t supply)
{
    return supply == kSupply12V ? "12V" : "24V";
}

OutputReport OpenDrawerReport(uint8_t drawer)
{
    return {0x00, drawer, 0x01};
}

OutputReport SupplyVoltageReport(Supply supply)
{
    // Opening drawer 1 is 00 01 01 and choosing 12 V is 00 01 12, so only the last byte tells them
    // apart.
    return {0x00, 0x01, static_cast<uint8_t>(supply == Supply::V12 ? 0x12 : 0x24)};
}

} // namespace duvid::drawer
