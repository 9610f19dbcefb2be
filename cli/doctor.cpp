/*
 * Runs a list of independent checks and turns them into one report, as JSON and as text. Each
 * check function returns its findings as Check values instead of failing, so a port that does not
 * open does not stop the USB checks from running. Doctor collects them in the order serial port,
 * udev rule, USB devices, and a single failed check makes the whole outcome a failure.
 */
#include "cli/doctor.h"

#include "common/display.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "cardreader/protocol.h"
#include "cli/platform.h"
#include "common/hex.h"
#include "controller/link.h"
#include "drawer/sequences.h"
#include "hid/hid.h"
#include "hid/platform.h"
#include "serial/line.h"
#include "serial/open_failure.h"

namespace duvid::cli {

namespace {

// Both devices are of one maker: the search for them is by its vendor id.
static_assert(cardreader::kCardReaderMatch.vendorId == drawer::kDrawerMatch.vendorId);
constexpr uint16_t kVendor = drawer::kDrawerMatch.vendorId;

// The check functions keep ok and fix in step: a failed check carries a fix, a passed one leaves
// it empty. Doctor counts failures by ok but prints the "to do" line by fix, so a new check has to
// set both.
struct Check {
    std::string name;    // "com5", "udev-rule", "usb 1C8A:0202"
    bool ok = true;
    std::string detail;  // what was found
    std::string fix;     // what to do; empty when ok
};

// A product id without a known name still gets a text, made from the vendor id, so that an
// unfamiliar device is listed and not dropped.
std::string ProductName(uint16_t product)
{
    const std::string ours = OurUsbDeviceName(kVendor, product);
    return ours.empty() ? "a device of vendor " + Hex4(kVendor) : ours;
}


// devicePath: what --port gave; empty: COM5's own device.
Check Com5Check(const std::string& devicePath)
{
    Check c{"com5", true, "", ""};
    const std::string port = controller::kControllerPortName;
    serial::OpenFailure failure;
    std::unique_ptr<serial::ISerialLine> line = serial::CurrentSerialDriver().Open(port, devicePath, failure);
    // The path is read from failure even when the open succeeds, so the report can name the device
    // behind COM5. Without a path, only the port's name is shown.
    const std::string device = failure.devicePath.empty() ? port : port + " (" + failure.devicePath + ")";
    if (line) {
        // Opening was the whole test: the port is closed again before the report is put together,
        // and nothing is sent on it.
        line.reset();
        c.detail = device + " opens";
        const std::string node = DeviceNodeText(failure.devicePath);
        if (!node.empty())
            c.detail += ", " + node;
        return c;
    }
    c.ok = false;
    c.detail = serial::DescribeOpenFailure(port, failure);
    switch (failure.reason) {
    case serial::OpenFailureReason::NoSuchDevice:
        c.fix = "the terminal's serial port is not there: check that it is enabled in the firmware setup, or "
                "give the device with --port";
        break;
    case serial::OpenFailureReason::PermissionDenied:
        // Here detail is used as the name of the group that may open the port: "dialout" would
        // give "sudo usermod -aG dialout". Empty means there is no group to join.
        c.fix = failure.detail.empty()
                    ? "only root may open it"
                    : "join the group: sudo usermod -aG " + failure.detail + " \"$USER\", then log in again";
        break;
    case serial::OpenFailureReason::Busy: {
        std::string holders;
        for (const std::string& h : ProcessesHolding(failure.devicePath))
            holders += (holders.empty() ? "" : ", ") + h;
        // Holders may come back empty though the port is busy; the advice then falls back to the
        // likely programs instead of naming a process.
        c.fix = holders.empty() ? "close the program that uses the port (DuvidSetup, another duvid)"
                                : "held by process " + holders + ": close it, then try again";
        break;
    }
    case serial::OpenFailureReason::NotSerialDevice:
        c.fix = "give the serial device with --port";
        break;
    default:
        c.fix = "give the serial device with --port, or look at the message";
        break;
    }
    return c;
}

Check UdevRuleCheck()
{
    Check c{"udev-rule", true, "", ""};
    const std::string installed = InstalledDeviceRule();
    // An empty path means that no rule was found; otherwise it is the path of the installed rule,
    // shown as it is.
    if (!installed.empty()) {
        c.detail = installed + " is installed";
        return c;
    }
    c.ok = false;
    c.detail = "no 69-duvidsetup.rules in /etc/udev/rules.d or /usr/lib/udev/rules.d";
    c.fix = "install the duvidsetup package (or copy packaging/69-duvidsetup.rules to /etc/udev/rules.d), then "
            "run: sudo udevadm control --reload && sudo udevadm trigger --subsystem-match=hidraw";
    return c;
}

std::vector<Check> UsbChecks()
{
    std::vector<Check> out;
    const std::optional<std::vector<hid::PresentInterface>> present = hid::ListPresentInterfaces();
    // No list at all is a failure of the system's HID support, unlike an empty list, which only
    // means that no device is there.
    if (!present) {
        out.push_back({"usb", false, "the HID devices cannot be listed", "look at the system's log for its HID "
                                                                            "driver"});
        return out;
    }
    for (const hid::PresentInterface& p : *present) {
        const std::string& path = p.path;
        const hid::HidAttributes& a = p.attributes;
        const hid::HidProbe probe = p.probe;
        // The vendor can be compared only when the attributes were read. An entry whose probe
        // failed goes on to the next test, since its ids are not known.
        if (probe == hid::HidProbe::Attributes && a.vendorId != kVendor)
            continue;
        if (probe != hid::HidProbe::Attributes) {
            // A node we may not open may still be ours: only its name is
            // known then, and a device of another maker is no concern.
            const NodeAccess access = DeviceNodeAccess(path);
            // Of the entries that could not be read, only existing nodes whose path begins with
            // /dev/hidraw are reported. One that has gone since the listing, or is not a node,
            // would give the user nothing to act on.
            if (path.rfind("/dev/hidraw", 0) != 0 || access == NodeAccess::Missing || access == NodeAccess::NotANode)
                continue;
            // With no ids to show, the check is named by its path, as in "usb /dev/hidraw3", and
            // counts as failed.
            Check c{"usb " + path, false, path + " cannot be opened to read which device it is", ""};
            const std::string node = DeviceNodeText(path);
            if (!node.empty())
                c.detail += " (" + node + ")";
            c.fix = "if it is the card reader or drawer controller, the udev rule gives the user at the seat "
                    "access: replug it, or run sudo udevadm trigger --subsystem-match=hidraw";
            out.push_back(c);
            continue;
        }
        Check c{"usb " + Hex4(a.vendorId) + ":" + Hex4(a.productId), true,
                ProductName(a.productId) + " at " + path, ""};
        const std::string node = DeviceNodeText(path);
        if (!node.empty())
            c.detail += " (" + node + ")";
        // The attributes may be known for a node this user cannot open, so access is tested
        // separately. The device is then still named, and only the check's result changes.
        if (DeviceNodeAccess(path) == NodeAccess::NoAccess) {
            c.ok = false;
            c.detail += "; this user may not open it";
            c.fix = "the udev rule gives the user at the seat access: log in at the terminal's seat, replug "
                    "it, or run sudo udevadm trigger --subsystem-match=hidraw";
        }
        out.push_back(c);
    }
    // Finding no device counts as passed, because the card reader may be on the serial link. A
    // node reported above as unreadable already fills the list, so this line does not appear
    // beside it.
    if (out.empty())
        out.push_back({"usb", true, "no USB device of vendor 1C8A (the card reader may be on the serial link)", ""});
    return out;
}

} // namespace

Outcome Doctor(Context& ctx, Json& body, std::string& text)
{
    std::vector<Check> checks;
    checks.push_back(Com5Check(ctx.port));
    // The simulator's devices need no rule.
    if (HasDeviceRules() && !std::getenv("DUVID_HID"))
        checks.push_back(UdevRuleCheck());
    // The temporary vector lives until the loop ends, so its elements can be moved out.
    for (Check& c : UsbChecks())
        checks.push_back(std::move(c));

    Json list = Json::array();
    bool allOk = true;
    for (const Check& c : checks) {
        allOk = allOk && c.ok;
        Json j = {{"check", c.name}, {"ok", c.ok}, {"detail", c.detail}};
        // The key is left out when there is nothing to do, so its presence marks a failed check.
        if (!c.fix.empty())
            j["fix"] = c.fix;
        list.push_back(j);
        // Paths and process names come from the system: in the display form.
        text += std::string(c.ok ? "ok    " : "FAIL  ") + c.name + ": " + ForDisplay(c.detail) + "\n";
        if (!c.fix.empty())
            text += "      to do: " + ForDisplay(c.fix) + "\n";
    }
    // The outcome carries one general message; what failed and what to do stand in the checks
    // themselves, which are reported either way.
    const Outcome o = allOk ? Outcome{} : Outcome::Fail(ExitStatus::Failure, "a check failed (see to do)");
    Json d;
    PutOutcome(d, o);
    d["checks"] = list;
    body["doctor"] = d;
    return o;
}

} // namespace duvid::cli
