// The firmware version from a 'V' payload: the version text, its version
// number, and the label text that the page shows. The input is the payload.
//
// Checks: the text is a space and then the payload up to its first 0x00;
// the number is what the C library's atoi makes of the text's last four
// characters (the first times 100 plus the last two), and so lies in
// -9..999; the label text is valid UTF-8 with one character per text byte
// and goes back to the text bytes unchanged. When the payload can travel in
// a reply frame (no 0x10 in it or in its checksum), the frame read from a
// receive queue gives the payload back and takes the whole frame.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "common/utf8.h"
#include "controller/frames.h"
#include "fuzz/fuzz_queue.h"

namespace {

using namespace duvid::controller;

// The controller's reply frame for a payload, ACK first.

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> payload(data, size);

    const std::string text = VersionText(payload);
    size_t shown = 0;
    while (shown < size && data[shown] != 0x00)
        ++shown;
    if (text.size() != shown + 1 || text[0] != ' ' ||
        text.compare(1, std::string::npos, reinterpret_cast<const char*>(data), shown) != 0)
        __builtin_trap();

    const int number = VersionNumber(text);
    const std::string last4 = text.size() > 4 ? text.substr(text.size() - 4) : text;
    const int expected = std::atoi(last4.substr(0, 1).c_str()) * 100 +
                         std::atoi(last4.substr(last4.size() > 2 ? last4.size() - 2 : 0).c_str());
    if (number != expected || number < -9 || number > 999)
        __builtin_trap();

    // The label: one character per byte, and back.
    const std::string label = duvid::utf8::FromLatin1(text);
    size_t at = 0;
    for (const char byte : text) {
        if (at >= label.size())
            __builtin_trap();
        const duvid::utf8::Char c = duvid::utf8::DecodeAt(label, at);
        if (c.cp != static_cast<unsigned char>(byte) || c.size != (c.cp < 0x80 ? 1u : 2u))
            __builtin_trap();
        at += c.size;
    }
    if (at != label.size())
        __builtin_trap();
    const auto back = duvid::utf8::ToLatin1(label);
    if (!back || *back != text)
        __builtin_trap();

    // Through a reply frame, when the framing can carry it (a 0x10 always
    // begins a DLE pair) and the store holds it.
    bool framable = size + 2 <= sizeof(ReplyStore) && Sum8(payload) != DLE;
    for (size_t i = 0; framable && i < size; ++i)
        framable = data[i] != DLE;
    if (framable) {
        MyQueue& q = duvid::fuzz::EmptyQueue();
        duvid::fuzz::PutReply(q, kTypeVersion, payload);
        const auto read = ReadCheckedReply(q, 0, kTypeVersion);
        if (!read || !std::equal(read->begin(), read->end(), payload.begin(), payload.end()) || !q.IsEmpty())
            __builtin_trap();
    }
    return 0;
}
