// The drawer's window-free sequences and their typed results, against a
// scripted device on the fake HID platform: the search with its three ends,
// the status read of short and odd reports, and the supply write.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "drawer/sequences.h"
#include "tests/support/fake_platform.h"

namespace duvid::drawer {
namespace {

using hid::FakeHidPlatform;

// One controller interface on a platform of its own, installed for the
// rig's life.
struct Rig {
    // The defaults describe a drawer that opens, so a plain Rig is enough for tests that need a
    // working handle; only the search test varies them.
    explicit Rig(uint16_t product = kDrawerMatch.productId, bool openFails = false)
    {
        FakeHidPlatform::Interface i;
        i.path = "drawer";
        i.attributes = {kDrawerMatch.vendorId, product, 0x0102};
        // The interface keeps a pointer to this rig's own member, so a Rig has to stay where it
        // was built.
        i.device = &device;
        i.openFails = openFails;
        fake.AddInterface(i);
    }
    // The destructor body runs before the members are destroyed, so the handle is closed while the
    // fake platform is still installed and the scripted device still exists.
    ~Rig() { hid::CloseHidDevice(handle); }

    // Declaration order matters: members are destroyed in reverse, so the platform is uninstalled
    // before the fake goes, and the device outlives both.
    hid::ScriptedHidDevice device;
    FakeHidPlatform fake;
    hid::ScopedHidPlatform installed{&fake};
    // A marker value: it shows whether the search wrote the path or left it alone.
    std::string path = "previous";
    hid::HidHandle handle;
};

TEST(DrawerSequences, TheSearchTellsFoundFromNotFoundFromAFailedOpen)
{
    struct Case {
        const char* name;
        uint16_t product;
        bool openFails;
        FindOutcome outcome;
        const char* label;
        const char* path;
        uint16_t versionNumber;
    };
    // The label puts a dot after the first hex digit of the version, so 0x0102 reads 0.102. A
    // failed open still reports path and version, as the device was identified; not found leaves
    // the path untouched and the version 0.
    const Case cases[] = {
        {"found", 0x0202, false, FindOutcome::Found, "USB 0.102", "drawer", 0x0102},
        {"open failed", 0x0202, true, FindOutcome::OpenFailed, "USB 0.102", "drawer", 0x0102},
        // Only the card reader is present.
        {"not found", 0x0201, false, FindOutcome::NotFound, "Unkonwn", "previous", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.product, c.openFails);
        const FindResult r = FindDrawer(rig.path, rig.handle);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(VersionLabel(r), c.label);
        EXPECT_EQ(rig.path, c.path);
        EXPECT_EQ(hid::IsValid(rig.handle), c.outcome == FindOutcome::Found);
        EXPECT_EQ(r.versionNumber, c.versionNumber);
    }
}

TEST(DrawerSequences, AStatusReadGivesTheBitsAndTheSupplyOrFailsWhole)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> reply;
        std::optional<uint32_t> given;  // bytes the device gives; unset: all 3
        bool read;
        bool open;
        bool charging;
        Supply supply;
    };
    // Reply bytes are report id, status, supply. In the status, bit 0 is open and bit 1 charging:
    // 0x03 sets both, 0x06 only charging plus an unknown bit. The last two replies carry an open
    // bit and 12 V, yet the failed read must give closed and 24 V, so nothing of a rejected report
    // leaks out.
    const Case cases[] = {
        {"closed, ready, 12 V", {0x00, 0x00, 0x01}, {}, true, false, false, Supply::V12},
        {"open and charging", {0x00, 0x03, 0x24}, {}, true, true, true, Supply::V24},
        // The bits count, whatever the page's label makes of the value.
        {"charging with an unknown bit", {0x00, 0x06, 0x01}, {}, true, false, true, Supply::V12},
        {"any supply byte but 0x01 is 24 V", {0x00, 0x00, 0x12}, {}, true, false, false, Supply::V24},
        {"short report", {0x00, 0x01, 0x01}, 2u, false, false, false, Supply::V24},
        {"another report id", {0x01, 0x01, 0x01}, {}, false, false, false, Supply::V24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        ASSERT_EQ(FindDrawer(rig.path, rig.handle).outcome, FindOutcome::Found);
        rig.device.QueueInputReport(c.reply);
        rig.device.givenLength = c.given;
        const ReadResult r = ReadStatus(rig.handle);
        EXPECT_EQ(r.read, c.read);
        EXPECT_EQ(r.open, c.open);
        EXPECT_EQ(r.charging, c.charging);
        EXPECT_EQ(r.supply, c.supply);
        if (c.read) {
            EXPECT_EQ(r.status, c.reply[1]);
            EXPECT_EQ(r.supplyByte, c.reply[2]);
        }
    }
    Rig refusing;
    ASSERT_EQ(FindDrawer(refusing.path, refusing.handle).outcome, FindOutcome::Found);
    // Set after the search, so the handle is valid and it is the read itself that fails.
    refusing.device.refuseInput = true;
    EXPECT_FALSE(ReadStatus(refusing.handle).read);
    EXPECT_FALSE(ReadStatus(hid::kInvalidHidHandle).read);
}

TEST(DrawerSequences, TheSupplyWriteSaysHowItEnded)
{
    Rig rig;
    ASSERT_EQ(FindDrawer(rig.path, rig.handle).outcome, FindOutcome::Found);
    EXPECT_EQ(SetSupplyVoltage(rig.handle, Supply::V24), SupplyOutcome::Sent);
    EXPECT_EQ(rig.device.outputReports.back(), (std::vector<uint8_t>{0x00, 0x01, 0x24}));
    rig.device.refuseOutput = true;
    EXPECT_EQ(SetSupplyVoltage(rig.handle, Supply::V12), SupplyOutcome::Refused);
    // Output is still refused here, yet the result differs: an invalid handle is told apart from a
    // device that turns the report down.
    EXPECT_EQ(SetSupplyVoltage(hid::kInvalidHidHandle, Supply::V12), SupplyOutcome::NotSent);
}

} // namespace
} // namespace duvid::drawer
