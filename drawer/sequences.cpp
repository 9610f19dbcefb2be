/*
 * Runs the controller's exchanges on the calling thread: the search gives the handle, and the
 * status read, the supply write and the opens take it. Both opens first go through the same wait,
 * which repeats the status read until the charge is over or a clock deadline passes, and then send
 * at most one open report. No state is kept between calls, so the caller keeps the handle, and
 * failures come back as outcomes.
 */
#include "drawer/sequences.h"

#include <algorithm>

#include "common/clock.h"
#include "common/pause.h"

namespace duvid::drawer {

FindResult FindDrawer(std::string& devicePath, hid::HidHandle& device)
{
    FindResult r;
    const hid::HidSearchResult found = hid::FindHidDevice(kDrawerMatch, devicePath, device);
    if (found.result != 0)
        return r;
    // Filled before the open, so that a controller that is found but cannot be opened still has
    // its version to show.
    r.path = devicePath;
    r.versionText = found.versionText;
    r.versionNumber = found.versionNumber;
    device = hid::OpenHidDevice(devicePath);
    r.outcome = hid::IsValid(device) ? FindOutcome::Found : FindOutcome::OpenFailed;
    return r;
}

std::string VersionLabel(const FindResult& found)
{
    return found.outcome == FindOutcome::NotFound ? std::string(kNotFoundVersionText) : found.versionText;
}

ReadResult ReadStatus(hid::HidHandle device)
{
    ReadResult r;
    if (!hid::GetInputReport(device, r.report))
        return r;
    // After a failed read, status 0 and 24 V are mere defaults, so callers must test read before
    // the other fields.
    r.read = true;
    r.status = r.report[1];
    r.open = (r.status & kStatusOpen) != 0;
    r.charging = (r.status & kStatusCharging) != 0;
    r.supplyByte = r.report[2];
    r.supply = r.supplyByte == kSupply12V ? Supply::V12 : Supply::V24;
    return r;
}

SupplyOutcome SetSupplyVoltage(hid::HidHandle device, Supply supply)
{
    switch (hid::SendOutputReport(device, SupplyVoltageReport(supply))) {
    case hid::HidSend::Sent:
        break;
    case hid::HidSend::Refused:
        return SupplyOutcome::Refused;
    case hid::HidSend::NotSent:
        return SupplyOutcome::NotSent;
    case hid::HidSend::NoAnswer:
        return SupplyOutcome::NoAnswer;
    }
    return SupplyOutcome::Sent;
}

ReadyOutcome WaitDrawerReady(hid::HidHandle device, bool readAgain, std::optional<uint64_t> askedAt)
{
    // An askedAt more than 5 s back gives a deadline already passed: one read is still made, but
    // the wait ends GaveUp or TooLate and nothing is sent.
    const uint64_t deadline = askedAt.value_or(NowMs()) + kReadyWaitMs;
    for (;;) {
        const ReadResult status = ReadStatus(device);
        const bool read = status.read;
        const bool charging = read && status.charging;
        const uint64_t now = NowMs();
        // Judged by the time the read came back: with askedAt 1000 the deadline is 6000, so a
        // ready status at 6000 still counts and one at 6001 is TooLate.
        if (now > deadline)
            return charging ? ReadyOutcome::GaveUp : ReadyOutcome::TooLate;
        if (!read && !readAgain)
            return ReadyOutcome::ReadFailed;
        if (read && !charging)
            return ReadyOutcome::Ready;
        // A read that failed at the end says nothing of the charge.
        if (now == deadline)
            return charging ? ReadyOutcome::GaveUp : ReadyOutcome::TooLate;
        // now is below the deadline here, so the subtraction cannot wrap. At 5998 of 6000 the
        // pause asked for is 2 ms, not 5.
        Pause(static_cast<uint32_t>(std::min<uint64_t>(kReadyPollMs, deadline - now)));
    }
}

OpenOutcome OpenDrawer(hid::HidHandle device, uint8_t drawer, std::optional<uint64_t> askedAt)
{
    const ReadyOutcome ready = WaitDrawerReady(device, false, askedAt);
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
    return ready == ReadyOutcome::Ready ? OpenOutcome::Sent : OpenOutcome::SentUnchecked;
}

CheckedOpen OpenDrawerChecked(hid::HidHandle device, uint8_t drawer, std::optional<uint64_t> askedAt)
{
    CheckedOpen r;
    const ReadyOutcome ready = WaitDrawerReady(device, true, askedAt);
    if (ready == ReadyOutcome::GaveUp) {
        r.outcome = OpenOutcome::DroppedCharging;
        return r;
    }
    // With readAgain set the wait does not end in ReadFailed, so what is left here is TooLate.
    if (ready != ReadyOutcome::Ready) {
        r.outcome = OpenOutcome::DroppedLate;
        return r;
    }
    switch (hid::SendOutputReport(device, OpenDrawerReport(drawer))) {
    case hid::HidSend::Sent:
        r.outcome = OpenOutcome::Sent;
        break;
    case hid::HidSend::Refused:
        r.outcome = OpenOutcome::Refused;
        return r;
    case hid::HidSend::NotSent:
        r.outcome = OpenOutcome::NotSent;
        return r;
    case hid::HidSend::NoAnswer:
        r.outcome = OpenOutcome::NoAnswer;
        return r;
    }
    // The status may show the open a moment late (a report that a host
    // keeps from the last interrupt transfer): read again, for a bounded
    // time, until it shows the controller acted.
    const uint64_t deadline = NowMs() + kActedWaitMs;
    for (;;) {
        // A failed read keeps the last good status; if none worked, after stays empty and Acted()
        // is false.
        if (const ReadResult after = ReadStatus(device); after.read)
            r.after = after;
        const uint64_t now = NowMs();
        // Running out of time leaves the outcome at Sent, so callers must ask Acted() too.
        if (r.Acted() || now >= deadline)
            return r;
        Pause(static_cast<uint32_t>(std::min<uint64_t>(kReadyPollMs, deadline - now)));
    }
}

} // namespace duvid::drawer
