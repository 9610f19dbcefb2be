#include "drawer/commands.h"

#include <algorithm>

#include "common/clock.h"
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
    const uint64_t deadline = NowMs() + kReadyWaitMs;
    for (;;) {
        hid::InputReport status{};
        const bool read = hid::GetInputReport(device, status);
        const bool charging = read && (status[1] & kStatusCharging);
        const uint64_t now = NowMs();
        if (now > deadline)
            return charging ? ReadyOutcome::GaveUp : ReadyOutcome::TooLate;
        if (!read)
            return ReadyOutcome::ReadFailed;
        if (!charging)
            return ReadyOutcome::Ready;
        if (now == deadline)
            return ReadyOutcome::GaveUp;
        Pause(static_cast<uint32_t>(std::min<uint64_t>(kReadyPollMs, deadline - now)));
    }
}

OpenOutcome OpenDrawer(hid::HidHandle device, uint8_t drawer)
{
    const ReadyOutcome ready = WaitDrawerReady(device);
    if (ready == ReadyOutcome::GaveUp)
        return OpenOutcome::DroppedCharging;
    if (ready == ReadyOutcome::TooLate)
        return OpenOutcome::DroppedLate;
    switch (hid::SendOutputReport(device, OpenDrawerReport(drawer))) {
    case hid::HidSend::Sent:
        break;
    case hid::HidSend::Refused:
        return OpenOutcome::Refused;
    case hid::HidSend::NotSent:
        return OpenOutcome::NotSent;
    case hid::HidSend::NoAnswer:
        return OpenOutcome::NoAnswer;
    }
    // Only Ready and ReadFailed get as far as the send, so a value other than Ready here means a
    // status read failed.
    return ready == ReadyOutcome::Ready ? OpenOutcome::Sent : OpenOutcome::SentUnchecked;
}

} // namespace duvid::drawer
