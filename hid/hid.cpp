#include "hid/hid.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace duvid::hid {
namespace {

std::atomic<IHidPlatform*> g_installed{nullptr};

} // namespace

IHidPlatform& CurrentHid()
{
    IHidPlatform* installed = g_installed.load(std::memory_order_acquire);
    return installed ? *installed : PlatformHid();
}

void SetHid(IHidPlatform* platform)
{
    g_installed.store(platform, std::memory_order_release);
}

std::string HidVersionText(uint16_t versionNumber)
{
    char text[16];
    std::snprintf(text, sizeof text, "USB %01X.%03X", static_cast<unsigned>(versionNumber >> 12),
                  static_cast<unsigned>(versionNumber & 0x0FFF));
    return text;
}

HidSearchResult FindHidDevice(const HidDeviceMatch& match, std::string& devicePath, HidHandle& device)
{
    IHidPlatform& platform = CurrentHid();
    HidSearchResult outcome;
    bool found = false;
    uint16_t version = 0;

    // The set lives for this search only; without one nothing is found.
    if (std::unique_ptr<IHidInterfaceSet> set = platform.PresentInterfaces()) {
        for (uint32_t index = 0; !found; ++index) {
            std::string candidate;
            const HidPathStep step = set->InterfacePath(index, candidate);
            if (step == HidPathStep::End)
                break;
            if (step == HidPathStep::PassOver)
                continue;
            HidAttributes attributes;
            if (set->ReadAttributes(index, candidate, attributes) != HidProbe::Attributes)
                continue;
            if (attributes.vendorId == kVendorId && attributes.productId == match.productId) {
                devicePath = candidate;
                version = attributes.versionNumber;
                found = true;
            }
        }
    }
    // Whatever the page held before, the search leaves no handle behind:
    // the working open comes after it.
    device = kInvalidHidHandle;

    if (found) {
        outcome.result = 0;
        outcome.versionNumber = version;
        outcome.versionLabel = HidVersionText(version);
    } else if (match.notFoundText) {
        outcome.versionLabel = std::string(match.notFoundText);
    }
    return outcome;
}

HidHandle OpenHidDevice(const std::string& devicePath)
{
    if (devicePath.empty())
        return kInvalidHidHandle;
    return CurrentHid().Open(devicePath);
}

void CloseHidDevice(HidHandle& device)
{
    if (IsValid(device))
        CurrentHid().Close(device);
    device = kInvalidHidHandle;
}

HidSend SendOutputReport(HidHandle device, const OutputReport& report)
{
    if (!IsValid(device))
        return HidSend::NotSent;
    return CurrentHid().SetOutputReport(device, report.data(), kOutputReportLength);
}

bool SetOutputReport(HidHandle device, const OutputReport& report)
{
    return SendOutputReport(device, report) == HidSend::Sent;
}

bool GetInputReport(HidHandle device, InputReport& report)
{
    if (!IsValid(device))
        return false;
    report[0] = 0x00;
    // The platform may scribble on a buffer whose read fails; the caller's
    // bytes 1 and 2 must then stay as they were.
    InputReport buffer = report;
    const std::optional<uint32_t> given = CurrentHid().GetInputReport(device, buffer.data(), kInputReportLength);
    // A short report would leave old bytes standing in for a status the
    // device never sent, and another report id is another report.
    if (!given || *given < kInputReportLength || buffer[0] != 0x00)
        return false;
    report = buffer;
    return true;
}

bool SetFeatureReport(HidHandle device, const FeatureReport& report)
{
    if (!IsValid(device))
        return false;
    return CurrentHid().SetFeature(device, report.data(), kFeatureReportLength);
}

uint32_t GetFeatureReport(HidHandle device, FeatureReport& report)
{
    if (!IsValid(device))
        return 0;
    IHidPlatform& platform = CurrentHid();
    report.fill(0);
    report[0] = kFeatureReportId;

    uint32_t length = 0;
    // Without the device's report length there is no length to read with:
    // guessing one could fail on a device that insists on its own. A length
    // no HID report can have comes from a broken or hostile device and is
    // never allocated.
    if (!platform.FeatureReportLength(device, length) || length == 0 || length > kMaxReportLength)
        return 0;
    if (length <= kFeatureReportLength) {
        const std::optional<uint32_t> given = platform.GetFeature(device, report.data(), length);
        if (!given || *given == 0 || report[0] != kFeatureReportId)
            return 0;
        // What the device did not give is not its: it stays zero.
        std::fill(report.begin() + *given, report.end(), uint8_t{0});
        return *given;
    }

    // A device with longer feature reports is read at its own length (a
    // shorter read would be refused by drivers that check it), into a
    // buffer of that length; the caller gets the first 32 bytes.
    std::vector<uint8_t> longer(length, 0);
    longer[0] = kFeatureReportId;
    const std::optional<uint32_t> given = platform.GetFeature(device, longer.data(), length);
    if (!given || *given == 0 || longer[0] != kFeatureReportId)
        return 0;
    const uint32_t kept = std::min(*given, kFeatureReportLength);
    std::copy(longer.begin(), longer.begin() + kept, report.begin());
    return kept;
}

} // namespace duvid::hid
