// The simulator's USB card reader among its USB devices: listed and served
// while plugged in, and its text commands.
#include "sim/cardreader_usb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hid/socket_protocol.h"
#include "sim/controller.h"
#include "sim/usb_commands.h"
#include "sim/usb_devices.h"

namespace duvid::sim {
namespace {

namespace hw = hid::wire;

// Sends one request straight to the device list, without a socket, and splits the reply: the
// header yields the status, and what follows it is the payload. Callers that care only about the
// status leave replyPayload null. The checks here do not end the calling test, because the
// function returns a value.
hw::Status Ask(UsbDevices& devices, UsbDevices::Session& session, hw::Op op, const hw::Bytes& payload,
               hw::Bytes* replyPayload = nullptr)
{
    const hw::Bytes reply = devices.Serve(session, static_cast<uint8_t>(op), payload);
    uint8_t status = 0;
    uint32_t length = 0;
    EXPECT_TRUE(hw::ParseHeader(reply.data(), status, length));
    if (replyPayload)
        replyPayload->assign(reply.begin() + hw::kHeaderLength, reply.end());
    return static_cast<hw::Status>(status);
}

// Lists the devices through the wire format, so encoding and decoding are covered too. Each entry
// is the path, a space and the release number in decimal: 0x0111 appears as 273.
std::vector<std::string> ListedPaths(UsbDevices& devices, UsbDevices::Session& session)
{
    hw::Bytes reply;
    EXPECT_EQ(Ask(devices, session, hw::Op::Enumerate, {}, &reply), hw::Status::Ok);
    std::vector<hw::EnumeratedInterface> list;
    EXPECT_TRUE(hw::DecodeInterfaces(reply, list));
    std::vector<std::string> paths;
    for (const auto& i : list)
        paths.push_back(i.path + " " + std::to_string(i.attributes.versionNumber));
    return paths;
}

TEST(UsbCardReaderDevice, ListedAfterTheDrawerAndGoneWhenUnplugged)
{
    UsbDevices devices;
    UsbDevices::Session session;
    devices.CardReader().release = 0x0111;
    EXPECT_EQ(ListedPaths(devices, session),
              (std::vector<std::string>{std::string(UsbDevices::kDrawerPath) + " 261",
                                        std::string(UsbDevices::kCardReaderPath) + " 273"}));

    const std::string path = UsbDevices::kCardReaderPath;
    hw::Bytes handle;
    ASSERT_EQ(Ask(devices, session, hw::Op::Open, hw::Bytes(path.begin(), path.end()), &handle), hw::Status::Ok);
    // The request is the handle followed by a 32-byte report whose first byte is the report id
    // 0x01. The size is reckoned from the handle, so the test does not depend on how long a handle
    // is.
    hw::Bytes read = handle;
    read.push_back(0x01);
    read.resize(handle.size() + 32, 0x00);
    hw::Bytes report;
    ASSERT_EQ(Ask(devices, session, hw::Op::GetFeature, read, &report), hw::Status::Ok);
    EXPECT_EQ(report.size(), 32u);
    EXPECT_EQ(report[0], 0x01);

    // Unplugging takes effect on handles that are already open as well as on new ones. The handle
    // itself survives: after plugging in again the same request works without another Open.
    devices.CardReader().present = false;
    EXPECT_EQ(ListedPaths(devices, session), std::vector<std::string>{std::string(UsbDevices::kDrawerPath) + " 261"});
    EXPECT_EQ(Ask(devices, session, hw::Op::Open, hw::Bytes(path.begin(), path.end())), hw::Status::Failed);
    EXPECT_EQ(Ask(devices, session, hw::Op::GetFeature, read), hw::Status::Failed);
    devices.CardReader().present = true;
    EXPECT_EQ(Ask(devices, session, hw::Op::GetFeature, read), hw::Status::Ok);
}

TEST(UsbCardReaderDevice, ReportsOfAnotherLengthOrIdAreRefused)
{
    UsbCardReader r;
    // One byte longer than a valid report, so the call with length 33 stays inside the array. The
    // contents start with a valid id and frame head, which leaves the length as the only reason
    // for the first two refusals.
    uint8_t report[33] = {0x01, 0x10, 0x05, 0x02, 'S', 'I'};
    EXPECT_FALSE(r.SetFeature(report, 31));
    EXPECT_FALSE(r.SetFeature(report, 33));
    report[0] = 0x00;
    EXPECT_FALSE(r.SetFeature(report, 32));
    EXPECT_FALSE(r.GetFeature(report, 32));
    EXPECT_FALSE(r.InSetup());
    // Without the frame's 10 05 02 it is taken in and ignored.
    report[0] = 0x01;
    report[1] = 0x00;
    EXPECT_TRUE(r.SetFeature(report, 32));
    EXPECT_FALSE(r.InSetup());
    // Only the report that was taken in counts as ignored. The refused ones before it leave no
    // trace in the counter.
    EXPECT_EQ(r.IgnoredCommands(), 1);
}

TEST(UsbCommands, ChangeAndShowTheCardReader)
{
    UsbDevices devices;
    Controller controller;
    UsbCardReader& r = devices.CardReader();
    const struct {
        const char* line;
        bool ok;
    } cases[] = {
        {"usbcard release 0A05", true},
        {"usbcard unplug", true},
        {"fault usbcard-setup end", true},
        {"fault usbcard-read on", true},
        {"fault usbcard-report-id on", true},
        {"fault usbcard-noack 0e", true},
        {"fault usbcard-late 250", true},
        {"usbcard release 10000", false},
        {"fault usbcard-late 600001", false},
        {"fault usbcard-late on", false},
        {"usbcard plug 1", false},
        {"fault usbcard-setup on", false},
        {"fault usbcard-read", false},
        {"fault usbcard-noack 100", false},
        {"fault usbcard-lid on", false},
        {"usbcard", false},
    };
    for (const auto& c : cases) {
        const std::optional<CommandOutcome> o = RunUsbCommand(devices, controller, c.line);
        ASSERT_TRUE(o.has_value()) << c.line;
        EXPECT_EQ(o->ok, c.ok) << c.line << ": " << o->output;
    }
    EXPECT_EQ(r.release, 0x0A05);
    EXPECT_FALSE(r.present);
    EXPECT_FALSE(r.faults.refuseSetupStart);
    EXPECT_TRUE(r.faults.refuseSetupEnd);
    EXPECT_TRUE(r.faults.refuseRead);
    EXPECT_TRUE(r.faults.wrongReportId);
    EXPECT_EQ(r.faults.refuseCode, 0x0E);
    EXPECT_EQ(r.faults.lateMs, 250u);

    // "show": the controller's lines, then the USB card reader's.
    const std::string shown = RunUsbCommand(devices, controller, "show")->output;
    const std::string serial = RunTextCommand(controller, "show").output;
    EXPECT_EQ(shown.substr(0, serial.size()), serial);
    EXPECT_EQ(shown.substr(serial.size()), RunUsbCommand(devices, "usbcard show")->output);
    EXPECT_EQ(shown.substr(serial.size()),
              "usb card reader: unplugged, release 0x0A05 (USB 0.A05), setup closed, ignored commands 0\n"
              "usb card reader: pair 1/2, tracks 1 2 3\n"
              "usb card reader start sentinels: on, % ; ;\n"
              "usb card reader end sentinels: on, ? ? ?\n"
              "usb card reader carriage return: after 1 2\n"
              "usb card reader error code: on, \"E\"\n"
              "usb card reader faults: setup end refused, read refused, wrong report id, command 0E refused, "
              "answers 250 ms late\n");

    EXPECT_TRUE(RunUsbCommand(devices, controller, "fault usbcard-noack off")->ok);
    EXPECT_EQ(r.faults.refuseCode, -1);
    EXPECT_TRUE(RunUsbCommand(devices, controller, "usbcard plug")->ok);
    EXPECT_TRUE(r.present);
    // The controller's own commands are left to it.
    EXPECT_FALSE(RunUsbCommand(devices, controller, "fault silence on").has_value());
    EXPECT_NE(RunUsbCommand(devices, controller, "help")->output.find("fault usbcard-noack"), std::string::npos);
}

} // namespace
} // namespace duvid::sim
