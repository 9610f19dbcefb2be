#pragma once
// The text commands for the simulator's USB devices, beside those of the
// controller (sim/commands.h):
//   drawer show                  the drawer controller's state
//   drawer close 1|2|all         a drawer is pushed shut
//   drawer open 1|2              a drawer is opened by hand (no charging)
//   drawer charging MS           how long charging lasts after an open
//   drawer charge-end            the charge running now ends at once
//   drawer supply 12|24          the supply setting, as if set by a command
//   drawer release HEX           the release number (4 hex digits) behind the version
//   fault drawer-input on|off    every input report (status read) is refused
//   fault drawer-output on|off   every output report (command) is refused
//   fault drawer-charging-forever on|off   charging never ends
//   usbcard show                 the USB card reader's state and settings
//   usbcard release HEX          its release number (4 hex digits) behind the version
//   usbcard plug|unplug          it is plugged in (listed and served) or not
//   fault usbcard-setup start|end|both|off   the setup start ("SI"), end
//                                ("SO") or both are refused
//   fault usbcard-read on|off    every settings report read is refused
//   fault usbcard-report-id on|off   the settings report comes with byte 0 = 0x02
//   fault usbcard-noack CODE|off     reports carrying command CODE (hex) are refused
//   show                         (given the controller) the controller's
//                                "show" followed by the USB card reader's lines
#include <optional>
#include <string>

#include "sim/commands.h"
#include "sim/usb_devices.h"

namespace duvid::sim {

// Runs line when it is one of the commands above (taking the devices'
// lock); nullopt when it is not, so the controller's commands get it.
// "help" gives the controller's help followed by these commands.
std::optional<CommandOutcome> RunUsbCommand(UsbDevices& devices, const std::string& line);
// The same, and "show" with the controller's lines first.
std::optional<CommandOutcome> RunUsbCommand(UsbDevices& devices, Controller& controller, const std::string& line);

const char* UsbCommandHelp();

} // namespace duvid::sim
