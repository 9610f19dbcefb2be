#pragma once
// The platform backends behind PlatformSerialDriver(); one of them is built.
#include <string>

#include "serial/line.h"

namespace duvid::serial {

#ifdef _WIN32
ISerialDriver& Win32SerialDriver();
#else
ISerialDriver& PosixSerialDriver();

// The device path behind a port name: "COMn" (any case, n from 1 to 256, no
// leading zero) is /dev/ttyS(n-1); com5Override, when neither null nor
// empty, replaces the path of COM5 alone. Empty for a name that names no
// port.
std::string DevicePathForPort(const std::string& portName, const char* com5Override);

// The environment variable that overrides the path of COM5.
inline constexpr const char* kCom5PathVariable = "DUVID_COM5";
#endif

} // namespace duvid::serial
