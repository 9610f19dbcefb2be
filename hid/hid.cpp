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

IHidPlatform* SetHid(IHidPlatform* platform)
{
    return g_installed.exchange(platform, std::memory_order_acq_rel);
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
            if (attributes.vendorId == match.vendorId && attributes.productId == match.productId) {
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
        outcome.versionText = HidVersionText(version);
    }
    return outcome;
}

std::optional<std::vector<PresentInterface>> ListPresentInterfaces()
{
    std::unique_ptr<IHidInterfaceSet> set = CurrentHid().PresentInterfaces();
    if (!set)
        return std::nullopt;
    std::vector<PresentInterface> out;
    for (uint32_t index = 0; index < kMaxListed; ++index) {
        PresentInterface p;
        const HidPathStep step = set->InterfacePath(index, p.path);
        if (step == HidPathStep::End)
            break;
        if (step == HidPathStep::PassOver)
            continue;
        p.probe = set->ReadAttributes(index, p.path, p.attributes);
        out.push_back(std::move(p));
    }
    return out;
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

HidSend SendOutputReport(HidHandle device, std::span<const uint8_t> report)
{
    if (!IsValid(device))
        return HidSend::NotSent;
    return CurrentHid().SetOutputReport(device, report.data(), static_cast<uint32_t>(report.size()));
}

bool SetOutputReport(HidHandle device, std::span<const uint8_t> report)
{
    return SendOutputReport(device, report) == HidSend::Sent;
}

bool GetInputReport(HidHandle device, std::span<uint8_t> report)
{
    if (!IsValid(device) || report.empty())
        return false;
    report[0] = 0x00;
    // The platform may scribble on a buffer whose read fails; the caller's
    // other bytes must then stay as they were.
    std::vector<uint8_t> buffer(report.begin(), report.end());
    const auto length = static_cast<uint32_t>(buffer.size());
    const std::optional<uint32_t> given = CurrentHid().GetInputReport(device, buffer.data(), length);
    // A short report would leave old bytes standing in for a status the
    // device never sent, and another report id is another report.
    if (!given || *given < length || buffer[0] != 0x00)
        return false;
    std::copy(buffer.begin(), buffer.end(), report.begin());
    return true;
}

bool SetFeatureReport(HidHandle device, std::span<const uint8_t> report)
{
    if (!IsValid(device))
        return false;
    return CurrentHid().SetFeature(device, report.data(), static_cast<uint32_t>(report.size()));
}

uint32_t GetFeatureReport(HidHandle device, uint8_t reportId, std::span<uint8_t> report)
{
    if (!IsValid(device) || report.empty())
        return 0;
    IHidPlatform& platform = CurrentHid();
    std::fill(report.begin(), report.end(), uint8_t{0});
    report[0] = reportId;
    const auto capacity = static_cast<uint32_t>(report.size());

    uint32_t length = 0;
    // Without the device's report length there is no length to read with:
    // guessing one could fail on a device that insists on its own. A length
    // no HID report can have comes from a broken or hostile device and is
    // never allocated.
    if (!platform.FeatureReportLength(device, length) || length == 0 || length > kMaxReportLength)
        return 0;
    if (length <= capacity) {
        const std::optional<uint32_t> given = platform.GetFeature(device, report.data(), length);
        if (!given || *given == 0 || report[0] != reportId)
            return 0;
        // What the device did not give is not its: it stays zero.
        std::fill(report.begin() + *given, report.end(), uint8_t{0});
        return *given;
    }

    // A device with longer feature reports is read at its own length (a
    // shorter read would be refused by drivers that check it), into a
    // buffer of that length; the caller gets the first bytes.
    std::vector<uint8_t> longer(length, 0);
    longer[0] = reportId;
    const std::optional<uint32_t> given = platform.GetFeature(device, longer.data(), length);
    if (!given || *given == 0 || longer[0] != reportId)
        return 0;
    const uint32_t kept = std::min(*given, capacity);
    std::copy(longer.begin(), longer.begin() + kept, report.begin());
    return kept;
}

} // namespace duvid::hid
