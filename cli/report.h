#pragma once
// What a command hands back: its JSON object, its text, and how it ended.
// duvid prints the one or the other, and exits with the status.
#include <nlohmann/json.hpp>

#include <string>

#include "cli/exit_status.h"

namespace duvid::cli {

using Json = nlohmann::ordered_json;

struct Outcome {
    ExitStatus status = ExitStatus::Ok;
    std::string error;  // why it failed; empty when Ok

    bool ok() const { return status == ExitStatus::Ok; }
    static Outcome Fail(ExitStatus s, std::string why) { return {s, std::move(why)}; }
};

// One device's part of a report: its outcome as "status" (and "error").
void PutOutcome(Json& object, const Outcome& outcome);

// Why a HID device that the search found could not be opened, as far as
// can be told: "the USB drawer controller /dev/hidraw3 cannot be opened"
// and, only when the node is there and this user may not read and write it,
// that access is what is missing. A device that went away between the
// search and the open, or a dropped simulator connection, is no matter of
// access.
std::string HidOpenFailureText(const std::string& device, const std::string& path);

// The bytes as hexadecimal pairs, "10 02 41" (no trailing space).
std::string HexPairs(const void* data, size_t size);
template <typename Bytes>
std::string HexPairs(const Bytes& bytes)
{
    return HexPairs(bytes.data(), bytes.size());
}

} // namespace duvid::cli
