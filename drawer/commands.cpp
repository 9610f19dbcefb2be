#include "drawer/commands.h"

#include "common/pause.h"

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

hid::OutputReport OpenDrawerReport(uint8_t drawer)
{
    return {0x00, drawer, 0x01};
}

hid::OutputReport SupplyVoltageReport(Supply supply)
{
    return {0x00, 0x01, static_cast<uint8_t>(supply == Supply::V12 ? 0x12 : 0x24)};
}

ReadyOutcome WaitDrawerReady(hid::HidHandle device)
{
    for (uint32_t pauses = 0;; ++pauses) {
        hid::InputReport status{};
        if (!hid::GetInputReport(device, status))
            return ReadyOutcome::ReadFailed;
        if (!(status[1] & kStatusCharging))
            return ReadyOutcome::Ready;
        if (pauses == kReadyMaxPauses)
            return ReadyOutcome::GaveUp;
        Pause(kReadyPollMs);
    }
}

OpenOutcome OpenDrawer(hid::HidHandle device, uint8_t drawer)
{
    const ReadyOutcome ready = WaitDrawerReady(device);
    if (ready == ReadyOutcome::GaveUp)
        return OpenOutcome::DroppedCharging;
    if (!hid::SetOutputReport(device, OpenDrawerReport(drawer)))
        return OpenOutcome::Refused;
    return ready == ReadyOutcome::Ready ? OpenOutcome::Sent : OpenOutcome::SentUnchecked;
}

} // namespace duvid::drawer
