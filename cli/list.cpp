/*
 * Builds the device list twice in one pass, as JSON for programs and as text for people, first the
 * serial ports and then the USB HID interfaces. For each device AccessOf judges whether the user
 * may open it, DeviceNodeText describes its node, and Line joins the parts into one row. A failed
 * HID listing only changes the outcome: the serial ports found before it are still reported.
 */
#include "cli/list.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "cli/platform.h"
#include "common/display.h"
#include "common/hex.h"
#include "hid/hid.h"

namespace duvid::cli {

namespace {

struct Access {
    const char* key;   // in JSON
    std::string text;  // in text, after the node
};

// The node's permissions decide where there is a node; opened counts only for a path that is none,
// where the switch falls through to the last line.
Access AccessOf(const std::string& path, bool opened)
{
    switch (DeviceNodeAccess(path)) {
    case NodeAccess::Usable:
        return {"usable", "this user may open it"};
    case NodeAccess::NoAccess:
        return {"no-access", "this user may not open it (duvid doctor says what to do)"};
    case NodeAccess::Missing:
        return {"missing", "not there"};
    case NodeAccess::NotANode:
        break;
    }
    // A name of the simulator's socket, or a Windows device path: whether
    // it opened is all that is known.
    return opened ? Access{"usable", "it opens"} : Access{"unknown", ""};
}

std::string Line(const std::string& path, const std::string& what, const std::string& node, const std::string& access)
{
    std::string line = "  " + ForDisplay(path);
    // Pads the indented path to 16 columns: /dev/ttyS4 takes 12 with its indent and gets 4 spaces.
    // A path of 16 or more still gets one, so that it never runs into the next part.
    line += std::string(line.size() < 16 ? 16 - line.size() : 1, ' ') + what;
    std::string tail = node;
    if (!access.empty())
        tail += (tail.empty() ? "" : "; ") + access;
    return line + (tail.empty() ? "" : ", " + tail) + "\n";
}

} // namespace

Outcome ListDevices(Context& ctx, Json& body, std::string& text)
{
    Json ports = Json::array();
    text = "Serial ports\n";
    const std::vector<SerialPortInfo> serial = SerialPorts(ctx.port);
    for (const SerialPortInfo& p : serial) {
        // No serial port is opened here, so a path that is not a node comes out as "unknown"
        // rather than usable.
        const Access a = AccessOf(p.path, false);
        const std::string node = DeviceNodeText(p.path);
        Json j = {{"path", p.path}, {"what", p.what}, {"com5", p.com5}, {"access", a.key}};
        if (!node.empty())
            j["node"] = node;
        ports.push_back(j);
        std::string what = p.com5 ? "COM5" : "";
        if (!p.what.empty())
            what += (what.empty() ? "" : ", ") + ForDisplay(p.what);
        text += Line(p.path, what, node, a.text);
    }
    if (serial.empty())
        text += "  none\n";

    Json hids = Json::array();
    text += "USB HID devices\n";
    Outcome outcome;
    const std::optional<std::vector<hid::PresentInterface>> present = hid::ListPresentInterfaces();
    // No value means that the listing itself failed; an empty vector means that it worked and
    // found nothing. Both print "none" below, and the outcome tells them apart.
    if (!present) {
        const char* socket = std::getenv("DUVID_HID");
        outcome = Outcome::Fail(ExitStatus::Failure,
                                socket && *socket ? "the HID devices cannot be listed: DUVID_HID names " +
                                                        ForDisplay(socket) + ", where no simulator answers"
                                                  : std::string("the HID devices cannot be listed; look at the "
                                                                "system's log for its HID driver"));
    } else {
        for (const hid::PresentInterface& p : *present) {
            // The attributes are used only when the probe read them. Otherwise the JSON has no
            // vendorId, productId or release, and "what" stays "not known".
            const bool read = p.probe == hid::HidProbe::Attributes;
            const hid::HidAttributes& attributes = p.attributes;
            const Access a = AccessOf(p.path, read);
            const std::string node = DeviceNodeText(p.path);
            Json j = {{"path", p.path}, {"access", a.key}, {"what", "not known"}};
            std::string what = "not known (it cannot be opened to read its ids)";
            if (read) {
                const std::string ours = OurUsbDeviceName(attributes.vendorId, attributes.productId);
                j["what"] = ours.empty() ? "another device" : ours;
                j["vendorId"] = Hex4(attributes.vendorId);
                j["productId"] = Hex4(attributes.productId);
                j["release"] = Hex4(attributes.versionNumber);
                // Reads back the name stored in j a few lines above, so that assignment has to
                // come first.
                what = Hex4(attributes.vendorId) + ":" + Hex4(attributes.productId) + " " + j["what"].get<std::string>();
            }
            if (!node.empty())
                j["node"] = node;
            hids.push_back(j);
            text += Line(p.path, what, node, a.text);
        }
    }
    if (hids.empty())
        text += "  none\n";
    body["serialPorts"] = ports;
    body["hidDevices"] = hids;
    return outcome;
}

} // namespace duvid::cli
