#pragma once
// The platform side of HID access: the steps the device search and the
// report transfers need, and nothing more. hid_hidapi.cpp (Linux, hidraw),
// hid_win32.cpp (SetupAPI and hid.dll), the simulator's socket client
// (socket_client.cpp) and the tests' fake (tests/support/fake_platform.h) each provide one.
//
// Everything runs on the window thread; a platform need not be thread-safe
// beyond what its own backend file says.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/scoped_install.h"

namespace duvid::hid {

// A handle to an opened device: an opaque number that only the platform
// that gave it out can interpret. -1 is never a valid handle (on Windows it
// is INVALID_HANDLE_VALUE, so the Win32 backend can hand its HANDLEs
// through unchanged).
struct HidHandle {
    std::intptr_t value = -1;
    friend bool operator==(HidHandle, HidHandle) = default;
};
inline constexpr HidHandle kInvalidHidHandle{-1};
inline bool IsValid(HidHandle h) { return h != kInvalidHidHandle; }

// What the attributes of a HID interface give: both ids and the release
// (version) number of the device.
struct HidAttributes {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t versionNumber = 0;
};

// The outcome of asking for the path of the interface at an index.
enum class HidPathStep {
    Path,      // the path was filled
    PassOver,  // this interface has no usable path; go on with the next index
    End,       // no interface at this index (past the last one), or the
               // search cannot go on (an allocation failed): the search ends
};

// The outcome of reading an interface's attributes.
enum class HidProbe {
    Attributes,        // the attributes were filled
    CannotOpen,        // the interface could not be opened to ask
    AttributesFailed,  // it opened, but its attributes could not be read
};

// The HID interfaces present when the set was made, in the platform's
// enumeration order. Destroying the set releases it.
class IHidInterfaceSet {
public:
    virtual ~IHidInterfaceSet() = default;
    // The path of the interface at index (0, 1, 2...).
    virtual HidPathStep InterfacePath(uint32_t index, std::string& path) = 0;
    // The attributes of the interface at index, whose path InterfacePath
    // has just given. A platform that has to open the device to ask closes
    // it again before returning: no probe outlives the call.
    virtual HidProbe ReadAttributes(uint32_t index, const std::string& path, HidAttributes& attributes) = 0;
};

// How an output report transfer ended, as far as the platform can tell. A
// command that went out and got no answer may have been carried out: it is
// never taken for a refusal.
enum class HidSend {
    Sent,      // the device took the report
    Refused,   // the device answered that it did not take it
    NotSent,   // it never left the host (no such handle, no link to the device)
    NoAnswer,  // no answer came in time, or the transfer failed without
               // saying why: the device may have taken it
};

class IHidPlatform {
public:
    virtual ~IHidPlatform() = default;

    // The set of HID interfaces present now; nullptr when it cannot be had.
    virtual std::unique_ptr<IHidInterfaceSet> PresentInterfaces() = 0;

    // Opens a device by its interface path for report transfers (never for
    // reading or writing it as a file); kInvalidHidHandle on failure.
    virtual HidHandle Open(const std::string& path) = 0;
    // Releases a handle that Open gave; the result is not examined.
    virtual void Close(HidHandle device) = 0;

    // The length of the device's feature reports, report id byte included;
    // false when the device's capabilities cannot be read.
    virtual bool FeatureReportLength(HidHandle device, uint32_t& length) = 0;

    // The four report transfers. Byte 0 of every buffer is the report id;
    // length counts it. Each is synchronous. SetFeature is true when the
    // report went out. An output report says how it ended: each backend
    // tells a refusal from a lost answer as far as its driver lets it (its
    // file says how far). The two reads give the number of bytes the device
    // gave (report id included, never more than length), nullopt when the
    // read failed. A device may give fewer bytes than were asked for: the
    // rest of the buffer is then not the device's.
    virtual bool SetFeature(HidHandle device, const uint8_t* report, uint32_t length) = 0;
    virtual std::optional<uint32_t> GetFeature(HidHandle device, uint8_t* report, uint32_t length) = 0;
    virtual HidSend SetOutputReport(HidHandle device, const uint8_t* report, uint32_t length) = 0;
    virtual std::optional<uint32_t> GetInputReport(HidHandle device, uint8_t* report, uint32_t length) = 0;
};

// The platform's own HID access (hidapi on Linux, hid.dll on Windows),
// defined by the one backend file that the build chose.
IHidPlatform& PlatformHid();

// The HID access that FindHidDevice and the transfers use: the platform's
// unless one was installed.
IHidPlatform& CurrentHid();
// Installs HID access for the whole process (the simulator's socket,
// tests); nullptr restores the platform's. Install while no device is open.
// Returns what it replaced (for duvid::ScopedInstall).
IHidPlatform* SetHid(IHidPlatform* platform);

} // namespace duvid::hid
