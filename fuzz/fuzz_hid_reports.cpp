// The HID report reads against a device that may declare any feature report
// length, give any number of bytes and put anything in them: the card
// reader's settings report and the drawer's status report.
//
// Input: byte 0 flags (bit 0 the feature length is known, bit 1 the feature
// read is refused, bit 2 the input read is refused, bit 3 the feature read
// gives byte 5's count, bit 4 the input read gives byte 6's count), bytes
// 1-4 the declared feature length (little-endian), byte 5 and 6 the counts,
// byte 7 the length of the feature reply; then the feature reply and the
// input reply.
//
// What must hold: no declared length beyond the cap is read or allocated;
// a feature read gives at most 32 bytes, report id 0x01 first, and zeros
// after what the device gave; settings are read only from a report long
// enough for its layout; a status is taken only whole and with report id 0,
// and a failed read leaves the caller's bytes alone.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "cardreader/protocol.h"
#include "drawer/sequences.h"
#include "tests/support/fake_platform.h"
#include "hid/hid.h"

namespace duvid::hid {
// Never used: every read goes through the fake installed below.
IHidPlatform& PlatformHid()
{
    static FakeHidPlatform unused;
    return unused;
}
} // namespace duvid::hid

namespace {

using namespace duvid;

struct Guarded {
    cardreader::FeatureReport report;
    uint8_t guard[16];
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8)
        return 0;
    const uint8_t flags = data[0];
    uint32_t declared = 0;
    std::memcpy(&declared, data + 1, 4);
    const size_t featureSize = std::min<size_t>(data[7], size - 8);
    const std::vector<uint8_t> featureReply(data + 8, data + 8 + featureSize);
    const std::vector<uint8_t> inputReply(data + 8 + featureSize, data + size);

    hid::ScriptedHidDevice device;
    device.featureLengthKnown = flags & 0x01;
    device.featureLength = declared;
    device.refuseGetFeature = flags & 0x02;
    device.refuseInput = flags & 0x04;
    device.QueueFeatureReport(featureReply);
    if (!inputReply.empty())
        device.QueueInputReport(inputReply);

    hid::FakeHidPlatform fake;
    hid::FakeHidPlatform::Interface i;
    i.path = "device";
    i.attributes = {cardreader::kCardReaderMatch.vendorId, 0x0201, 0x0100};
    i.device = &device;
    fake.AddInterface(i);
    hid::ScopedHidPlatform installed{&fake};
    hid::HidHandle handle = hid::OpenHidDevice("device");

    // The feature read.
    device.givenLength.reset();
    if (flags & 0x08)
        device.givenLength = data[5];
    Guarded g;
    std::memset(&g, 0xAA, sizeof g);
    const uint32_t n = hid::GetFeatureReport(handle, cardreader::kFeatureReportId, g.report);
    for (uint8_t b : g.guard)
        if (b != 0xAA)
            __builtin_trap();
    if (n > cardreader::kFeatureReportLength)
        __builtin_trap();
    if (n > 0) {
        if (g.report[0] != cardreader::kFeatureReportId)
            __builtin_trap();
        for (size_t k = n; k < g.report.size(); ++k)
            if (g.report[k] != 0)
                __builtin_trap();
    }
    for (const auto& t : fake.Transfers())
        if (t.call == hid::FakeHidPlatform::Call::GetFeature && t.length > hid::kMaxReportLength)
            __builtin_trap();

    // The settings from it: only from a report that holds its whole layout.
    cardreader::Settings s;
    s.errorCode = "keep";
    const cardreader::Settings before = s;
    if (cardreader::ReadUsbSettings(handle, s)) {
        cardreader::FeatureReport again{};
        const uint32_t m = hid::GetFeatureReport(handle, cardreader::kFeatureReportId, again);
        if (m < cardreader::UsbSettingsReportLength(again))
            __builtin_trap();
        if (s.errorCode.size() > cardreader::kMaxErrorCodeLength)
            __builtin_trap();
    } else if (!(s == before)) {
        __builtin_trap();
    }

    // The drawer's status.
    device.givenLength.reset();
    if (flags & 0x10)
        device.givenLength = data[6];
    const drawer::InputReport kept{0x00, 0x5A, 0xA5};
    drawer::InputReport status = kept;
    if (hid::GetInputReport(handle, status)) {
        if (status[0] != 0x00 || (device.givenLength && *device.givenLength < drawer::kReportLength))
            __builtin_trap();
        const std::string text = drawer::DrawerStatusText(status[1]);
        if (text != "OPEN-Ready" && text != "CLOSED-Charging" && text != "OPEN-Charging" && text != "CLOSED-Ready")
            __builtin_trap();
        const std::string supply = drawer::SupplyVoltageText(status[2]);
        if (supply != "12V" && supply != "24V")
            __builtin_trap();
    } else if (status != kept) {
        __builtin_trap();
    }

    hid::CloseHidDevice(handle);
    return 0;
}
