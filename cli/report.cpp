/*
 * Turns outcomes, device ids and raw bytes into the status fields and phrases of a command's
 * result. Nothing is printed here. The two failure texts look at the system when they are called,
 * so they describe the device node or socket as it is then, not as it was when the search or open
 * failed.
 */
#include "cli/report.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "cardreader/protocol.h"
#include "cli/platform.h"
#include "drawer/protocol.h"
#include "common/hex.h"
#include "hid/platform.h"
#include "hid/select.h"

namespace duvid::cli {

std::string HidOpenFailureText(const std::string& device, const std::string& path)
{
    const std::string text = device + " " + path + " cannot be opened";
    switch (DeviceNodeAccess(path)) {
    case NodeAccess::Missing:
        return text + " (it is no longer there)";
    case NodeAccess::NoAccess:
        return text + " (this user needs read and write access to it)";
    default:
        return text;
    }
}

void PutOutcome(Json& object, const Outcome& outcome)
{
    object["status"] = StatusName(outcome.status);
    // A good outcome adds no "error" key, so a consumer has to treat it as optional.
    if (!outcome.ok())
        object["error"] = outcome.error;
}

std::string NotPresentText(const std::string& device, uint16_t vendor, uint16_t product)
{
    std::string text = "no " + device + " (vendor " + Hex4(vendor) + ", product " + Hex4(product) + ") is present";
    const char* socket = std::getenv(hid::kHidSocketVariable);
    // An unset variable gives null, which std::string must not be built from, so the pointer is
    // tested first. The HID search is repeated only when a socket is named.
    if (socket && *socket && !hid::CurrentHid().PresentInterfaces())
        text += "; the simulator's HID socket " + std::string(socket) + " (" + hid::kHidSocketVariable +
                ") did not answer";
    return text;
}

std::string HexPairs(const void* data, size_t size)
{
    return HexBytes(std::span<const uint8_t>(static_cast<const uint8_t*>(data), size));
}

std::string OurUsbDeviceName(uint16_t vendor, uint16_t product)
{
    if (vendor == drawer::kDrawerMatch.vendorId && product == drawer::kDrawerMatch.productId)
        return "the USB drawer controller";
    if (vendor == cardreader::kCardReaderMatch.vendorId && product == cardreader::kCardReaderMatch.productId)
        return "the USB card reader";
    return {};
}

} // namespace duvid::cli
