#pragma once
// The HID device search and report transfers that the card reader page and
// the drawer page share, over the platform seam of hid/platform.h.
//
// Each page holds its own device path and handle (m_strDevicePath,
// m_hDevice), runs FindHidDevice once when its window is created, opens
// the match with OpenHidDevice and closes it when the page is destroyed.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "hid/platform.h"

namespace duvid::hid {

inline constexpr uint16_t kVendorId = 0x1C8A;

// The device a page looks for and what its version label shows when
// nothing matches (nullptr: the label keeps its text).
struct HidDeviceMatch {
    uint16_t productId;
    const char* notFoundText;
};
inline constexpr HidDeviceMatch kCardReaderMatch{0x0201, nullptr};
inline constexpr HidDeviceMatch kDrawerMatch{0x0202, "Unkonwn"};

// The version text of a device release number: "USB %01X.%03X" of its top
// 4 bits and its low 12 bits (0x1234 gives "USB 1.234").
std::string HidVersionText(uint16_t versionNumber);

struct HidSearchResult {
    int result = -1;  // 0 found, -1 not found
    // The text for the page's version label (control 1013): the version
    // text when found, the page's not-found text when not; empty when the
    // label is to keep its text.
    std::optional<std::string> versionLabel;
    uint16_t versionNumber = 0;  // the match's release number when found
};

// Searches the present HID interfaces, in enumeration order, for the first
// one whose vendor id is kVendorId and whose product id is the page's.
// Interfaces that cannot be opened or whose attributes cannot be read are
// passed over. Found: devicePath is the match's path. Not found: devicePath
// is left as it was. device is kInvalidHidHandle afterwards in both cases
// (a handle it held is not closed: a page searches before it opens).
HidSearchResult FindHidDevice(const HidDeviceMatch& match, std::string& devicePath, HidHandle& device);

// Opens a found device for report transfers; kInvalidHidHandle on failure
// (nothing is reported).
HidHandle OpenHidDevice(const std::string& devicePath);
// Closes device if it is open and leaves it invalid.
void CloseHidDevice(HidHandle& device);

// Report buffers; byte 0 is the report id.
inline constexpr uint32_t kOutputReportLength = 3;
inline constexpr uint32_t kInputReportLength = 3;
inline constexpr uint32_t kFeatureReportLength = 32;
inline constexpr uint8_t kFeatureReportId = 0x01;
// No HID report of a device of ours comes near this (they use 3 and 32
// bytes); a longer declared length is a broken device.
inline constexpr uint32_t kMaxReportLength = 4096;
using OutputReport = std::array<uint8_t, kOutputReportLength>;
using InputReport = std::array<uint8_t, kInputReportLength>;
using FeatureReport = std::array<uint8_t, kFeatureReportLength>;

// Every transfer fails at once, without asking the platform, on an invalid
// handle, and changes nothing in the caller's device state when it fails.

// Sends the 3-byte output report (byte 0: report id 0x00) with length 3,
// and says how it ended (NotSent at once on an invalid handle).
HidSend SendOutputReport(HidHandle device, const OutputReport& report);
// The same, true only when the device took it.
bool SetOutputReport(HidHandle device, const OutputReport& report);
// Reads the 3-byte input report: byte 0 is set to 0x00 before the read,
// bytes 1 and 2 are not cleared (they keep their values when it fails).
// A report shorter than 3 bytes, or whose byte 0 is not 0x00 afterwards (the
// report id of another report), is a failed read and changes nothing.
bool GetInputReport(HidHandle device, InputReport& report);
// Sends the 32-byte feature report (byte 0: report id 0x01) with length 32.
bool SetFeatureReport(HidHandle device, const FeatureReport& report);
// Reads feature report 1: clears report, puts 0x01 in byte 0 and reads with
// the device's feature report length. Gives the number of bytes of report
// that the device filled (report id included, at most 32), or 0 when the
// read failed or byte 0 is no longer 0x01; the bytes after those the device
// gave stay zero. A device whose capabilities cannot be read, or whose
// feature length is 0 or above kMaxReportLength, is not read (0). A feature
// length above 32 is read into a buffer of that length, of which the first
// 32 bytes are kept: report is never written past its end. The caller
// checks that the count covers what its layout reads.
uint32_t GetFeatureReport(HidHandle device, FeatureReport& report);

} // namespace duvid::hid
