// The hidapi backend on the machine the tests run on: no device of ours is
// plugged in here, so the search must run through whatever is present and
// find nothing, and opening a path that does not exist must fail cleanly.
#include <gtest/gtest.h>

#include "drawer/sequences.h"
#include "hid/hid.h"

namespace duvid::hid {
namespace {

TEST(HidapiBackend, EnumerationRunsAndFindsNoDeviceOfOurVendor)
{
    IHidPlatform& platform = PlatformHid();
    std::unique_ptr<IHidInterfaceSet> set = platform.PresentInterfaces();
    ASSERT_NE(set, nullptr);
    int ours = 0;
    for (uint32_t index = 0;; ++index) {
        std::string path;
        const HidPathStep step = set->InterfacePath(index, path);
        if (step == HidPathStep::End)
            break;
        if (step != HidPathStep::Path)
            continue;
        HidAttributes attributes;
        if (set->ReadAttributes(index, path, attributes) == HidProbe::Attributes && attributes.vendorId == drawer::kDrawerMatch.vendorId)
            ++ours;
    }
    EXPECT_EQ(ours, 0);

    ScopedInstall<&SetHid> realPlatform{nullptr};
    std::string devicePath;
    HidHandle device{7};
    const drawer::FindResult r = drawer::FindDrawer(devicePath, device);
    EXPECT_EQ(r.outcome, drawer::FindOutcome::NotFound);
    EXPECT_EQ(drawer::VersionLabel(r), "Unkonwn");
    EXPECT_TRUE(devicePath.empty());
    EXPECT_EQ(device, kInvalidHidHandle);
}

TEST(HidapiBackend, OpeningAPathThatDoesNotExistFailsAndTransfersOnItFail)
{
    ScopedInstall<&SetHid> realPlatform{nullptr};
    HidHandle device = OpenHidDevice("/dev/hidraw-duvid-does-not-exist");
    EXPECT_EQ(device, kInvalidHidHandle);
    drawer::InputReport input{};
    EXPECT_FALSE(GetInputReport(device, input));
    CloseHidDevice(device);

    // The platform itself refuses a handle it never gave out.
    uint32_t length = 0;
    EXPECT_FALSE(PlatformHid().FeatureReportLength(HidHandle{12345}, length));
    EXPECT_EQ(PlatformHid().SetOutputReport(HidHandle{12345}, input.data(), 3), HidSend::NotSent);
}

} // namespace
} // namespace duvid::hid
