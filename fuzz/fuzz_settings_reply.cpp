// The settings from a 'D' reply. The first input byte picks the way in:
// bit 0 clear, the rest of the input is a payload, wrapped in a reply frame
// when the framing can carry it; bit 0 set, the rest is what the line
// delivered, read frame after frame as the tries of the settings query do
// on their open port.
//
// Checks: a payload of fewer than seven bytes gives no settings; otherwise
// each flag is its byte read as nonzero, in the reply's order, and bytes
// after the seventh change nothing. A framed payload reads back unchanged.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "controller/frames.h"
#include "dallas/protocol.h"
#include "fuzz/fuzz_queue.h"

namespace {

using namespace duvid::controller;
using duvid::dallas::SettingsFlags;
using duvid::dallas::SettingsFromPayload;

void CheckSettings(std::span<const uint8_t> payload)
{
    const auto settings = SettingsFromPayload(payload);
    if (payload.size() < 7) {
        if (settings)
            __builtin_trap();
        return;
    }
    if (!settings)
        __builtin_trap();
    const bool flags[7] = {settings->dallasEnabled,  settings->prefixDefault, settings->suffixDefault,
                           settings->removalEnabled, settings->removalDefault, settings->checksum,
                           settings->asciiMode};
    for (size_t i = 0; i < 7; ++i) {
        if (flags[i] != (payload[i] != 0))
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::span<const uint8_t> rest(data + 1, size - 1);
    MyQueue& q = duvid::fuzz::EmptyQueue();

    if ((data[0] & 1) == 0) {
        CheckSettings(rest);
        // A 0x10 always begins a DLE pair, in the payload as in its checksum.
        const bool framable = rest.size() + 2 <= sizeof(ReplyStore) && Sum8(rest) != DLE &&
                              std::find(rest.begin(), rest.end(), DLE) == rest.end();
        if (!framable)
            return 0;
        duvid::fuzz::PutReply(q, duvid::dallas::kTypeSettings, rest);
        const auto payload = ReadCheckedReply(q, duvid::dallas::kSettingsPreAckLimit, duvid::dallas::kTypeSettings);
        if (!payload || !std::equal(payload->begin(), payload->end(), rest.begin(), rest.end()) || !q.IsEmpty())
            __builtin_trap();
        CheckSettings(*payload);
        return 0;
    }

    duvid::fuzz::PutLineBytes(q, rest);
    while (!q.IsEmpty()) {
        const uint32_t before = q.GetCount();
        const auto payload = ReadCheckedReply(q, duvid::dallas::kSettingsPreAckLimit, duvid::dallas::kTypeSettings);
        if (q.GetCount() >= before)
            __builtin_trap();
        if (payload)
            CheckSettings(*payload);
    }
    return 0;
}
