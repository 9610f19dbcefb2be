#pragma once
// The HID device search and report transfers, over the platform seam of
// hid/platform.h. Nothing here knows a device: the caller names the ids it
// looks for and gives the report buffers in its device's shapes.
//
// Each user holds its own device path and handle, runs FindHidDevice once,
// opens the match with OpenHidDevice and closes it when done.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hid/platform.h"

namespace duvid::hid {

// The interface a search looks for.
struct HidDeviceMatch {
    uint16_t vendorId;
    uint16_t productId;
};

// The version text of a device release number: "USB %01X.%03X" of its top
// 4 bits and its low 12 bits (0x1234 gives "USB 1.234").
std::string HidVersionText(uint16_t versionNumber);

struct HidSearchResult {
    int result = -1;  // 0 found, -1 not found
    // Found: the match's version text and release number.
    std::string versionText;
    uint16_t versionNumber = 0;
};

// Searches the present HID interfaces, in enumeration order, for the first
// one with the match's vendor and product ids.
// Interfaces that cannot be opened or whose attributes cannot be read are
// passed over. Found: devicePath is the match's path. Not found: devicePath
// is left as it was. device is kInvalidHidHandle afterwards in both cases
// (a handle it held is not closed: a caller searches before it opens).
HidSearchResult FindHidDevice(const HidDeviceMatch& match, std::string& devicePath, HidHandle& device);

// Every present interface that has a path, in enumeration order, for a
// listing of them: its path, how reading its attributes went, and the
// attributes when they were read (each probe closes what it opened). At
// most kMaxListed, for a set that never says it ended. Nothing when the set
// cannot be had.
struct PresentInterface {
    std::string path;
    HidProbe probe = HidProbe::CannotOpen;
    HidAttributes attributes;
};
inline constexpr uint32_t kMaxListed = 4096;
std::optional<std::vector<PresentInterface>> ListPresentInterfaces();

// Opens a found device for report transfers; kInvalidHidHandle on failure
// (nothing is reported).
HidHandle OpenHidDevice(const std::string& devicePath);
// Closes device if it is open and leaves it invalid.
void CloseHidDevice(HidHandle& device);

// No HID report of a device of ours comes near this; a longer declared
// feature report length is a broken device.
inline constexpr uint32_t kMaxReportLength = 4096;

// Byte 0 of every report buffer is the report id; its length is the
// report's, report id included. Every transfer fails at once, without
// asking the platform, on an invalid handle, and changes nothing in the
// caller's device state when it fails.

// Sends an output report whole, and says how it ended (NotSent at once on
// an invalid handle).
HidSend SendOutputReport(HidHandle device, std::span<const uint8_t> report);
// The same, true only when the device took it.
bool SetOutputReport(HidHandle device, std::span<const uint8_t> report);
// Reads input report 0 at the buffer's length: byte 0 is set to 0x00
// before the read, the other bytes are not cleared (they keep their values
// when it fails). A report shorter than the buffer, or whose byte 0 is not
// 0x00 afterwards (the report id of another report), is a failed read and
// changes nothing.
bool GetInputReport(HidHandle device, std::span<uint8_t> report);
// Sends a feature report whole.
bool SetFeatureReport(HidHandle device, std::span<const uint8_t> report);
// Reads feature report reportId: clears report, puts reportId in byte 0
// and reads with the device's feature report length. Gives the number of
// bytes of report that the device filled (report id included, at most the
// buffer's length), or 0 when the read failed or byte 0 is no longer
// reportId; the bytes after those the device gave stay zero. A device whose
// capabilities cannot be read, or whose feature length is 0 or above
// kMaxReportLength, is not read (0). A feature length above the buffer's
// is read into a buffer of that length, of which the first bytes are kept:
// report is never written past its end. The caller checks that the count
// covers what its layout reads.
uint32_t GetFeatureReport(HidHandle device, uint8_t reportId, std::span<uint8_t> report);

} // namespace duvid::hid
