#pragma once
// The serial backend on termios (port_posix.cpp): its driver, and how it
// finds the device behind a port name.
#include <string>

#include "serial/line.h"

namespace duvid::serial {

// The termios driver; PlatformSerialDriver() in a POSIX build.
ISerialDriver& PosixSerialDriver();

// The device path behind a port name: "COMn" (any case, n from 1 to 256, no
// leading zero) is /dev/ttyS(n-1); com5Override, when neither null nor
// empty, replaces the path of COM5 alone. Empty for a name that names no
// port.
std::string DevicePathForPort(const std::string& portName, const char* com5Override);

// The environment variable that overrides the path of COM5.
inline constexpr const char* kCom5PathVariable = "DUVID_COM5";

} // namespace duvid::serial
