#pragma once
// What a command hands back: its JSON object, its text, and how it ended.
// duvid prints the one or the other, and exits with the status.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

#include "common/outcome.h"

namespace duvid::cli {

using Json = nlohmann::ordered_json;

// The version of the JSON output's contract (the schema files in schema/);
// raised only when a key changes its meaning or goes away.
constexpr int kJsonVersion = 2;

// What every JSON object that duvid prints begins with: {"duvid": 2,
// "command": "dallas show"}.
inline Json JsonHead(const std::string& command)
{
    return Json{{"duvid", kJsonVersion}, {"command", command}};
}

using duvid::Code;
using duvid::ExitStatus;
using duvid::Outcome;
using duvid::StatusName;

// One device's part of a report: its outcome as "status" (and "error").
void PutOutcome(Json& object, const Outcome& outcome);

// Why a HID device that the search found could not be opened, as far as
// can be told: "the USB drawer controller /dev/hidraw3 cannot be opened"
// and, only when the node is there and this user may not read and write it,
// that access is what is missing. A device that went away between the
// search and the open, or a dropped simulator connection, is no matter of
// access.
std::string HidOpenFailureText(const std::string& device, const std::string& path);

// "no USB drawer controller (vendor 1C8A, product 0202) is present", and
// when DUVID_HID names the simulator's socket and it does not answer, that
// it did not: the device may be there behind a socket that is gone.
std::string NotPresentText(const std::string& device, uint16_t vendor, uint16_t product);

// "the USB drawer controller" or "the USB card reader" for the ids of ours;
// empty for any other device.
std::string OurUsbDeviceName(uint16_t vendor, uint16_t product);

// The bytes as hexadecimal pairs, "10 02 41" (no trailing space).
std::string HexPairs(const void* data, size_t size);
template <typename Bytes>
std::string HexPairs(const Bytes& bytes)
{
    return HexPairs(bytes.data(), bytes.size());
}

} // namespace duvid::cli
