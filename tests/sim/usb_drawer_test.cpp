// The drawer controller model on a virtual clock, through the HID layer
// (fake platform) the way the drawer page reaches it, and its text commands.
#include <gtest/gtest.h>

#include <array>

#include "tests/support/fake_platform.h"
#include "drawer/sequences.h"
#include "hid/hid.h"
#include "sim/usb_commands.h"
#include "sim/usb_devices.h"
#include "sim/drawer.h"

namespace duvid::sim {
namespace {

// Tests act on the model from both sides: they send reports through the HID handle and change or
// inspect the drawer object directly. The order of the members matters. The drawer's clock reads
// now, the fake platform gets a pointer to the drawer, and installed points at the fake.
// Destruction runs in reverse, so the handle goes first, while the platform is still installed and
// the drawer still exists.
class DrawerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The interface points at the fixture's own drawer, so a change a test makes to the model
        // shows in the next report read through the handle.
        hid::FakeHidPlatform::Interface i;
        i.path = "drawer";
        i.attributes = {UsbDrawer::kVendorId, UsbDrawer::kProductId, drawer.release};
        i.device = &drawer;
        fake.AddInterface(i);
        std::string path;
        hid::HidHandle none;
        // The path to open comes from the search, so matching the vendor and product ids is tested
        // on the way. A fatal failure here makes gtest skip the test body, so no test runs with an
        // invalid handle.
        ASSERT_EQ(hid::FindHidDevice(drawer::kDrawerMatch, path, none).result, 0);
        handle = hid::OpenHidDevice(path);
        ASSERT_TRUE(hid::IsValid(handle));
    }

    drawer::InputReport Status()
    {
        // Byte 0 is the report id. The 0xEE filler is no real status, so a read that claims
        // success without writing bytes 1 and 2 fails the comparisons. The check below is an
        // EXPECT because gtest's ASSERT macros need a function that returns void.
        drawer::InputReport r{0x00, 0xEE, 0xEE};
        EXPECT_TRUE(hid::GetInputReport(handle, r));
        return r;
    }

    // Milliseconds. Time passes only where a test adds to this, so the limits of a charging period
    // can be checked to the millisecond without sleeping.
    uint64_t now = 1000;
    UsbDrawer drawer{[this] { return now; }};
    hid::FakeHidPlatform fake;
    hid::ScopedHidPlatform installed{&fake};
    hid::HidHandle handle;
};

TEST_F(DrawerTest, StartsClosedReadyAt12V)
{
    // Byte 1 holds the state bits, 0x01 open and 0x02 charging. Byte 2 is the supply, 0x01 for 12
    // V.
    EXPECT_EQ(Status(), (drawer::InputReport{0x00, 0x00, 0x01}));
}

TEST_F(DrawerTest, AnOpenSetsTheOpenBitAndChargesForThePeriod)
{
    drawer.chargingMs = 300;
    ASSERT_TRUE(hid::SetOutputReport(handle, drawer::OutputReport{0x00, 0x02, 0x01}));
    EXPECT_TRUE(drawer.IsOpen(2));
    EXPECT_FALSE(drawer.IsOpen(1));
    // Open 0x01 plus charging 0x02. Drawer 2 sets the same open bit as drawer 1 does, so the
    // status cannot say which one is open; that is why IsOpen is asked for both.
    EXPECT_EQ(Status()[1], 0x03);
    // The open came at 1000 with a period of 300, so at 1299 it still charges and at 1300 it no
    // longer does: the end of the period is exclusive.
    now += 299;
    EXPECT_EQ(Status()[1], 0x03);
    now += 1;
    EXPECT_EQ(Status()[1], 0x01);

    drawer.Close(2);
    EXPECT_EQ(Status()[1], 0x00);
}

TEST_F(DrawerTest, AnOpenWhileChargingIsIgnored)
{
    drawer.chargingMs = 100;
    ASSERT_TRUE(hid::SetOutputReport(handle, drawer::OutputReport{0x00, 0x01, 0x01}));
    // Closing clears the open bit but does not cut the charge short, which sets up the case of a
    // closed drawer that still cannot open another.
    drawer.Close(1);
    EXPECT_EQ(Status()[1], 0x02);  // closed, still charging

    // The report itself succeeds although the open is dropped. A host learns of it only from the
    // status; the test reads it from the counter.
    EXPECT_TRUE(hid::SetOutputReport(handle, drawer::OutputReport{0x00, 0x02, 0x01}));
    EXPECT_FALSE(drawer.IsOpen(2));
    EXPECT_EQ(drawer.IgnoredOpens(), 1);

    // 1100 is the first millisecond after the charge, and the same report now works.
    now += 100;
    EXPECT_TRUE(hid::SetOutputReport(handle, drawer::OutputReport{0x00, 0x02, 0x01}));
    EXPECT_TRUE(drawer.IsOpen(2));
}

TEST_F(DrawerTest, SupplyCommandsSetByte2AndOtherCommandsChangeNothing)
{
    // 24 V goes first because the model starts at 12 V; the way back to 0x01 is then a visible
    // change too.
    ASSERT_TRUE(hid::SetOutputReport(handle, drawer::OutputReport{0x00, 0x01, 0x24}));
    EXPECT_EQ(Status()[2], UsbDrawer::kSupply24V);
    EXPECT_EQ(drawer.SupplyVolts(), 24);
    ASSERT_TRUE(hid::SetOutputReport(handle, drawer::OutputReport{0x00, 0x01, 0x12}));
    EXPECT_EQ(Status()[2], 0x01);

    // 12 and 24 written as decimal values are not the commands; neither is
    // a voltage command addressed to drawer 2.
    for (const drawer::OutputReport& r : {drawer::OutputReport{0x00, 0x01, 12}, drawer::OutputReport{0x00, 0x01, 24},
                                       drawer::OutputReport{0x00, 0x02, 0x24}, drawer::OutputReport{0x00, 0x03, 0x01}})
        EXPECT_TRUE(hid::SetOutputReport(handle, r));
    // Decimal 12 is 0x0C and decimal 24 is 0x18, while the commands are the bytes 0x12 and 0x24.
    // Each of the four reports was accepted as a transfer and counted here, including the open for
    // a drawer 3.
    EXPECT_EQ(drawer.UnknownCommands(), 4);
    EXPECT_EQ(Status(), (drawer::InputReport{0x00, 0x00, 0x01}));
}

TEST_F(DrawerTest, ReportsOfAnotherLengthOrReportIdAreRefused)
{
    // These calls go to the model directly so that the length can be chosen freely. The first
    // three bytes alone would be a valid "open drawer 1", so a model that ignored the extra byte
    // would open the drawer and fail the IsOpen check below.
    const uint8_t longer[4] = {0x00, 0x01, 0x01, 0x00};
    EXPECT_FALSE(drawer.SetOutputReport(longer, 4));
    // Again an open for drawer 1, but under report id 1 instead of 0.
    const uint8_t otherId[3] = {0x01, 0x01, 0x01};
    EXPECT_FALSE(drawer.SetOutputReport(otherId, 3));
    uint8_t in[2] = {0, 0};
    EXPECT_FALSE(drawer.GetInputReport(in, 2));
    EXPECT_FALSE(drawer.IsOpen(1));
    // The drawer has no feature reports, so this read fails through the HID layer, even with a
    // buffer of the size the card reader uses.
    std::array<uint8_t, 32> feature{};
    EXPECT_FALSE(hid::GetFeatureReport(handle, 0x01, feature));
}

TEST_F(DrawerTest, FaultsRefuseReportsOrKeepCharging)
{
    drawer.faults.refuseOutput = true;
    // A refused report must have no effect as well as fail, unlike an open during charging, which
    // succeeds and is ignored.
    EXPECT_FALSE(hid::SetOutputReport(handle, drawer::OutputReport{0x00, 0x01, 0x01}));
    EXPECT_FALSE(drawer.IsOpen(1));
    drawer.faults.refuseOutput = false;

    drawer.faults.refuseInput = true;
    // The two distinct filler bytes show that a refused read leaves the caller's buffer as it was,
    // with no half-written status.
    drawer::InputReport r{0x00, 0x55, 0x66};
    EXPECT_FALSE(hid::GetInputReport(handle, r));
    EXPECT_EQ(r, (drawer::InputReport{0x00, 0x55, 0x66}));
    drawer.faults.refuseInput = false;

    drawer.chargingMs = 50;
    drawer.SetChargingForever(true);
    ASSERT_TRUE(hid::SetOutputReport(handle, drawer::OutputReport{0x00, 0x01, 0x01}));
    now += 1000000;
    EXPECT_EQ(Status()[1], 0x03);
    // Switched off, a charge whose time has passed ends at once.
    drawer.SetChargingForever(false);
    // The clock has not moved since the last read. The 50 ms ran out long ago, so lifting the
    // fault is enough to end the charge.
    EXPECT_EQ(Status()[1], 0x01);
}

TEST_F(DrawerTest, ChargingForeverDoesNotBringBackAChargeThatEnded)
{
    drawer.chargingMs = 50;
    ASSERT_TRUE(hid::SetOutputReport(handle, drawer::OutputReport{0x00, 0x01, 0x01}));
    // The charge ran from 1000 to 1050 and is over now. No status is read before the fault is
    // switched on, so the model must tell from the clock alone that there is nothing left to
    // prolong.
    now += 50;
    drawer.SetChargingForever(true);
    EXPECT_EQ(Status()[1], 0x01);
    // The next open charges for ever.
    drawer.Close(1);
    ASSERT_TRUE(hid::SetOutputReport(handle, drawer::OutputReport{0x00, 0x01, 0x01}));
    now += 1000000;
    EXPECT_EQ(Status()[1], 0x03);
}

// The commands, as duvid-sim's standard input hands them on.
TEST(UsbCommands, ChangeAndShowTheDrawer)
{
    uint64_t now = 0;
    UsbDevices devices([&now] { return now; });
    UsbDrawer& d = devices.Drawer();
    struct Case {
        const char* line;
        bool ok;
    };
    // The lines run in order on the same devices, and the checks after the loop read what they
    // leave behind. Refused values follow accepted ones for the same setting, such as 250 and then
    // 600001 for the charging time, so a refused line that still changed something would show. The
    // delays are taken up to and including 600000.
    const Case cases[] = {
        {"drawer open 1", true},          {"drawer charging 250", true}, {"drawer supply 24", true},
        {"drawer release F00A", true},    {"fault drawer-input on", true}, {"fault drawer-output on", true},
        {"fault drawer-charging-forever on", true}, {"fault drawer-late-status 250", true},
        {"fault drawer-late-command 600000", true}, {"fault drawer-late-status 600001", false},
        {"fault drawer-late-command on", false},
        {"drawer charging 600001", false}, {"drawer charging -5", false}, {"drawer release 12345", false},
        {"drawer close 3", false},        {"fault drawer-input maybe", false}, {"fault drawer-lid on", false},
        {"drawer", false},
    };
    for (const Case& c : cases) {
        // There are two kinds of "no". An empty optional means the line is not a USB command at
        // all; an outcome with ok false means it is one, but a malformed one. All the lines above
        // must give an outcome.
        const std::optional<CommandOutcome> o = RunUsbCommand(devices, c.line);
        ASSERT_TRUE(o.has_value()) << c.line;
        EXPECT_EQ(o->ok, c.ok) << c.line << ": " << o->output;
    }
    EXPECT_TRUE(d.IsOpen(1));
    EXPECT_EQ(d.chargingMs, 250u);
    EXPECT_EQ(d.SupplyVolts(), 24);
    // The release is read as hexadecimal without a prefix; the five digits of 12345 were too many
    // for it and left this value alone.
    EXPECT_EQ(d.release, 0xF00A);
    EXPECT_TRUE(d.faults.refuseInput);
    EXPECT_TRUE(d.faults.refuseOutput);
    EXPECT_TRUE(d.ChargingForever());
    EXPECT_EQ(d.faults.lateStatusMs, 250u);
    EXPECT_EQ(d.faults.lateCommandMs, 600000u);

    // The status line is shown although input reports are refused at this point: the fault applies
    // to the reports, not to this command. Its bytes 01 and 02 are open without charging, and 24
    // V.
    const std::string shown = RunUsbCommand(devices, "drawer show")->output;
    for (const char* expected : {"drawer release: 0xF00A (USB F.00A)\n", "drawer 1: open\n", "drawer 2: closed\n",
                                 "supply: 24V\n", "status report: 00 01 02\n",
                                 "late answers: status 250 ms, commands 600000 ms\n",
                                 "faults: input refused, output refused, charging-forever on\n"})
        EXPECT_NE(shown.find(expected), std::string::npos) << expected << " in\n" << shown;

    EXPECT_TRUE(RunUsbCommand(devices, "drawer close all")->ok);
    EXPECT_FALSE(d.IsOpen(1));
    // The controller's own commands are not taken.
    EXPECT_FALSE(RunUsbCommand(devices, "show").has_value());
    // The word "fault" alone does not claim a line. This one is left to others, while "fault
    // drawer-lid on" above was claimed and refused.
    EXPECT_FALSE(RunUsbCommand(devices, "fault silence on").has_value());
    EXPECT_NE(RunUsbCommand(devices, "help")->output.find("fault drawer-charging-forever"), std::string::npos);
}

} // namespace
} // namespace duvid::sim

namespace duvid::sim {
namespace {

namespace wire = hid::wire;

// One request through the server's handling; the reply's status.
wire::Status Ask(UsbDevices& devices, UsbDevices::Session& session, uint8_t op, const wire::Bytes& payload,
                 wire::Bytes* replyPayload = nullptr)
{
    // Each reply is a header with the status and the payload length, then the payload. Checking
    // the size against the header here covers the error replies of all the tests that use Ask.
    const wire::Bytes reply = devices.Serve(session, op, payload);
    uint8_t status = 0;
    uint32_t length = 0;
    EXPECT_TRUE(wire::ParseHeader(reply.data(), status, length));
    EXPECT_EQ(reply.size(), wire::kHeaderLength + length);
    // The assignment replaces the old contents, so one buffer can serve several requests, and it
    // is empty after a reply without a payload.
    if (replyPayload)
        replyPayload->assign(reply.begin() + wire::kHeaderLength, reply.end());
    return static_cast<wire::Status>(status);
}

TEST(UsbDeviceServer, ServesTheDrawerAndAnswersBrokenRequestsWithoutTakingThem)
{
    uint64_t now = 0;
    UsbDevices devices([&now] { return now; });
    // Requests pass the session along, and a handle from Open is used with the session that opened
    // it.
    UsbDevices::Session session;
    const std::string path = UsbDevices::kDrawerPath;

    wire::Bytes reply;
    // The payload of Open is the bare characters of the path, with no terminator; the reply's
    // payload is the handle.
    ASSERT_EQ(Ask(devices, session, uint8_t(wire::Op::Open), wire::Bytes(path.begin(), path.end()), &reply),
              wire::Status::Ok);
    // A copy, since later calls overwrite reply.
    wire::Bytes handle = reply;
    ASSERT_EQ(handle.size(), 4u);

    // A request on an open device starts with the four handle bytes, followed by the report with
    // its id.
    wire::Bytes openDrawer = handle;
    openDrawer.insert(openDrawer.end(), {0x00, 0x02, 0x01});
    EXPECT_EQ(Ask(devices, session, uint8_t(wire::Op::SetOutputReport), openDrawer), wire::Status::Ok);
    EXPECT_TRUE(devices.Drawer().IsOpen(2));

    wire::Bytes read = handle;
    // A read sends its buffer along, and the reply carries the report without the handle. The
    // clock stays at 0, so the charge from the open is still running and byte 1 is 0x03.
    read.insert(read.end(), {0x00, 0xEE, 0xEE});
    EXPECT_EQ(Ask(devices, session, uint8_t(wire::Op::GetInputReport), read, &reply), wire::Status::Ok);
    EXPECT_EQ(reply, (wire::Bytes{0x00, 0x03, 0x01}));

    wire::Bytes unknownHandle = {9, 0, 0, 0, 0x00, 0x01, 0x01};
    // BadRequest is for what cannot be understood: an unknown operation, or two bytes where a
    // four-byte handle is needed. Failed is for a well-formed request that cannot be carried out.
    const struct {
        const char* name;
        uint8_t op;
        wire::Bytes payload;
        wire::Status status;
    } cases[] = {
        {"unknown operation", 0x42, handle, wire::Status::BadRequest},
        {"operation zero", 0x00, handle, wire::Status::BadRequest},
        {"no handle", uint8_t(wire::Op::GetInputReport), {0x01, 0x00}, wire::Status::BadRequest},
        {"unknown handle", uint8_t(wire::Op::SetOutputReport), unknownHandle, wire::Status::Failed},
        {"empty report", uint8_t(wire::Op::GetInputReport), handle, wire::Status::Failed},
        {"unknown path", uint8_t(wire::Op::Open), {'x'}, wire::Status::Failed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Ask(devices, session, c.op, c.payload), c.status) << c.name;
    // Still only the open from above: the write to the unknown handle, itself a valid open for
    // drawer 1, never reached the drawer.
    EXPECT_EQ(devices.Drawer().OutputReports().size(), 1u);

    // A slow controller makes its own status and command answers wait, and
    // nothing else; a slow card reader its feature reports.
    devices.Drawer().faults.lateStatusMs = 300;
    // The three delays differ, so an answer that took the wrong device's or the wrong kind's delay
    // would show.
    devices.Drawer().faults.lateCommandMs = 6000;
    devices.CardReader().faults.lateMs = 400;
    const std::string cardPath = UsbDevices::kCardReaderPath;
    ASSERT_EQ(Ask(devices, session, uint8_t(wire::Op::Open), wire::Bytes(cardPath.begin(), cardPath.end()), &reply),
              wire::Status::Ok);
    wire::Bytes cardRead = reply;
    cardRead.insert(cardRead.end(), {0x00, 0x00, 0x00});
    // A command that is refused is as late as one that works, here a handle with no report after
    // it. A request that finds no device has no delay.
    const struct {
        const char* name;
        uint8_t op;
        wire::Bytes payload;
        uint32_t lateMs;
    } late[] = {
        {"status read", uint8_t(wire::Op::GetInputReport), read, 300},
        {"command", uint8_t(wire::Op::SetOutputReport), openDrawer, 6000},
        {"refused command", uint8_t(wire::Op::SetOutputReport), handle, 6000},
        {"feature length", uint8_t(wire::Op::FeatureLength), handle, 0},
        {"another device's read", uint8_t(wire::Op::GetInputReport), cardRead, 0},
        {"the card reader's feature read", uint8_t(wire::Op::GetFeature), cardRead, 400},
        {"the card reader's feature write", uint8_t(wire::Op::SetFeature), cardRead, 400},
        {"unknown handle", uint8_t(wire::Op::SetOutputReport), unknownHandle, 0},
        {"open", uint8_t(wire::Op::Open), wire::Bytes(path.begin(), path.end()), 0},
    };
    for (const auto& c : late) {
        // 99 is none of the expected delays, so a Serve that left the variable untouched would
        // fail even where 0 is expected.
        uint32_t lateMs = 99;
        devices.Serve(session, c.op, c.payload, &lateMs);
        EXPECT_EQ(lateMs, c.lateMs) << c.name;
    }

    // Closed, the handle is gone.
    EXPECT_EQ(Ask(devices, session, uint8_t(wire::Op::Close), handle), wire::Status::Ok);
    // The same bytes were answered with Ok before the close.
    EXPECT_EQ(Ask(devices, session, uint8_t(wire::Op::GetInputReport), read), wire::Status::Failed);
}

} // namespace
} // namespace duvid::sim
