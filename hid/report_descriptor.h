#pragma once
// The feature report length that a HID report descriptor declares, the way
// the Windows HID parser gives it in its capabilities
// (FeatureReportByteLength): the longest feature report, in bytes, plus
// the report id byte, which counts even when the device uses no report ids.
// Platforms that hand out the raw descriptor (hidapi from 0.14) use it.
#include <cstddef>
#include <cstdint>

namespace duvid::hid {

// False when the descriptor cannot be read to its end (a truncated item,
// Pop without Push, a stack too deep); length is then unchanged. A
// descriptor without feature reports gives 0.
bool FeatureReportLengthFromDescriptor(const uint8_t* descriptor, size_t size, uint32_t& length);

} // namespace duvid::hid
