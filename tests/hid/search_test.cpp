// FindHidDevice against the fake platform: which interface it takes, which
// it opens, and what it leaves in the caller's path and handle.
#include <gtest/gtest.h>

#include <array>

#include "tests/support/fake_platform.h"
#include "hid/hid.h"

namespace duvid::hid {
namespace {

constexpr uint16_t kVendorId = 0x1C8A;
constexpr HidDeviceMatch kDrawerMatch{kVendorId, 0x0202};
constexpr HidDeviceMatch kCardReaderMatch{kVendorId, 0x0201};

using Interface = FakeHidPlatform::Interface;

// Shorthand for an interface whose path step, probe result and open behaviour stay at the fake's
// defaults. The default release 0x0100 reads as "USB 0.100".
Interface Device(std::string path, uint16_t vendor, uint16_t product, uint16_t version = 0x0100)
{
    Interface i;
    i.path = std::move(path);
    i.attributes = {vendor, product, version};
    return i;
}

// Carries the ids that kDrawerMatch asks for, so when a drawer search skips it, the probe result
// is the reason and not a mismatch.
Interface Failing(std::string path, HidProbe probe)
{
    Interface i = Device(std::move(path), kVendorId, 0x0202);
    i.probe = probe;
    return i;
}

// Each test gets a fresh fake, installed for the test's lifetime. `installed` is declared after
// `fake`, so it is destroyed first and the installation ends while the fake still exists.
class SearchTest : public ::testing::Test {
protected:
    FakeHidPlatform fake;
    ScopedHidPlatform installed{&fake};
    // Not empty, so that a path left alone can be told from one that was cleared.
    std::string path = "previous";
    HidHandle handle{1234};  // a stale value the search must not leave behind
};

TEST_F(SearchTest, FirstMatchInEnumerationOrderWinsAndLaterOnesAreNeverProbed)
{
    fake.AddInterface(Device("mouse", 0x046D, 0xC077));
    fake.AddInterface(Device("drawer-a", kVendorId, 0x0202, 0x1234));
    fake.AddInterface(Device("drawer-b", kVendorId, 0x0202, 0x0200));

    const HidSearchResult r = FindHidDevice(kDrawerMatch, path, handle);

    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(path, "drawer-a");
    EXPECT_EQ(r.versionText, "USB 1.234");
    EXPECT_EQ(r.versionNumber, 0x1234);
    // A successful search gives only the path. Opening is a separate step through OpenHidDevice,
    // so the handle comes back invalid here too.
    EXPECT_EQ(handle, kInvalidHidHandle);
    // drawer-b is missing from the list because the search stops at the first match.
    EXPECT_EQ(fake.Probed(), (std::vector<std::string>{"mouse", "drawer-a"}));
    EXPECT_TRUE(fake.Opened().empty());
    // The interface set must be released on the early exit after a match as well as after a full
    // pass.
    EXPECT_EQ(fake.LiveSets(), 0);
}

TEST_F(SearchTest, EachPageTakesOnlyItsOwnProductOfOurVendor)
{
    // Has the drawer's product id under another vendor, so a match on the product alone would take
    // it.
    fake.AddInterface(Device("other-vendor-0202", 0x1234, 0x0202));
    fake.AddInterface(Device("card-reader", kVendorId, 0x0201, 0x0101));
    fake.AddInterface(Device("drawer", kVendorId, 0x0202, 0x0102));

    std::string drawerPath;
    EXPECT_EQ(FindHidDevice(kDrawerMatch, drawerPath, handle).result, 0);
    EXPECT_EQ(drawerPath, "drawer");

    std::string readerPath;
    const HidSearchResult r = FindHidDevice(kCardReaderMatch, readerPath, handle);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(readerPath, "card-reader");
    EXPECT_EQ(r.versionText, "USB 0.101");
}

TEST_F(SearchTest, InterfacesThatCannotBeProbedOrHaveNoPathArePassedOver)
{
    fake.AddInterface(Failing("locked", HidProbe::CannotOpen));
    fake.AddInterface(Failing("no-attributes", HidProbe::AttributesFailed));
    // Its ids match, so only the path step keeps it from being taken.
    Interface noPath = Device("", kVendorId, 0x0202);
    noPath.pathStep = HidPathStep::PassOver;
    fake.AddInterface(noPath);
    fake.AddInterface(Device("drawer", kVendorId, 0x0202, 0x0305));

    const HidSearchResult r = FindHidDevice(kDrawerMatch, path, handle);

    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(path, "drawer");
    EXPECT_EQ(r.versionText, "USB 0.305");
    // The two failing interfaces were probed and the search went on; the one without a path was
    // passed over before any probe.
    EXPECT_EQ(fake.Probed(), (std::vector<std::string>{"locked", "no-attributes", "drawer"}));
}

TEST_F(SearchTest, AnEnumerationThatEndsEarlyStopsTheSearch)
{
    Interface broken = Device("", 0, 0);
    // Unlike PassOver above, End stops the whole walk, so the matching drawer added behind it is
    // not reached.
    broken.pathStep = HidPathStep::End;
    fake.AddInterface(Device("mouse", 0x046D, 0xC077));
    fake.AddInterface(broken);
    fake.AddInterface(Device("drawer", kVendorId, 0x0202));

    EXPECT_EQ(FindHidDevice(kDrawerMatch, path, handle).result, -1);
    EXPECT_EQ(fake.Probed(), (std::vector<std::string>{"mouse"}));
    EXPECT_EQ(fake.LiveSets(), 0);
}

struct NotFoundCase {
    const char* name;
    HidDeviceMatch match;
};

// Runs the same expectations for both matches, since neither device can be found among the
// interfaces set up below.
class NotFoundTest : public SearchTest, public ::testing::WithParamInterface<NotFoundCase> {};

// What a page shows when nothing is found is the page's (the drawer's
// "Unkonwn" is tested with drawer::FindDrawer).
TEST_P(NotFoundTest, LeavesThePathAndGivesNoVersionAndAnInvalidHandle)
{
    const NotFoundCase& c = GetParam();
    // Nothing of ours present: a foreign device and a failing interface of ours.
    fake.AddInterface(Device("mouse", 0x046D, 0xC077));
    // For the drawer search the ids would fit, but an interface that cannot be opened for probing
    // does not count as found.
    fake.AddInterface(Failing("locked", HidProbe::CannotOpen));

    const HidSearchResult r = FindHidDevice(c.match, path, handle);

    EXPECT_EQ(r.result, -1);
    EXPECT_TRUE(r.versionText.empty());
    EXPECT_EQ(path, "previous");
    EXPECT_EQ(handle, kInvalidHidHandle);
    EXPECT_EQ(fake.LiveSets(), 0);
}

INSTANTIATE_TEST_SUITE_P(Pages, NotFoundTest,
                         ::testing::Values(NotFoundCase{"Drawer", kDrawerMatch},
                                           NotFoundCase{"CardReader", kCardReaderMatch}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SearchTest, NoInterfaceSetMeansNotFound)
{
    fake.AddInterface(Device("drawer", kVendorId, 0x0202));
    // The drawer is present and would match, so the -1 can only come from the missing set. The
    // stale handle must be reset on this path too.
    fake.SetSetUnavailable(true);

    const HidSearchResult r = FindHidDevice(kDrawerMatch, path, handle);
    EXPECT_EQ(r.result, -1);
    EXPECT_TRUE(r.versionText.empty());
    EXPECT_EQ(handle, kInvalidHidHandle);
    EXPECT_TRUE(fake.Probed().empty());
}

// For 0x2A05 the top four bits give "2" and the low twelve give "A05". The low part keeps its
// leading zeros, so 0x0001 becomes "0.001", and digits above 9 come out as letters.
TEST(HidVersionText, TopFourBitsThenLowTwelveInUpperCaseHex)
{
    const std::pair<uint16_t, const char*> cases[] = {
        {0x0100, "USB 0.100"}, {0x1234, "USB 1.234"}, {0x0000, "USB 0.000"}, {0xFFFF, "USB F.FFF"},
        {0x2A05, "USB 2.A05"}, {0xF00A, "USB F.00A"}, {0x0001, "USB 0.001"}, {0xabcd, "USB A.BCD"},
    };
    for (const auto& [version, text] : cases)
        EXPECT_EQ(HidVersionText(version), text) << std::hex << version;
}

TEST_F(SearchTest, TheWorkingOpenTakesTheFoundPathAndAFailedOpenLeavesTheHandleInvalid)
{
    Interface refusing = Device("drawer", kVendorId, 0x0202);
    // Affects only the real open. The search merely probes, so it still returns 0 and the refusal
    // first shows in OpenHidDevice.
    refusing.openFails = true;
    fake.AddInterface(refusing);
    ASSERT_EQ(FindHidDevice(kDrawerMatch, path, handle).result, 0);

    handle = OpenHidDevice(path);
    EXPECT_EQ(handle, kInvalidHidHandle);
    // The fake records the attempt although it failed, which shows that the path found by the
    // search was the one passed on.
    EXPECT_EQ(fake.Opened(), (std::vector<std::string>{"drawer"}));
    // Closing an invalid handle does not reach the platform.
    CloseHidDevice(handle);
    EXPECT_EQ(fake.BadCloses(), 0);
}

TEST_F(SearchTest, OpenAndCloseReleaseTheHandleOnce)
{
    fake.AddInterface(Device("drawer", kVendorId, 0x0202));
    ASSERT_EQ(FindHidDevice(kDrawerMatch, path, handle).result, 0);
    handle = OpenHidDevice(path);
    ASSERT_TRUE(IsValid(handle));
    EXPECT_EQ(fake.OpenHandles(), 1u);

    CloseHidDevice(handle);
    EXPECT_EQ(handle, kInvalidHidHandle);
    // The first close set the caller's handle to invalid, so this second one has nothing to
    // release and must not count as a bad close.
    CloseHidDevice(handle);
    EXPECT_EQ(fake.OpenHandles(), 0u);
    EXPECT_EQ(fake.BadCloses(), 0);
}

} // namespace
} // namespace duvid::hid
