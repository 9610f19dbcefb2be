#pragma once
// The choice between the platform's HID devices and the simulator's.
namespace duvid::hid {

// The environment variable that names the simulator's HID socket.
inline constexpr const char* kHidSocketVariable = "DUVID_HID";

// When DUVID_HID names a socket, installs the socket client for the whole
// process (CurrentHid() then reaches the simulator's USB devices through
// it); unset or empty leaves the platform's. Call once at start, before any
// page searches. Returns true when the socket client was installed.
bool InstallFromEnvironment();

} // namespace duvid::hid
