// The SetupAPI and hid.dll backend under Wine, whose own virtual HID
// devices (a mouse and a keyboard, vendor 0x845E) are present: the search
// must look at them and take neither.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cardreader/protocol.h"
#include "drawer/sequences.h"
#include "hid/hid.h"
#include "hid/platform.h"

namespace {

using namespace duvid::hid;

constexpr uint16_t kWineVendor = 0x845E;

// Keeps the path beside the attributes, so a test can open the device after the interface set is
// gone.
struct Present {
    std::string path;
    HidAttributes attributes;
};

// Every present interface whose attributes can be read, through the seam.
std::vector<Present> ListPresent()
{
    std::vector<Present> list;
    std::unique_ptr<IHidInterfaceSet> set = PlatformHid().PresentInterfaces();
    // No set gives an empty list, over which a loop checks nothing; tests that need a device
    // assert first that the list is not empty.
    if (!set)
        return list;
    // The count is not known beforehand: only End stops the loop.
    for (uint32_t index = 0;; ++index) {
        std::string path;
        const HidPathStep step = set->InterfacePath(index, path);
        if (step == HidPathStep::End)
            break;
        // One index passed over says nothing about the next, so the walk goes on; stopping here
        // would lose later devices.
        if (step == HidPathStep::PassOver)
            continue;
        Present p{path, {}};
        if (set->ReadAttributes(index, path, p.attributes) == HidProbe::Attributes)
            list.push_back(p);
    }
    return list;
}

TEST(Win32Hid, WinesVirtualDevicesArePresentWithTheirIds)
{
    const std::vector<Present> present = ListPresent();
    int wine = 0;
    for (const Present& p : present) {
        EXPECT_FALSE(p.path.empty());
        EXPECT_NE(p.attributes.vendorId, duvid::drawer::kDrawerMatch.vendorId) << p.path;
        if (p.attributes.vendorId == kWineVendor)
            ++wine;
    }
    // Counts only interfaces whose attributes were readable, so one is enough.
    EXPECT_GE(wine, 1) << present.size() << " interfaces present";
}

TEST(Win32Hid, TheSearchPassesWinesDevicesOverAndFindsNeitherDevice)
{
    // With nothing present the search would find nothing without having passed any device over.
    ASSERT_FALSE(ListPresent().empty());
    const struct {
        const char* page;
        HidDeviceMatch match;
        bool labelled;
    } pages[] = {
        {"drawer", duvid::drawer::kDrawerMatch, true},
        {"card reader", duvid::cardreader::kCardReaderMatch, false},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.page);
        // Both start with marks: a search without a match must leave the path as it was, but must
        // replace the handle, here 1234, with the invalid one.
        std::string path = "kept";
        HidHandle device{1234};
        const HidSearchResult r = FindHidDevice(page.match, path, device);
        EXPECT_EQ(r.result, -1);
        EXPECT_EQ(path, "kept");
        EXPECT_EQ(device, kInvalidHidHandle);
        EXPECT_TRUE(r.versionText.empty());
        if (page.labelled) {
            // The drawer page's label tells that nothing was found.
            path = "kept";
            const duvid::drawer::FindResult drawer = duvid::drawer::FindDrawer(path, device);
            EXPECT_EQ(drawer.outcome, duvid::drawer::FindOutcome::NotFound);
            EXPECT_EQ(duvid::drawer::VersionLabel(drawer), "Unkonwn");
        }
    }
}

TEST(Win32Hid, ADeviceOpensWithAccessZeroAndGivesItsCapabilities)
{
    const std::vector<Present> present = ListPresent();
    ASSERT_FALSE(present.empty());
    HidHandle device = PlatformHid().Open(present.front().path);
    ASSERT_TRUE(IsValid(device));
    // Starts above the limit checked below, so a call that returns true without writing the length
    // still fails the test.
    uint32_t length = 0xFFFFFFFF;
    EXPECT_TRUE(PlatformHid().FeatureReportLength(device, length));
    EXPECT_LT(length, 0xFFFFu);
    // The EXPECT checks above do not leave the test when they fail, so the handle is closed either
    // way.
    PlatformHid().Close(device);

    EXPECT_FALSE(IsValid(PlatformHid().Open("\\\\?\\hid#no-such-device")));
}

} // namespace
